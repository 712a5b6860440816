#include "tls/keys/key_exchange_groups.h"

#include "pubkey/mlkem/mlkem.h"
#include "tls/keys/dh_groups.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

struct HybridGroup {
  int32_t group;
  int32_t curveId;
  int32_t mlkemSet;
};

constexpr HybridGroup kHybridGroups[] = {
    {kGroupSecP256r1MLKEM768, 0, 768},
    {kGroupX25519MLKEM768, 5, 768},
    {kGroupSecP384r1MLKEM1024, 1, 1024},
};

void SetPeerCurve(KeyExchangeParams& exchange, int32_t curveId) {
  exchange.peerKey.Clear();
  exchange.peerKey.curveId = curveId;
}

}  // namespace

void ResetKeyExchange(KeyExchangeParams& exchange, int32_t isClient) {
  KeyExchangeParams empty(isClient);
  exchange.Copy(empty);
}

int SetKeyExchangeGroup(KeyExchangeParams& exchange, int32_t group) {
  exchange.isECGroup = exchange.isMLKEMGroup = exchange.isHybridGroup = 0;
  exchange.mlkemParameterSet = 0;
  if (IsEcGroup(group)) {
    exchange.isECGroup = 1;
    SetPeerCurve(exchange, NamedGroupToCurveId(group));
  } else if (IsMlKemGroup(group)) {
    exchange.isMLKEMGroup = 1;
    exchange.mlkemParameterSet = group == 512 ? 512 : group == 513 ? 768 : 1024;
  } else if (IsHybridGroup(group)) {
    const HybridGroup& row = kHybridGroups[group - kGroupSecP256r1MLKEM768];
    exchange.isHybridGroup = 1;
    exchange.mlkemParameterSet = row.mlkemSet;
    SetPeerCurve(exchange, row.curveId);
  } else if (NamedDHGroupBits(group) == 0) {
    return kResultKexBadPeerValue;
  }
  exchange.groupId = group;
  return 0;
}

int SetupDHGroup(KeyExchangeParams& exchange, bool exportKind, int32_t wantedBits,
                 int32_t namedGroup) {
  if (exchange.isECGroup) return exchange.GenerateECKey();
  if (namedGroup) {
    exchange.groupId = namedGroup;
    wantedBits = NamedDHGroupBits(namedGroup);
  }
  if (int rc = exchange.g.SetInt64(2)) return rc;
  const FixedBasePower* powers = nullptr;
  if (int rc = SelectDHPrime(exportKind, wantedBits, namedGroup != 0, exchange.p, exchange.keyBits,
                             &powers)) {
    return rc;
  }
  return exchange.GenerateEphemeralKey(powers);
}

int GenerateKeyShareKey(KeyExchangeParams& exchange) {
  if (exchange.isECGroup) return exchange.GenerateECKey();
  if (exchange.isHybridGroup) {
    return exchange.isClient ? exchange.GenerateHybridKeyClient()
                             : exchange.GenerateHybridKeyServer();
  }
  if (exchange.isMLKEMGroup) return exchange.isClient ? GenerateMLKEMKeyShare(exchange) : 0;
  return SetupDHGroup(exchange, false, 0, exchange.groupId);
}

int GenerateMLKEMKeyShare(KeyExchangeParams& exchange) {
  exchange.isMLKEMGroup = 1;
  int rc = MLKEMGenerateKeyPair(exchange.mlkemParameterSet, exchange.mlkemPrivateKey,
                                exchange.mlkemPublicKey);
  if (!rc) exchange.keyBits = exchange.mlkemPublicKey.Length() * 8;
  return rc;
}

}  // namespace tavrel

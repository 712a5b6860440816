/*
 * Works out which cipher suite, group and signature pair fit both a ClientHello and the server's
 * own key and settings. OnClientHello feeds each result into the next: AcceptedGroups filters the
 * groups, OwnKeyKind classifies the key, EdDSAKeyServesClient may cause it to be dropped,
 * ChooseNamedDHGroup and KeyExchangeSignatureScheme thin the offer, and SelectCipherSuite picks
 * from what is left. Lists are walked in the client's order, so its preference decides except for
 * the preferred DH size, the preferred signature pair and the move to a TLS 1.3 suite. Nothing is
 * remembered between calls.
 */
#include "tls/handshake/server_choice.h"

#include <cstring>

#include "crypto/crypto_provider.h"
#include "platform/text.h"
#include "tls/cipher_suite_lists.h"
#include "tls/keys/dh_groups.h"
#include "tls/record_protection.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"

namespace tavrel {
namespace {

constexpr char kFIPSGroupNames[] =
    "ecdhe_secp256r1,ecdhe_secp384r1,ecdhe_secp521r1,ffdhe_2048,ffdhe_3072,ffdhe_4096";

// The code stays int32_t so that the -1 of CertificateCurveGroup matches no entry; narrowed to 16
// bits it would equal 65535.
bool Contains(const std::vector<uint16_t>* list, int32_t code) {
  if (!list) return false;
  for (uint16_t c : *list) {
    if (c == code) return true;
  }
  return false;
}

bool IsRSASignedKind(int32_t kind) {
  return kind == kKexRSA || kind == kKexRSAExport || kind == kKexDHRSA || kind == kKexDHERSA ||
         kind == kKexDHERSAExport || kind == kKexECDHERSA;
}

bool IsEnabled(const CipherSuiteInfo& suite, const char* enabledSuites) {
  // A '*' anywhere in the list, even beside other names, selects the default list and the other
  // names are ignored.
  if (!enabledSuites || std::strchr(enabledSuites, '*')) {
    const CipherSuiteList list = DefaultCipherSuiteList();
    for (int32_t i = 0; i < list.count; ++i) {
      if (list.rows[i]->id == suite.id) return true;
    }
    return false;
  }
  return suite.IsNamedIn(enabledSuites);
}

bool Fits(const CipherSuiteInfo& suite, const ServerKeyKind& key,
          const std::vector<uint16_t>* groups, bool requestClientCertificate, bool tls13,
          uint16_t version) {
  const int32_t kind = suite.keyExchange;
  // Anonymous suites need no own key, so they fit even kNone. When a client certificate is wanted
  // they fall through to the switch, where no key kind takes them: an anonymous server may not
  // request one.
  if ((kind == kKexDHAnon || kind == kKexDHAnonExport || kind == kKexECDHAnon) &&
      !requestClientCertificate) {
    return true;
  }
  if (suite.minVersion > version) return false;
  // A TLS 1.3 suite names neither key type nor key exchange, so neither the key nor the groups are
  // consulted.
  if (suite.minVersion == kVersionTLS13) return tls13;
  bool anyECGroup = false;
  if (groups) {
    for (uint16_t g : *groups) anyECGroup |= g == 23 || g == 24 || g == 25 || g == 29 || g == 30;
  }
  switch (key.kind) {
    case ServerKeyKind::kRSA:
      // An ephemeral EC exchange needs a group both sides have.
      if (kind == kKexECDHERSA && !anyECGroup) return false;
      return IsRSASignedKind(kind);
    case ServerKeyKind::kDSA:
      return kind == kKexDHEDSS || kind == kKexDHEDSSExport;
    case ServerKeyKind::kEC: {
      // An EC key signs ECDSA suites and holds the fixed ECDH key; the ECDHE_RSA suites need an
      // RSA signature it cannot make.
      if (kind != kKexECDHEECDSA && kind != kKexECDHECDSA && kind != kKexECDHRSA) return false;
      if (!anyECGroup) return false;
      if (kind == kKexECDHEECDSA) return true;
      // Fixed ECDH uses the certificate's own curve, so that very group must be accepted;
      // OnClientHello later selects the same group from the same curve id.
      return Contains(groups, CertificateCurveGroup(key.curveId));
    }
    default:
      return false;
  }
}

}  // namespace

ServerKeyKind OwnKeyKind(const RSAKeyParts& rsa, const ECKeyParts& ec,
                         const ByteString& certificate) {
  ServerKeyKind key;
  if (certificate.IsEmpty()) return key;
  // An RSA private key wins when both holders have one.
  if (rsa.HasPrivateKey()) {
    key.kind = ServerKeyKind::kRSA;
  } else if (ec.HasPrivateKey()) {
    key.kind = ServerKeyKind::kEC;
    key.curveId = ec.curveId;
  }
  return key;
}

uint16_t EdDSASignatureScheme(int32_t curveId) {
  return curveId == 3 ? 0x0807 : curveId == 4 ? 0x0808 : 0;
}

bool EdDSAKeyServesClient(const ServerKeyKind& key, uint16_t version,
                          const std::vector<uint16_t>& schemes) {
  const uint16_t scheme = key.kind == ServerKeyKind::kEC ? EdDSASignatureScheme(key.curveId) : 0;
  if (!scheme) return true;
  // Below TLS 1.2 a client has no way to announce an EdDSA scheme.
  if (version < kVersionTLS12) return false;
  for (uint16_t s : schemes) {
    if (s == scheme) return true;
  }
  return false;
}

namespace {

// The signature byte of a TLS 1.2 pair for a key that is not EdDSA: 1 RSA, 2 DSA, 3 ECDSA.
uint8_t SignatureByteOf(const ServerKeyKind& key) {
  switch (key.kind) {
    case ServerKeyKind::kRSA:
      return 1;
    case ServerKeyKind::kDSA:
      return 2;
    case ServerKeyKind::kEC:
      return 3;
    default:
      return 0;
  }
}

bool CanMake(const ServerKeyKind& key, uint16_t scheme) {
  if (const uint16_t eddsa = EdDSASignatureScheme(key.curveId);
      key.kind == ServerKeyKind::kEC && eddsa) {
    // SignatureByteOf gives 3 for every EC key, so without this early return an Ed25519 key would
    // pass for ECDSA pairs such as 0x0403.
    return scheme == eddsa;
  }
  // PSS codes carry 8 in the high byte, which the hash test below would refuse.
  if (key.kind == ServerKeyKind::kRSA && scheme >= 0x0804 && scheme <= 0x0806) return true;
  const uint8_t hash = static_cast<uint8_t>(scheme >> 8);
  // SHA-1, SHA-256, SHA-384 and SHA-512; MD5 and SHA-224 are never made.
  const bool hashMade = hash == 2 || hash == 4 || hash == 5 || hash == 6;
  // The nonzero test keeps a kNone key, whose byte is 0, from matching a scheme like 0x0400.
  return hashMade && SignatureByteOf(key) && (scheme & 0xFF) == SignatureByteOf(key);
}

}  // namespace

// An RSA key with prfHash 2 prefers 5 << 8 | 1 = 0x0501, otherwise 0x0401. The hash affects only
// which pair wins, not whether one is found, because the second loop takes any pair the key can
// make. OnClientHello relies on this when it passes 0 before a suite is known.
uint16_t KeyExchangeSignatureScheme(const ServerKeyKind& key, int32_t prfHash, bool sentList,
                                    const std::vector<uint16_t>& schemes) {
  const uint8_t signature = SignatureByteOf(key);
  if (!signature) return 0;
  uint16_t preferred = EdDSASignatureScheme(key.curveId);
  if (key.kind != ServerKeyKind::kEC || !preferred) {
    const uint8_t hash = key.kind == ServerKeyKind::kDSA ? 2 : prfHash == 2 ? 5 : 4;
    preferred = static_cast<uint16_t>(hash << 8 | signature);
  }
  const std::vector<uint16_t> implied = {static_cast<uint16_t>(2 << 8 | signature)};
  const std::vector<uint16_t>& offered = sentList ? schemes : implied;
  for (uint16_t s : offered) {
    if (s == preferred && CanMake(key, s)) return s;
  }
  for (uint16_t s : offered) {
    if (CanMake(key, s)) return s;
  }
  return 0;
}

const char* KeyExchangeSignatureHash(uint16_t scheme, bool& pss) {
  pss = scheme >= 0x0804 && scheme <= 0x0806;
  // Ed25519 and Ed448 sign the parameters themselves (RFC 8422 5.4); the name is not used.
  if (scheme == 0x0807 || scheme == 0x0808) return "SHA512";
  if (pss) return SignatureSchemeHashName(scheme);
  return TLS12HashName(scheme >> 8);
}

// With 256 known as 2048 bits and 257 as 3072, the list {29, 256, 257} gives 257 for preferredBits
// 3072 and 256 for 8192, while {29} alone gives 0.
int32_t ChooseNamedDHGroup(const std::vector<uint16_t>& clientGroups, int32_t preferredBits) {
  int32_t first = 0;
  bool anyFiniteField = false;
  for (uint16_t group : clientGroups) {
    // 256-511 is the finite-field range of the registry.
    if (group < 256 || group > 511) continue;
    anyFiniteField = true;
    const int32_t bits = NamedDHGroupBits(group);
    if (!bits) continue;
    if (bits == preferredBits) return group;
    if (!first) first = group;
  }
  return first ? first : anyFiniteField ? -1 : 0;
}

bool IsFiniteFieldDHESuite(uint16_t suite) {
  // A code outside the catalogue counts as not DHE; SelectCipherSuite skips it later.
  if (!FindCatalogueSuite(suite)) return false;
  const int32_t kind = CipherSuiteInfo(suite).keyExchange;
  return kind == kKexDHEDSS || kind == kKexDHEDSSExport || kind == kKexDHERSA ||
         kind == kKexDHERSAExport || kind == kKexDHAnon || kind == kKexDHAnonExport;
}

int32_t CertificateCurveGroup(int32_t curveId) {
  return CurveIdToNamedGroup(curveId);
}

int SelectCipherSuite(const std::vector<uint16_t>& offered, const ServerKeyKind& key,
                      const std::vector<uint16_t>* groups, const char* enabledSuites,
                      bool requestClientCertificate, bool allowExport, bool tls13, uint16_t version,
                      CipherSuiteInfo& out) {
  const CipherSuiteInfo* chosen = nullptr;
  CipherSuiteInfo candidate;
  for (uint16_t code : offered) {
    if (!FindCatalogueSuite(code)) continue;
    candidate = CipherSuiteInfo(code);
    const int32_t kind = candidate.keyExchange;
    // Fixed DH suites are passed over before the settings are read, so naming them in
    // enabledSuites does not bring them in.
    if (kind == kKexDHDSS || kind == kKexDHRSA) continue;
    if (candidate.IsExport() && !allowExport) continue;
    if (!IsEnabled(candidate, enabledSuites)) continue;
    if (Fits(candidate, key, groups, requestClientCertificate, tls13, version)) {
      // This points into the loop's reused candidate, so the break must follow at once; another
      // pass would overwrite the chosen suite.
      chosen = &candidate;
      break;
    }
  }
  if (!chosen) return kResultTLSUnsupported;
  // For the offer {0xC02F, 0x1301}, with both enabled and fitting, the first loop stops at 0xC02F
  // and this one replaces it with 0x1301. If no TLS 1.3 suite qualifies, the earlier choice
  // stands.
  if (tls13 && chosen->minVersion != kVersionTLS13) {
    // Only a TLS 1.3 suite this server enables may stand in for the TLS 1.2 choice.
    for (uint16_t code : offered) {
      const CipherSuiteParameters* row = FindCatalogueSuite(code);
      if (row && row->minVersion == kVersionTLS13 &&
          IsEnabled(CipherSuiteInfo(code), enabledSuites)) {
        out = CipherSuiteInfo(code);
        return 0;
      }
    }
  }
  out = *chosen;
  return 0;
}

void AcceptedGroups(const std::vector<uint16_t>& clientGroups, const char* serverList,
                    std::vector<uint16_t>& out) {
  out.clear();
  StringList names;
  // A failed split leaves out empty, so EC suites that need a shared group no longer fit.
  if (SplitTrimmed(serverList ? serverList : "", ',', names)) return;
  const bool fips = IsFIPSModeOn();
  StringList fipsNames;
  if (fips && SplitTrimmed(kFIPSGroupNames, ',', fipsNames)) return;
  for (uint16_t group : clientGroups) {
    bool kept = false;
    for (int32_t i = 0; !kept && i < names.Count(); ++i) {
      if (NamedGroupFromName(names.Item(i)) != group) continue;
      if (fips) {
        bool fipsName = false;
        for (int32_t j = 0; j < fipsNames.Count(); ++j) {
          fipsName |= plat::lstrcmpiA(fipsNames.Item(j), names.Item(i)) == 0;
        }
        // Only this name is rejected; a later name in the server's list that maps to the same
        // group can still admit it.
        if (!fipsName) continue;
      }
      kept = true;
    }
    if (kept) out.push_back(group);
  }
}

}  // namespace tavrel

#include "pubkey/keys/cng_dh.h"

#include "core/text/byte_order.h"
#include "crypto/cng/cng_key_operations.h"
#include "crypto/cng/cng_names.h"
#include "pubkey/keys/cng_key_blobs.h"

namespace tavrel {
namespace {

int OpenDH(plat::BcryptHandle& algorithm) {
  plat::CngKeyAgreementFunctions& t = plat::CngKeyAgreementTable();
  return OpenCachedAlgorithm(t, t.algorithm, u"DH", kPrimitiveProvider, 0, algorithm);
}

void Destroy(plat::BcryptHandle& key) {
  const plat::CngKeyAgreementFunctions& t = plat::CngKeyAgreementTable();
  if (key && t.BCryptDestroyKey) t.BCryptDestroyKey(key);
  key = nullptr;
}

}  // namespace

int CNGDHGenerateKeyPair(const BigInteger& g, const BigInteger& p, BigInteger& publicOut,
                         BigInteger& privateOut) {
  WipingString pBytes, gBytes;
  if (int e = p.ToMagnitudeBytes(pBytes)) return e;
  if (int e = g.ToMagnitudeBytes(gBytes)) return e;
  if (int e = CheckDHSizes(pBytes.Length(), 0)) return e;
  const int32_t cbKey = DHKeyBytes(pBytes.Length());
  const plat::CngKeyAgreementFunctions& t = plat::CngKeyAgreementTable();
  if (!t.BCryptGenerateKeyPair || !t.BCryptSetProperty || !t.BCryptFinalizeKeyPair ||
      !t.BCryptExportKey)
    return -1;
  plat::BcryptHandle algorithm = nullptr, key = nullptr;
  if (int status = OpenDH(algorithm)) return status;
  ByteString header;
  int status = BuildDHParameterHeader(pBytes, gBytes, cbKey, header);
  if (!status)
    status = t.BCryptGenerateKeyPair(algorithm, &key, static_cast<uint32_t>(cbKey * 8), 0);
  if (!status)
    status = t.BCryptSetProperty(key, u"DHParameters", header.Bytes(),
                                 static_cast<uint32_t>(header.Length()), 0);
  if (!status) status = t.BCryptFinalizeKeyPair(key, 0);
  WipingString blob, y, x;
  if (!status)
    status = CNGSizedCall(blob, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
      return t.BCryptExportKey(key, nullptr, u"DHPRIVATEBLOB", buffer, size, got, 0);
    });
  if (!status) status = ReadDHPrivateBlob(blob.Bytes(), blob.Length(), y, x);
  if (!status) status = publicOut.FromBytes(y.Bytes(), y.Length());
  if (!status) status = privateOut.FromBytes(x.Bytes(), x.Length());
  Destroy(key);
  return status;
}

int CNGDHAgree(const BigInteger& peerPublic, const BigInteger& ownPrivate, const BigInteger& p,
               const BigInteger* ownPublic, const BigInteger* g, BigInteger& secret) {
  WipingString pBytes, peerBytes, xBytes, yBytes, gBytes;
  int e = p.ToMagnitudeBytes(pBytes);
  if (!e) e = peerPublic.ToMagnitudeBytes(peerBytes);
  if (!e) e = ownPrivate.ToMagnitudeBytes(xBytes);
  if (!e && ownPublic) e = ownPublic->ToMagnitudeBytes(yBytes);
  if (!e) e = g ? g->ToMagnitudeBytes(gBytes) : gBytes.AppendByte(2);
  if (e) return e;
  if (int refused = CheckDHSizes(pBytes.Length(), peerBytes.Length())) return refused;
  // p sets the size, so that a peer value without its leading zero bytes is padded, not p cut.
  const int32_t cbKey = DHKeyBytes(pBytes.Length());
  const plat::CngKeyAgreementFunctions& t = plat::CngKeyAgreementTable();
  if (!t.BCryptImportKeyPair || !t.BCryptSecretAgreement || !t.BCryptDeriveKey ||
      !t.BCryptDestroySecret)
    return -1;
  plat::BcryptHandle algorithm = nullptr;
  if (int status = OpenDH(algorithm)) return status;
  WipingString publicBlob, privateBlob, derived;
  int status = BuildDHKeyBlob(pBytes, gBytes, peerBytes, nullptr, cbKey, publicBlob);
  if (!status) status = BuildDHKeyBlob(pBytes, gBytes, yBytes, &xBytes, cbKey, privateBlob);
  plat::BcryptHandle peerKey = nullptr, ownKey = nullptr, agreed = nullptr;
  if (!status)
    status =
        t.BCryptImportKeyPair(algorithm, nullptr, u"DHPUBLICBLOB", &peerKey, publicBlob.Bytes(),
                              static_cast<uint32_t>(publicBlob.Length()), 0);
  if (!status)
    status =
        t.BCryptImportKeyPair(algorithm, nullptr, u"DHPRIVATEBLOB", &ownKey, privateBlob.Bytes(),
                              static_cast<uint32_t>(privateBlob.Length()), 0);
  if (!status) status = t.BCryptSecretAgreement(ownKey, peerKey, &agreed, 0);
  CNGBuffer none[3] = {};
  CNGBufferList list{0, 0, none};
  if (!status)
    status = CNGSizedCall(derived, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
      return t.BCryptDeriveKey(agreed, u"TRUNCATE", &list, buffer, size, got, 0);
    });
  if (!status) {
    // CNG hands out the secret least significant byte first.
    ReverseBytes(derived.Bytes(), derived.Length());
    status = secret.FromBytes(derived.Bytes(), derived.Length());
  }
  if (agreed) t.BCryptDestroySecret(agreed);
  Destroy(ownKey);
  Destroy(peerKey);
  return status;
}

}  // namespace tavrel

// Signatures and RSA decryption with the certificate's current key.
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "pubkey/keys/internal_rsa_key.h"

namespace tavrel {
namespace {

constexpr int kResultNoKey = 144;
constexpr int kResultRSAKeyWithoutPrivatePart = 1111;
constexpr int kResultKeyWithoutPrivatePart = 1404;
constexpr int kResultWrongKeyKind = 9998;

}  // namespace

int Certificate::SignHash(const uint8_t* data, int32_t length, const char* hashName, bool pss,
                          bool tokenAllowed, bool derSignature, ByteString& out) {
  const KeyStoreItem* item = keyStore.GetCurrentItem();
  if (item && item->GetToken()) {
    // The key is on its token: only callers that may reach a token sign with it.
    if (!tokenAllowed) return kResultWrongKeyKind;
    return SignWithToken(*this, data, length, hashName, pss, derSignature, out);
  }
  KeyHolder* key = keyStore.GetCurrentKey();
  if (!key) return kResultNoKey;
  if (key->keyType == kKeyEdDSA) {
    if (!key->HasPrivateKey()) return kResultKeyWithoutPrivatePart;
    return SignDataWithKey(data, length, hashName, *key, out);
  }
  HashObject hash;
  ByteString digest;
  int result = hash.SetAlgorithmByName(hashName);
  if (!result) result = hash.HashData(data, static_cast<uint32_t>(length < 0 ? 0 : length), digest);
  if (result) return result;
  return SignDigest(digest.Bytes(), digest.Length(), hashName, pss, derSignature, out);
}

int Certificate::SignDigest(const uint8_t* digest, int32_t length, const char* hashName, bool pss,
                            bool derSignature, ByteString& out) {
  KeyHolder* key = keyStore.GetCurrentKey();
  if (!key) return kResultNoKey;
  if (key->HasPrivateKey()) return key->SignHash(digest, length, hashName, pss, derSignature, out);
  return key->keyType == kKeyRSA ? kResultRSAKeyWithoutPrivatePart : kResultKeyWithoutPrivatePart;
}

int Certificate::DecryptWithPrivateKey(const uint8_t* data, int32_t length, ByteString& out) {
  KeyHolder* key = keyStore.GetCurrentKey();
  if (!key) return kResultNoKey;
  if (key->keyType != kKeyRSA) return kResultWrongKeyKind;
  if (!key->HasPrivateKey()) return kResultRSAKeyWithoutPrivatePart;
  InternalRSAKey rsa;
  int result = rsa.SetParts(key->rsaParts);
  return result ? result : rsa.Decrypt(data, length, out, false, nullptr, 0, nullptr, nullptr);
}

int SignWithOwnCertificate(Certificate& own, const ByteString& data, const char* hashName, bool pss,
                           ByteString& out) {
  return own.SignHash(data.Bytes(), data.Length(), hashName, pss, true, true, out);
}

}  // namespace tavrel

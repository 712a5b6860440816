// Signatures and RSA decryption with the certificate's current key.
#include <cstdio>
#include <string>

#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "platform/certificate_store.h"

namespace tavrel {
namespace {

constexpr int kResultNoKey = 144;
constexpr int kResultRSAKeyWithoutPrivatePart = 1111;
constexpr int kResultKeyWithoutPrivatePart = 1404;
constexpr int kResultWrongKeyKind = 9998;

// The private key Windows holds for the certificate (a store certificate's, or one imported
// for a file certificate on first use) as the provider's platform key. False when there is no
// such key, so the caller reports the missing private part; otherwise result is the opening's
// answer, whose failure also becomes the certificate's error text.
bool OpenWindowsKey(Certificate& certificate, int32_t keyType, CryptoProvider& provider,
                    int& result) {
  void* context = GetPrivateKeyHandle(certificate);
  // Either property names a key: Wine sets only the key-provider one on imported certificates.
  std::string container;
  if (!context || (!plat::StoreCertificateHasKey(context) &&
                   !plat::StoreCertificateKeyContainer(context, container)))
    return false;
  const void* handle = context;
  result = keyType == kKeyRSA ? provider.SetSmartCardRSAKey(&handle, "", 0)
                              : provider.SetSmartCardECKey(&handle, "", 0);
  if (result) {
    char text[96];
    std::snprintf(text, sizeof text, "Cannot acquire private key (error 0x%x).",
                  static_cast<unsigned>(result));
    certificate.SetLastErrorAndCode(result, text);
  }
  return true;
}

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
  if (key->keyType == kKeyRSA || key->keyType == kKeyEC) {
    CryptoProvider provider;
    int result = 0;
    if (OpenWindowsKey(*this, key->keyType, provider, result)) {
      if (!result && key->keyType == kKeyRSA) {
        result = provider.RSASign(digest, length, hashName, out, pss, -1);
      } else if (!result) {
        result = provider.ECDSASign(digest, length, out, derSignature);
      }
      return result;
    }
  }
  return key->keyType == kKeyRSA ? kResultRSAKeyWithoutPrivatePart : kResultKeyWithoutPrivatePart;
}

int Certificate::DecryptWithPrivateKey(const uint8_t* data, int32_t length, ByteString& out) {
  KeyHolder* key = keyStore.GetCurrentKey();
  if (!key) return kResultNoKey;
  if (key->keyType != kKeyRSA) return kResultWrongKeyKind;
  CryptoProvider provider;
  int result = 0;
  if (key->HasPrivateKey()) {
    // Internal or platform as the provider's mode and the FIPS switch choose.
    result = provider.SetRSAKey(key->rsaParts, 2);
  } else if (!OpenWindowsKey(*this, kKeyRSA, provider, result)) {
    return kResultRSAKeyWithoutPrivatePart;
  }
  if (!result) result = provider.RSADecrypt(data, length, out, false, nullptr, 0, nullptr, nullptr);
  return result;
}

int SignWithOwnCertificate(Certificate& own, const ByteString& data, const char* hashName, bool pss,
                           ByteString& out) {
  return own.SignHash(data.Bytes(), data.Length(), hashName, pss, true, true, out);
}

}  // namespace tavrel

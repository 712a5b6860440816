// The PEM text of the current item (a self-signed certificate made for a key alone) and
// signature checks with the current key.
#include "crypto/crypto_provider.h"
#include "pki/asn1/der_buffer.h"
#include "pki/certificate/certificate.h"
#include "pki/formats/pem.h"
#include "pki/x509/x509_encode.h"
#include "pubkey/rsa/rsa_engine.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {
namespace {

constexpr char kTextFIPSCertificate[] = "Unsupported certificate in FIPS mode.";
// A PSS signature's salt as long as its hash, the length SignHash writes.
constexpr int32_t kSaltOfHashLength = -1;

// The key's own "CN=pem_cert" certificate (SHA-1, one year); a key without its private part is
// certified by a throwaway 1024-bit RSA key, so the certificate only carries the key.
int SelfSignedPEM(const KeyHolder& key, ByteString& text) {
  KeyHolder signer;
  const KeyHolder* issuerKey = &key;
  if (!key.HasPrivateKey()) {
    RSAEngine engine;
    signer.keyType = kKeyRSA;
    if (engine.SetKeySize(1024) != 0 || engine.Generate(true, signer.rsaParts, 0) != 0)
      return kResultNothingToEncode;
    issuerKey = &signer;
  }
  X509Certificate made;
  DERBuffer der;
  if (CreateCertificate(key, "CN=pem_cert", "01", 0, 365, "CN=pem_cert", issuerKey, nullptr, "SHA1",
                        made) != 0 ||
      EncodeCertificate(made, der) != 0 || der.IsEmpty() ||
      PEMEncode(der.CStr(), der.Length(), "CERTIFICATE", text) != 0 || text.IsEmpty())
    return kResultNothingToEncode;
  return 0;
}

}  // namespace

int Certificate::GetEncoded(const char*& text, int32_t& length) {
  BeginRead();
  int result = 0;
  if (keyStore.GetCurrentCertificate()) {
    if (!*GetEncodedPEM()) result = kResultNothingToEncode;
  } else if (const KeyHolder* key = keyStore.GetCurrentKey(); key && key->keyType != kKeyNone) {
    if (IsFIPSModeOn()) {
      result = kResultFIPSCertificate;
      SetLastErrorAndCode(result, kTextFIPSCertificate);
    } else {
      result = SelfSignedPEM(*key, ResultText);
    }
  }
  if (result) ResultText.Clear();
  text = ResultText.CStr();
  length = ResultText.Length();
  return result;
}

int Certificate::GetEncodedCopy(ByteString& out) {
  const char* text = nullptr;
  int32_t length = 0;
  int result = GetEncoded(text, length);
  return result ? result : out.Assign(text, length);
}

int Certificate::VerifyWithCurrentKey(const ByteString& signature, const ByteString& data,
                                      const char* hashName, bool pss, int32_t saltLength,
                                      bool strict, int32_t& valid) {
  valid = 0;
  KeyHolder* key = keyStore.GetCurrentKey();
  if (!key || key->keyType == kKeyNone) return kResultNoCurrentKey;
  return key->VerifyData(signature.Bytes(), signature.Length(), data.Bytes(), data.Length(),
                         hashName, pss, saltLength, strict, valid);
}

int Certificate::VerifySignature(const ByteString& data, const ByteString& signature,
                                 const char* hashName, bool pss) {
  int32_t valid = 0;
  int result = VerifyWithCurrentKey(signature, data, hashName, pss, kSaltOfHashLength, true, valid);
  // The PSS check reports a block that does not decode as a code; it is an invalid signature.
  if (result == kResultRSAPSSInvalid) return 0;
  if (result) return result;
  return valid == 1 ? 1 : 0;
}

}  // namespace tavrel

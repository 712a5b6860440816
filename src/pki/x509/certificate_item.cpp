/*
 * Produces the PEM text for a certificate or a bare key, and checks signatures with a key.
 * Encoding takes the certificate's stored encoding first and makes a new certificate only when
 * there is none, so the FIPS refusal concerns the second path alone. Both verify functions end in
 * VerifyWithKeyEngine and differ in how they report the outcome. Nothing is kept between calls.
 */
#include "pki/x509/certificate_item.h"

#include "crypto/crypto_provider.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/pem.h"
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_encode.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {

namespace {

int EncodePEM(const X509Certificate& certificate, ByteString& text) {
  DERBuffer der;
  int result = EncodeCertificate(certificate, der);
  // An encoder error and an empty encoding both become 282, while a failure of PEMEncode keeps its
  // own code.
  if (result || der.IsEmpty()) return kResultNothingToEncode;
  return PEMEncode(der.CStr(), der.Length(), "CERTIFICATE", text);
}

}  // namespace

int CertificateGetEncoded(const X509Certificate* certificate, const KeyHolder* key,
                          ByteString& text, ByteString* errorText) {
  text.Clear();
  if (certificate && !certificate->encoding.IsEmpty()) return EncodePEM(*certificate, text);
  if (!key || key->keyType == kKeyNone) return 0;
  if (IsFIPSModeOn()) {
    if (errorText) errorText->AssignCStr("Unsupported certificate in FIPS mode.");
    return kResultFIPSRefused;
  }
  // The certificate only carries the key; its signer is never trusted.
  KeyHolder signer;
  // issuerKey may point at signer, so signer is declared outside the branch to stay alive until
  // CreateCertificate returns.
  const KeyHolder* issuerKey = key;
  if (!key->HasPrivateKey()) {
    RSAEngine engine;
    signer.keyType = kKeyRSA;
    if (engine.SetKeySize(1024) != 0 || engine.Generate(true, signer.rsaParts, 0) != 0)
      return kResultNothingToEncode;
    issuerKey = &signer;
  }
  X509Certificate made;
  if (CreateCertificate(*key, "CN=pem_cert", "01", 0, 365, "CN=pem_cert", issuerKey, nullptr,
                        "SHA1", made) != 0)
    return kResultNothingToEncode;
  return EncodePEM(made, text) == 0 && !text.IsEmpty() ? 0 : kResultNothingToEncode;
}

int CertificateVerifyWithCurrentKey(const KeyHolder* key, const ByteString& signature,
                                    const ByteString& data, const char* hashName, bool pss,
                                    int32_t saltLength) {
  if (!key || key->keyType == kKeyNone) return kResultNoCurrentKey;
  return VerifyWithKeyEngine(*key, hashName, data.Bytes(), data.Length(), signature.Bytes(),
                             signature.Length(), pss, saltLength);
}

// Takes data before signature, the reverse of CertificateVerifyWithCurrentKey; both are
// ByteStrings, so the compiler does not notice swapped arguments.
int CertificateVerifySignature(const KeyHolder* key, const ByteString& data,
                               const ByteString& signature, const char* hashName, bool pss) {
  int result = CertificateVerifyWithCurrentKey(key, signature, data, hashName, pss, pss ? 32 : 0);
  if (result == 0) return 1;
  return result == -1 ? 0 : result;
}

}  // namespace tavrel

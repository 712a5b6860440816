// The own certificate of the engine, taken from a certificate store: the certificate, the key
// the handshake signs with, and the intermediates of its chain.
#include "pki/certificate/certificate.h"
#include "tls/tls_engine.h"
#include "tls/tls_wire.h"

namespace tavrel {

int TLSEngine::SetOwnCertificate(const void* store, int32_t length, int32_t storeType,
                                 const char* password, const char* subject) {
  Certificate certificate;
  int rc = certificate.SetFromStore(store, length, password, subject, storeType);
  if (rc) {
    lastFailureText.AssignString(certificate.LastErrorText);
    return rc;
  }
  const X509Certificate* current = certificate.keyStore.GetCurrentCertificate();
  KeyHolder* key = certificate.keyStore.GetCurrentKey();
  // A token key stays on its token: the certificate knows whether it can sign.
  if (!current || !key || !certificate.HasPrivateKey() ||
      (key->keyType != kKeyRSA && !key->IsECOrEdDSA())) {
    lastFailureText.AssignCStr("SSLCert must have a private key.");
    return kResultSSLCertNoKey;
  }
  // The chain from the store itself and the configured CA certificates; a self-signed end is
  // left for the peer to know.
  CertificateList chain;
  uint32_t status = 0;
  ByteString intermediates;
  if (certificate.GetChain(chain, status, 0, caCerts.CStr(), "", caFilePaths.CStr(), "") == 0) {
    for (int32_t i = 1; i < chain.Count() && !rc; ++i) {
      Certificate* element = chain[i];
      const X509Certificate* record = element->keyStore.GetCurrentCertificate();
      if (!record) continue;
      if (i == chain.Count() - 1 && i > 0 && element->IsIssuedBy(*element)) break;
      rc = AppendVector(intermediates, record->encoding.Bytes(), record->encoding.Length(), 3);
    }
  }
  ClearOwnCertificate();
  if (!rc)
    rc = key->keyType == kKeyRSA     ? ownRSAKey.Copy(key->rsaParts)
         : key->keyType == kKeyEdDSA ? ownECKey.Copy(key->edParts)
                                     : ownECKey.Copy(key->ecParts);
  if (!rc) rc = ownCertificate.AssignString(current->encoding);
  if (!rc) rc = ownIntermediates.AssignString(intermediates);
  if (!rc) rc = ownSigningCertificate.Copy(certificate);
  return rc;
}

void TLSEngine::ClearOwnCertificate() {
  ownRSAKey.Clear();
  ownECKey.Clear();
  ownCertificate.Clear();
  ownIntermediates.Clear();
  ownSigningCertificate.Reset();
}

}  // namespace tavrel

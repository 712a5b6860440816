// The client-certificate and accepted-server-certificate setters of the connections.
#include "pki/certificate/certificate_setters.h"

namespace tavrel {
namespace {

int CopyFailure(const Certificate& certificate, EngineBase& owner, int result) {
  owner.SetLastErrorAndCode(result, certificate.LastErrorText.CStr());
  return result;
}

}  // namespace

int LoadClientCertificate(Certificate& certificate, const char* subject, EngineBase& owner) {
  if (int result = certificate.LoadCertificate(subject))
    return CopyFailure(certificate, owner, result);
  if (certificate.keyStore.GetCurrentKey() && !certificate.HasPrivateKey()) {
    owner.SetLastErrorAndCode(kResultSSLCertNoKey, "SSLCert must have a private key.");
    return kResultSSLCertNoKey;
  }
  return 0;
}

int LoadAcceptedServerCertificate(Certificate& certificate, const char* subject, EngineBase& owner,
                                  ByteString& encoded) {
  encoded.Clear();
  if (int result = certificate.LoadCertificate(subject))
    return CopyFailure(certificate, owner, result);
  return certificate.GetEncodedDER(encoded);
}

}  // namespace tavrel

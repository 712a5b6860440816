// The certificates of TCPClient: the client certificate the connection presents (SSLCert) and
// the certificate it accepts as the server's without validation; both are Certificate objects,
// loaded when they are set, and handed to the engine when TLS starts.
#include "net/tcp_client.h"
#include "pki/certificate/certificate_setters.h"

namespace tavrel {

namespace {

constexpr int kResultSecurityKeyStore = 278;
constexpr char kSecurityKeyStoreText[] =
    "The SecurityKey store type is not supported for this operation.";

bool IsSystemStore(int32_t type) {
  return type == 0 || type == 1;
}

}  // namespace

// Types 20 and 23 are refused before the field is written, so the earlier type stays in force.
int TCPClient::SetSSLCertStoreType(int32_t type) {
  if (type == 20 || type == 23)
    return SetErrorAndReturn(kResultSecurityKeyStore, kSecurityKeyStoreText);
  SSLCert.StoreType = type;
  return 0;
}

// A negative length means zero-terminated text, where a null pointer counts as empty. Otherwise
// exactly length bytes are taken, so a binary store may contain zero bytes.
int TCPClient::SetSSLCertStore(const void* store, int32_t length) {
  const char* bytes = static_cast<const char*>(store);
  const int rc = length < 0 ? SSLCert.Store.AssignCStr(bytes ? bytes : "")
                            : SSLCert.Store.Assign(bytes, length);
  return rc ? SetErrorAndReturn(rc, kTextOutOfMemory) : 0;
}

int TCPClient::SetSSLCertStorePassword(const char* password) {
  const int rc = SSLCert.SetStorePassword(password, -1);
  return rc ? SetErrorAndReturn(rc, kTextOutOfMemory) : 0;
}

int TCPClient::SetSSLCertSubject(const char* subject) {
  return LoadClientCertificate(SSLCert, subject, *this);
}

int TCPClient::SetSSLCertEncoded(const void* bytes, int32_t length) {
  if (!bytes || length <= 0) {
    SSLCert.Reset();
    // Restores the store name the constructor sets, so a cleared client certificate looks like one
    // never configured.
    return SSLCert.Store.AssignCStr("MY") ? SetErrorAndReturn(kResultOutOfMemory, kTextOutOfMemory)
                                          : 0;
  }
  if (int rc = SSLCert.SetEncoded(bytes, length)) {
    SetLastErrorAndCode(rc, SSLCert.LastErrorText.CStr());
    return rc;
  }
  return 0;
}

int TCPClient::SetAcceptServerCertSubject(const char* subject) {
  ByteString der;
  if (int rc = LoadAcceptedServerCertificate(AcceptServerCertificate, subject, *this, der)) {
    return rc;
  }
  // AcceptedServerCert holds the bytes compared during the handshake. Loading the certificate
  // object alone would not change which server certificate is accepted.
  return AcceptedServerCert.AssignString(der)
             ? SetErrorAndReturn(kResultOutOfMemory, kTextOutOfMemory)
             : 0;
}

int TCPClient::SetAcceptServerCert(const void* encoded, int32_t length) {
  if (!encoded || length <= 0) {
    AcceptServerCertificate.Reset();
    // Both copies go together: with AcceptedServerCert empty, the server's certificate goes
    // through the normal checks again.
    AcceptedServerCert.Clear();
    return 0;
  }
  if (int rc = AcceptServerCertificate.SetEncoded(encoded, length)) {
    SetLastErrorAndCode(rc, AcceptServerCertificate.LastErrorText.CStr());
    return rc;
  }
  // The comparison with what the server presents is made on the certificate's DER.
  ByteString der;
  int rc = AcceptServerCertificate.GetEncodedDER(der);
  if (!rc) rc = AcceptedServerCert.AssignString(der);
  return rc ? SetErrorAndReturn(rc, kTextOutOfMemory) : 0;
}

// A certificate already selected is enough. Without one, a subject is needed, plus a store unless
// the type is 0 or 1: a subject with type 1 and an empty store gives true, the same with type 2
// gives false.
bool TCPClient::HasClientCertificate() const {
  if (SSLCert.keyStore.GetCurrentCertificate()) return true;
  return !SSLCert.Subject.IsEmpty() &&
         (IsSystemStore(SSLCert.StoreType) || !SSLCert.Store.IsEmpty());
}

int TCPClient::CopyClientCertificateIntoEngine() {
  // Cleared before the test below, so an engine used earlier does not go on presenting a
  // certificate that is no longer configured.
  Engine.ClearOwnCertificate();
  if (!HasClientCertificate()) return 0;
  // A certificate can be selected without a subject on record; the engine is then given "*" as the
  // subject.
  const char* subject = SSLCert.Subject.IsEmpty() ? "*" : SSLCert.Subject.CStr();
  const int rc = Engine.SetOwnCertificate(SSLCert.Store.CStr(), SSLCert.Store.Length(),
                                          SSLCert.StoreType, SSLCert.StorePassword.CStr(), subject);
  if (rc) SetLastErrorAndCode(rc, Engine.lastFailureText.CStr());
  return rc;
}

// The two modes are independent and their flags add up: crlMode 2 with ocspMode 1 gives
// kRevocationCRLStrict | kRevocationOCSP. A mode other than 1 or 2 adds nothing, so 0 for both
// yields 0, which callers take as no revocation check.
int32_t RevocationFlagsOf(uint32_t crlMode, uint32_t ocspMode) {
  int32_t flags = 0;
  if (crlMode == 1) flags |= TLSEngine::kRevocationCRL;
  if (crlMode == 2) flags |= TLSEngine::kRevocationCRLStrict;
  if (ocspMode == 1) flags |= TLSEngine::kRevocationOCSP;
  if (ocspMode == 2) flags |= TLSEngine::kRevocationOCSPStrict;
  return flags;
}

}  // namespace tavrel

// The TLS 1.3 server's flight: ServerHello, then under the handshake keys EncryptedExtensions,
// Certificate, CertificateVerify and Finished.
#include "crypto/crypto_provider.h"
#include "pki/x509/signature_engines.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/rsa/rsa_engine.h"
#include "tls/handshake/server_choice.h"
#include "tls/key_derivation.h"
#include "tls/tls13_key_schedule.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

constexpr int32_t kStateExpectFinished = 8;
constexpr int32_t kStateExpectClientCertificate = 3;
constexpr int32_t kStateExpectEndOfEarlyData = 32;

}  // namespace

int SendCompatibilityChangeCipherSpec(TLSEngine& engine, const ByteString& clientSessionId) {
  if (clientSessionId.IsEmpty()) return 0;
  const uint8_t one = 1;
  return engine.WriteRecord(kContentChangeCipherSpec, kVersionTLS12, &one, 1);
}

int TLSEngine::SendServerHelloTLS13() {
  ServerHelloInfo hello;
  hello.version = kVersionTLS12;
  int rc = hello.random.AssignString(pending.serverRandom);
  if (!rc) rc = hello.sessionId.AssignString(pending.sessionId);
  hello.cipherSuite = static_cast<uint16_t>(pending.writeContext.suite.id);
  ByteString share;
  // A finite-field share is padded to the size of the prime (RFC 8446 4.2.8.1).
  if (!rc) rc = pending.keyExchange.GetPublicValue(share);
  if (!rc)
    rc = WriteServerKeyShare(hello.extensions.AppendNew(), static_cast<uint16_t>(selectedGroup),
                             share);
  if (!rc) rc = WriteSelectedVersion(hello.extensions.AppendNew(), kVersionTLS13);
  if (!rc && selectedIdentity >= 0) {
    rc = WriteSelectedIdentity(hello.extensions.AppendNew(),
                               static_cast<uint16_t>(selectedIdentity));
  }
  return rc ? rc : SendServerHelloMessage(hello);
}

int TLSEngine::SendEncryptedExtensions() {
  ByteString message;
  int rc = BeginHandshakeMessage(8, message);
  // early_data (empty) when the client's 0-RTT data is taken; nothing else.
  if (!rc) rc = AppendUInt(message, earlyDataInUse ? 4 : 0, 2);
  if (!rc && earlyDataInUse)
    rc = AppendUInt(message, static_cast<uint32_t>(kExtEarlyData) << 16, 4);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("EncryptedExtensions message sent");
  return rc;
}

int TLSEngine::SendCertificateRequestTLS13() {
  ByteString message;
  // An empty request context, which the client's Certificate echoes.
  certificateRequestContext.Clear();
  int rc = BeginHandshakeMessage(13, message);
  if (!rc) rc = AppendUInt(message, 0, 1);
  TLSExtensionList extensions;
  if (!rc) rc = WriteSignatureSchemes(extensions.AppendNew(), signatureSchemes13.CStr());
  if (!rc) rc = extensions.Write(message);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) {
    certificateRequested = 1;
    ReportStatus("CertificateRequest message sent");
  }
  return rc;
}

int TLSEngine::SendServerFlightTLS13() {
  BeginFlight();
  int rc = SendServerHelloTLS13();
  // After a HelloRetryRequest the ChangeCipherSpec went with it.
  if (!rc && !helloRetrySent) rc = SendCompatibilityChangeCipherSpec(*this, pending.sessionId);
  if (!rc) rc = DeriveHandshakeSecrets();
  if (!rc) rc = SendEncryptedExtensions();
  // A resumed session was authenticated when its ticket was issued.
  const bool requestCertificate = requireClientCertificate != 0 && !pskAccepted;
  if (!rc && requestCertificate) rc = SendCertificateRequestTLS13();
  if (!rc && !pskAccepted) rc = SendCertificateTLS13();
  if (!rc && !pskAccepted) rc = SendCertificateVerifyTLS13();
  if (!rc) rc = SendFinished(current);
  // The application secrets follow from the transcript up to the server's Finished. What the
  // server writes after its Finished (an alert about the client's flight) goes under its
  // application key; it reads the client's flight under the handshake key until its Finished.
  if (!rc) rc = DeriveTrafficSecrets();
  const int flushed = EndFlight();
  if (!rc) rc = flushed;
  if (!rc) rc = InstallApplicationKey(true);
  if (!rc) {
    helloRetrySent = 0;
    handshakeState = requestCertificate ? kStateExpectClientCertificate : kStateExpectFinished;
  }
  if (!rc && earlyDataInUse) {
    // The client's early data comes under the early traffic keys until its EndOfEarlyData.
    CipherSlot& slot = current.readContext;
    rc = LoadSuiteIntoSlot(slot.suite.id, slot);
    if (!rc) {
      rc = slot.suite.SetKeyAndIV(secrets13.earlyKey.Bytes(), secrets13.earlyKey.Length(), nullptr,
                                  0);
    }
    if (!rc) rc = slot.suite.SetAEADIV(secrets13.earlyIV.Bytes(), secrets13.earlyIV.Length());
    slot.sequenceNumber = 0;
    slot.active = 1;
    handshakeState = kStateExpectEndOfEarlyData;
    if (!rc) ReportStatus("Early data accepted");
  }
  return rc;
}

}  // namespace tavrel

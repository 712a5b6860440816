// ServerConnection on the own TLS engine: its side of the engine's transport, the bytes between
// the socket and the engine, the client's certificate and the certificate hook, the TLS close.
#include "net/server_connection.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {

// ---- start

int ServerConnection::ResetTLS() {
  Engine.Reset(&EngineLink, 0);
  PartialRecord.Clear();
  OverflowText.Clear();
  return 0;
}

int ServerConnection::StartTLS() {
  return Engine.StartHandshake();
}

int ServerConnection::OnHandshakeComplete() {
  if (UsesOwnEngine()) {
    TLSState = kServerTLSEstablished;
    const NegotiatedParameters& n = Engine.negotiated;
    SSLNegotiatedVersion.AssignString(n.version);
    SSLNegotiatedCipher.AssignString(n.cipher);
    SSLNegotiatedCipherSuite.AssignString(n.cipherSuite);
    SSLNegotiatedKeySize = static_cast<uint32_t>(n.keySize);
    SSLNegotiatedKeyExchange.AssignString(n.keyExchange);
    SSLNegotiatedKeyExchangeSize = static_cast<uint32_t>(n.keyExchangeSize);
  }
  return CompleteHandshake(nullptr);
}

int ServerConnection::SetTLSErrorText(int code, const char* text) {
  SetLastErrorText(text ? text : "");
  return code;
}

int ServerConnection::AuthenticatePeerCertificate(const char*, const ByteString& certificate,
                                                  const char* statusText, int& accept) {
  if (!Owner) return 0;
  X509Certificate decoded;
  DecodeCertificateBytes(certificate, decoded);
  int answer = accept;
  Owner->FireSSLClientAuthentication(ConnectionId, certificate.CStr(), certificate.Length(),
                                     decoded.tbs.subjectText.CStr(), decoded.tbs.issuerText.CStr(),
                                     statusText ? statusText : "", &answer);
  accept = answer ? 1 : 0;
  return 0;
}

// ---- bytes in

int ServerConnection::ReceiveTLSData(const char* data, uint32_t n) {
  if (!UsesOwnEngine()) return TCPConnection::ReceiveTLSData(data, n);
  const int32_t id = ConnectionId;
  ServerConnectionOwner* owner = Owner;
  const int rc =
      Engine.ReceiveData(reinterpret_cast<const uint8_t*>(data), static_cast<int32_t>(n));
  // What waits for a whole block goes out now that the received bytes are all processed.
  if (owner && Connected) owner->ProcessConnectionData(id, nullptr, 0, true);
  if (rc != 0) {
    // The engine has said what it had to (a fatal alert): nothing follows it.
    Engine.suppressAlerts = 1;
    if (LastErrorText.IsEmpty()) SetLastErrorText(Engine.lastFailureText.CStr());
  }
  return rc;
}

// ---- bytes out

int ServerConnection::SendTLSData(const void* data, uint32_t n) {
  if (!UsesOwnEngine()) return TCPConnection::SendTLSData(data, n);
  LastSentCount = 0;
  if (TLSState != kServerTLSEstablished) {
    plat::SetSocketLastError(plat::kWsaENotConn);
    return plat::kWsaENotConn;
  }
  int32_t sent = 0;
  int rc = PartialRecord.Flush(*this);
  if (rc == 0) {
    rc = Engine.SendApplicationData(static_cast<const uint8_t*>(data), static_cast<int32_t>(n),
                                    sent);
  }
  LastSentCount = static_cast<uint32_t>(sent);
  return rc;
}

int ServerConnection::FlushTLSData() {
  if (!UsesOwnEngine()) return 0;
  int rc = PartialRecord.Flush(*this);
  if (rc == 0) rc = Engine.FlushPendingOutput();
  return rc;
}

int ServerConnection::SendTLSAlert(int level, int description) {
  if (!UsesOwnEngine() || Engine.tlsState != 2) return 0;
  FlushTLSData();
  int rc = 0;
  if (level == 1 && description == 0) {
    Engine.OnDisconnect(0, false);  // close_notify, and the engine stops
  } else {
    rc = Engine.SendAlert(static_cast<uint8_t>(level), static_cast<uint8_t>(description));
  }
  const int flushed = PartialRecord.Flush(*this);
  return rc ? rc : (flushed == kResultWouldBlock ? 0 : flushed);
}

}  // namespace tavrel

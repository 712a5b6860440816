// The TLS 1.0-1.2 server's first flight: ServerHello, then Certificate, ServerKeyExchange,
// CertificateRequest and ServerHelloDone, or for a resumed session ChangeCipherSpec and
// Finished.
#include "tls/handshake/server_choice.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// The value 8 is also the state in which CheckClientMessageOrder accepts a Finished, so
// clientMessagesSeen, not the state, tells whether the ClientKeyExchange has come.
constexpr int32_t kStateExpectClientKeyExchange = 8;
constexpr int32_t kStateExpectClientCertificate = 3;

// Both ranges include their ends: 0xC013 and 0xC02F pass, 0xC01A and 0xC033 do not.
bool WantsPointFormats(uint32_t suite) {
  return (suite >= 0xC001 && suite <= 0xC019) || (suite >= 0xC023 && suite <= 0xC032);
}

}  // namespace

int TLSEngine::SendServerHello() {
  ServerHelloInfo hello;
  hello.version = pending.version;
  int rc = hello.random.AssignString(pending.serverRandom);
  if (!rc) rc = hello.sessionId.AssignString(pending.sessionId);
  hello.cipherSuite = static_cast<uint16_t>(pending.writeContext.suite.id);
  hello.compressionMethod = 0;
  // Point formats answer the client's own list (RFC 8422 5.2): a TLS 1.3-capable ClientHello
  // has none, and a server extension that was not offered ends the handshake (RFC 5246 7.4.1.4).
  if (!rc && WantsPointFormats(hello.cipherSuite) && offeredExtensions.Has(kExtECPointFormats)) {
    const uint8_t uncompressed = 0;
    rc = SetVectorData(hello.extensions.AppendNew(), kExtECPointFormats, &uncompressed, 1, 1);
  }
  if (!rc && secureRenegotiation) {
    ByteString both;
    // The client's verify data must come first (RFC 5746 3.2). Two values of 12 bytes make one
    // vector of 24.
    rc = both.AppendString(clientVerifyData);
    if (!rc) rc = both.AppendString(serverVerifyData);
    if (!rc) {
      rc = SetVectorData(hello.extensions.AppendNew(), kExtRenegotiationInfo, both.Bytes(),
                         both.Length(), 1);
    }
  }
  if (!rc && extendedMasterSecret) {
    // The type alone is the whole extension; its data stays empty, the form
    // CheckClientHelloExtensions demands of the client as well.
    hello.extensions.AppendNew().type = kExtExtendedMasterSecret;
  }
  return rc ? rc : SendServerHelloMessage(hello);
}

int TLSEngine::SendServerHelloMessage(const ServerHelloInfo& hello) {
  ByteString message, body;
  int rc = BeginHandshakeMessage(2, message);
  if (!rc) rc = hello.Write(body);
  if (!rc) rc = message.AppendString(body);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("ServerHello message sent");
  return rc;
}

int TLSEngine::SendServerHelloDone() {
  ByteString message;
  int rc = BeginHandshakeMessage(14, message);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("ServerHelloDone message sent");
  return rc;
}

int TLSEngine::SendCertificateRequest() {
  ByteString message;
  int rc = BeginHandshakeMessage(13, message);
  if (!rc) rc = AppendVector(message, kCertificateRequestTypes, sizeof kCertificateRequestTypes, 1);
  // The pairs exist on the wire from TLS 1.2 on. OnCertificateVerify checks the client's scheme
  // against this same table, so a pair added to it is also accepted there.
  if (!rc && pending.version >= kVersionTLS12) {
    ByteString pairs;
    for (uint16_t scheme : kCertificateRequestSchemes12) {
      if (!rc) rc = AppendUInt(pairs, scheme, 2);
    }
    if (!rc) rc = AppendVector(message, pairs.Bytes(), pairs.Length(), 2);
  }
  // No certificate authorities are named.
  if (!rc) rc = AppendUInt(message, 0, 2);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) {
    // These are set only once the message was sent. The flag makes CheckClientMessageOrder refuse
    // a ClientKeyExchange before a Certificate, and the state replaces the one SendServerFlight
    // set earlier.
    certificateRequested = 1;
    handshakeState = kStateExpectClientCertificate;
    ReportStatus("CertificateRequest message sent");
  }
  return rc;
}

int TLSEngine::SendServerFlight(const CachedSession* cached) {
  BeginFlight();
  int rc = SendServerHello();
  handshakeState = kStateExpectClientKeyExchange;
  if (!rc && !current.IsEstablished()) {
    current.isClient = role;
  }
  if (!rc && cached) {
    // The cached secret takes the place of a key exchange, so it must be in pending before the key
    // block is derived from it.
    rc = pending.masterSecret.AssignString(cached->masterSecret);
    resumed = 1;
    if (!rc) rc = DeriveKeyBlock(pending);
    if (!rc && !keyLogFile.IsEmpty()) {
      rc = WriteKeyLogLine("CLIENT_RANDOM", pending.clientRandom, pending.masterSecret);
    }
    if (!rc) ReportStatus("Resuming previous SSL session.");
    if (!rc) rc = SendChangeCipherSpec();
    // In a resumed handshake the server's Finished goes out in this flight; FinishServerHandshake
    // sends none when resumed is set.
    if (!rc) rc = SendFinished(current);
    if (!rc) rc = CacheServerSession(pending);
    if (!rc) ExpectChangeCipherSpec();
  } else if (!rc) {
    const bool anonymous = pending.writeContext.suite.IsAnonymous();
    if (!anonymous && !pending.localCertificate.IsEmpty()) rc = SendCertificate();
    if (!rc) rc = SendServerKeyExchange();
    // An anonymous server may not ask for a client certificate (RFC 5246 7.4.4).
    if (!rc && requireClientCertificate && !anonymous) rc = SendCertificateRequest();
    if (!rc) rc = SendServerHelloDone();
  }
  // The flight is closed after a failure too, and the earlier error is the one returned.
  const int flushed = EndFlight();
  return rc ? rc : flushed;
}

int TLSEngine::AddToServerSessionCache(const TLSSession& entry) {
  // Without a cache the handshake still succeeds; the session is just not stored.
  if (!sessionCache) return 0;
  return sessionCache->Add(entry);
}

}  // namespace tavrel

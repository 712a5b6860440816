// The TLS 1.0-1.2 server's reading of the client's flight: the order of Certificate,
// ClientKeyExchange, CertificateVerify and Finished, the client's certificate and its
// CertificateVerify, and the server's ChangeCipherSpec and Finished that end the handshake.
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "pubkey/keys/key_holder.h"
#include "tls/handshake/certificate_message.h"
#include "tls/handshake/server_choice.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

constexpr int32_t kStateExpectClientCertificate = 3;
constexpr int32_t kStateExpectCertificateVerify = 4;
constexpr int32_t kStateExpectFinished = 8;
constexpr int32_t kSeenCertificate = 1 << 11;
constexpr int32_t kSeenCertificateVerify = 1 << 15;
constexpr int32_t kSeenClientKeyExchange = 1 << 16;
constexpr int kResultCertificateRefused = 280;

}  // namespace

int TLSEngine::CheckClientMessageOrder(uint8_t type) {
  const int32_t seen = clientMessagesSeen;
  switch (type) {
    case 11:
      if (handshakeState != kStateExpectClientCertificate || (seen & kSeenCertificate)) {
        return OnUnexpectedMessage("Certificate");
      }
      break;
    case 16:
      if ((handshakeState != kStateExpectFinished &&
           handshakeState != kStateExpectCertificateVerify) ||
          resumed || (seen & kSeenClientKeyExchange) ||
          (certificateRequested && !(seen & kSeenCertificate))) {
        return OnUnexpectedMessage("ClientKeyExchange");
      }
      clientMessagesSeen |= kSeenClientKeyExchange;
      break;
    case 15:
      if (handshakeState != kStateExpectCertificateVerify ||
          (!tls13 && !(seen & kSeenClientKeyExchange)) || (seen & kSeenCertificateVerify)) {
        return OnUnexpectedMessage("CertificateVerify");
      }
      clientMessagesSeen |= kSeenCertificateVerify;
      break;
    case 20:
      if (tls13) {
        if (handshakeState != kStateExpectFinished ||
            (peerSentCertificate && !(seen & kSeenCertificateVerify))) {
          return OnUnexpectedMessage("Finished");
        }
        break;
      }
      if (handshakeState != kStateExpectFinished ||
          (!resumed && !(seen & kSeenClientKeyExchange)) ||
          (peerSentCertificate && !(seen & kSeenCertificateVerify))) {
        return OnUnexpectedMessage("Finished");
      }
      break;
    default:
      break;
  }
  return 0;
}

int TLSEngine::OnClientCertificate(const uint8_t* body, int32_t length) {
  clientMessagesSeen |= kSeenCertificate;
  if (tls13) return OnCertificateTLS13(body, length);
  ReportStatus("Certificate message received");
  std::vector<ByteString> received;
  if (ReadCertificateList(body, length, readWholeChain != 0, received) != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Certificate");
  }
  if (received.empty()) {
    if (requireClientCertificate) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSProtocol,
                  "Client did not send any certificates and SSLAuthenticateClients is true");
    }
    handshakeState = kStateExpectFinished;
    return 0;
  }
  if (int rc = pending.peerCertificate.AssignString(received.front())) return rc;
  if (!VerifyPeerCertificateChain(received)) return kResultCertificateRefused;
  peerSentCertificate = 1;
  handshakeState = kStateExpectCertificateVerify;
  return 0;
}

int TLSEngine::OnCertificateVerify(const uint8_t* body, int32_t length) {
  if (tls13) return OnCertificateVerifyTLS13(body, length);
  ReportStatus("CertificateVerify message received");
  X509Certificate certificate;
  if (DecodeCertificateBytes(pending.peerCertificate, certificate) != 0) {
    return OnUnexpectedMessage("CertificateVerify");
  }
  const KeyHolder& key = certificate.tbs.keyInfo.key;
  const bool rsaKey = key.keyType == kKeyRSA;
  WireReader in(body, length);
  // Below TLS 1.2 only RSA, DSA and ECDSA keys sign a CertificateVerify (as our own client
  // keeps to); an EdDSA signature there is refused, however good.
  const char* hash = key.keyType == kKeyEdDSA ? nullptr : rsaKey ? "MD5SHA1" : "SHA1";
  bool pss = false;
  int32_t scheme = 0;
  ByteString signature;
  // A message that does not hold exactly a pair and a signature vector is malformed, whatever
  // its signature would say.
  if (pending.version >= kVersionTLS12) scheme = static_cast<int32_t>(in.ReadUInt(2));
  if (!in.ReadVector(2, signature) || in.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed CertificateVerify");
  }
  if (pending.version >= kVersionTLS12) {
    // Only a pair the CertificateRequest listed may sign (RFC 5246 7.4.8): never MD5 or SHA-1.
    bool listed = false;
    for (uint16_t s : kCertificateRequestSchemes12) listed |= s == scheme;
    if (!listed) {
      return RefuseRecord(
          kAlertIllegalParameter, kResultTLSProtocol,
          "The CertificateVerify uses a signature algorithm that was not requested");
    }
    const char* named = SignatureSchemeHashName(scheme);
    if (!named || !*named) named = TLS12HashName(scheme >> 8);
    pss = (scheme >= 0x0804 && scheme <= 0x0806) || (scheme >= 0x0809 && scheme <= 0x080B);
    // The signature kind must fit the certificate's key.
    const int32_t signature = scheme & 0xFF;
    const int32_t eddsaScheme = EdDSASignatureScheme(key.edParts.curveId);
    const bool fits = pss                        ? rsaKey
                      : key.keyType == kKeyEdDSA ? scheme == eddsaScheme
                      : rsaKey                   ? signature == 1
                      : key.keyType == kKeyDSA   ? signature == 2
                                                 : signature == 3;
    // EdDSA signs the transcript itself, under a scheme without a hash name.
    hash = fits && named && (*named || key.keyType == kKeyEdDSA) ? named : nullptr;
  }
  int verdict = -1;
  if (hash) {
    const int32_t salt = pss ? (hash[3] == '2' ? 32 : hash[3] == '3' ? 48 : 64) : 0;
    verdict = VerifyWithKeyEngine(key, hash, transcript.Bytes(), transcript.Length(),
                                  signature.Bytes(), signature.Length(), pss, salt);
  }
  if (verdict != 0) {
    ReportStatus("Could not validate client certificate verify message");
    SendFatalAlert(kAlertDecryptError, nullptr);
    return Fail(kResultTLSProtocol, "Could not verify certificate verify signature");
  }
  remoteSignatureScheme.AssignCStr(pending.version >= kVersionTLS12 &&
                                           SignatureSchemeName(scheme)[0]
                                       ? SignatureSchemeName(scheme)
                                       : hash);
  handshakeState = kStateExpectFinished;
  ExpectChangeCipherSpec();
  return 0;
}

int TLSEngine::FinishServerHandshake() {
  int rc = 0;
  if (tls13) {
    // The read side moves to the client's application key (the write side did after the
    // server's Finished).
    rc = InstallApplicationKey(false);
    // The negotiated group stays with the connection (the handshake's end names it).
    if (!rc) rc = current.keyExchange.Copy(pending.keyExchange);
    if (!rc) rc = DeriveResumptionSecret();
  } else if (!resumed) {
    BeginFlight();
    rc = SendChangeCipherSpec();
    if (!rc) rc = SendFinished(current);
    const int flushed = EndFlight();
    if (!rc) rc = flushed;
    if (!rc) rc = CacheServerSession(current);
  }
  if (!rc) rc = HandshakeComplete();
  // A TLS 1.3 client may come back with a ticket; a resumed one gets a new one too.
  if (!rc && tls13) rc = SendNewSessionTicket();
  return rc;
}

int TLSEngine::CacheServerSession(const ConnectionState& state) {
  TLSSession entry;
  int rc = entry.sessionId.AssignString(state.sessionId);
  if (!rc) rc = entry.masterSecret.AssignString(state.masterSecret);
  if (!rc) rc = entry.serverName.AssignString(clientServerName);
  entry.version = state.version;
  entry.cipherSuite = state.writeContext.suite.id;
  entry.extendedMasterSecret = extendedMasterSecret;
  return rc ? rc : AddToServerSessionCache(entry);
}

}  // namespace tavrel

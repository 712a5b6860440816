// The TLS 1.3 client after its ServerHello: the expected-message rule of each state, the
// EncryptedExtensions, the server's CertificateRequest, the Finished messages with the
// client's own flight and the switch to the application keys, and post-handshake tickets.
#include <cstdio>

#include "tls/handshake/certificate_message.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Drives the client from the ServerHello to the established connection by matching each message
// type against handshakeState before any handler sees it. The handlers advance the state, and the
// server's Finished triggers the client's own flight, the move to the application keys and the end
// of the handshake. The transcript is shared by all these steps, so the point at which a message
// is added to it decides what signatures, Finished values and secrets cover. Tickets are accepted
// only after that and fill the session for a later resumption.
constexpr uint8_t kAlertMissingExtension = 109;
constexpr int32_t kStateCertificateExpected = 3;
constexpr int32_t kStateCertificateVerify = 4;
constexpr int32_t kStateFinished = 8;
constexpr int32_t kStateDone = 10;
constexpr int32_t kStateEncryptedExtensions = 30;
constexpr int32_t kStateCertificateOrRequest = 31;

const char* MessageName(uint8_t type) {
  switch (type) {
    case 2:
      return "ServerHello";
    case 4:
      return "NewSessionTicket";
    case 8:
      return "EncryptedExtensions";
    case 11:
      return "Certificate";
    case 13:
      return "CertificateRequest";
    case 15:
      return "CertificateVerify";
    case 20:
      return "Finished";
    default:
      return nullptr;
  }
}

}  // namespace

// The message must hold at least its 4-byte header, which is read here without a length check: one
// type byte and a 3-byte length. The body passed on starts after it.
int TLSEngine::ProcessClientHandshakeTLS13(const uint8_t* message, int32_t length) {
  const uint8_t type = message[0];
  const uint8_t* body = message + 4;
  const int32_t bodyLength = length - 4;
  const int32_t state = handshakeState;
  // Each state takes only the messages that may come next (RFC 8446 4.4.1 and 2).
  const bool expected =
      (type == 2 && state == 0) || (type == 8 && state == kStateEncryptedExtensions) ||
      (type == 13 && state == kStateCertificateOrRequest) ||
      (type == 11 && (state == kStateCertificateOrRequest || state == kStateCertificateExpected)) ||
      (type == 15 && state == kStateCertificateVerify) || (type == 20 && state == kStateFinished) ||
      (type == 4 && state == kStateDone);
  // A Finished (20) in state 4 is refused, for example, so a server cannot leave out its
  // CertificateVerify once its Certificate has been taken. A type without a name here, such as 24,
  // is reported as "Handshake (24)".
  if (!expected) {
    char name[48];
    const char* known = MessageName(type);
    if (!known) std::snprintf(name, sizeof name, "Handshake (%d)", type);
    return OnUnexpectedMessage(known ? known : name);
  }
  // CertificateVerify and Finished are checked against the transcript that ends just before them,
  // so they are added only after their check succeeds. A NewSessionTicket comes after the
  // handshake and is not added at all.
  if (type != 4 && type != 15 && type != 20) {
    if (int rc = AddToTranscript(message, length)) return rc;
  }
  switch (type) {
    case 2:
      return OnServerHelloTLS13(body, bodyLength);
    case 8: {
      ReportStatus("EncryptedExtensions message received");
      if (int rc = OnEncryptedExtensions(body, bodyLength)) return rc;
      // With an accepted PSK the server sends neither CertificateRequest nor Certificate, so its
      // Finished comes next.
      handshakeState = pskAccepted ? kStateFinished : kStateCertificateOrRequest;
      return 0;
    }
    case 13:
      return OnCertificateRequestTLS13(body, bodyLength);
    case 11:
      return OnCertificateTLS13(body, bodyLength);
    case 15: {
      int rc = OnCertificateVerifyTLS13(body, bodyLength);
      return rc ? rc : AddToTranscript(message, length);
    }
    case 20: {
      int rc = OnFinished(body, bodyLength);
      if (!rc) rc = AddToTranscript(message, length);
      return rc ? rc : FinishClientHandshakeTLS13();
    }
    default: {
      int32_t consumed = 0;
      return OnNewSessionTicket(message, length, consumed, true);
    }
  }
}

int TLSEngine::FinishClientHandshakeTLS13() {
  // The traffic secrets cover the transcript up to the server's Finished, so they must be derived
  // before the client's own messages extend it.
  int rc = DeriveTrafficSecrets();
  if (rc) return rc;
  BeginFlight();
  if (certificateRequested) {
    rc = SendCertificateTLS13();
    // A client asked for a certificate it does not have still answers with a Certificate message,
    // but has no key to sign a CertificateVerify with.
    if (!rc && !pending.localCertificate.IsEmpty()) rc = SendCertificateVerifyTLS13();
  }
  if (!rc) rc = SendFinished(current);
  // The flight is closed even when a step above failed, and the earlier error takes precedence
  // over the one from flushing.
  const int flushed = EndFlight();
  if (!rc) rc = flushed;
  // The application keys come in only after the flight is out, because the client's Certificate,
  // CertificateVerify and Finished go under the handshake keys.
  if (!rc) rc = InstallApplicationKeys(pending);
  if (!rc) rc = current.Copy(pending, true);
  // The negotiated group stays with the connection (the handshake's end names it).
  if (!rc) rc = current.keyExchange.Copy(pending.keyExchange);
  // The resumption secret also covers the client's Finished, so it cannot be derived any earlier.
  if (!rc) rc = DeriveResumptionSecret();
  if (rc) return rc;
  resumed = pskAccepted;
  return HandshakeComplete();
}

int TLSEngine::OnCertificateRequestTLS13(const uint8_t* body, int32_t length) {
  ReportStatus("CertificateRequest message received");
  CertificateRequestMessage request;
  // This reader only proves that the context and the extension block fill the body exactly; the
  // values used below come from request.
  WireReader check(body, length);
  ByteString context, block;
  if (!check.ReadVector(1, context) || !check.ReadVector(2, block) || check.Remaining() != 0 ||
      request.Read(body, length) != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed CertificateRequest");
  }
  // Kept because the client's Certificate has to echo this context.
  if (int rc = certificateRequestContext.AssignString(request.context)) return rc;
  std::vector<uint16_t> usable;
  if (int rc =
          UsableSignatureSchemes(pending.localCertificate, signatureSchemes13.CStr(), usable)) {
    return rc;
  }
  if (usable.empty()) {
    TextString text;
    text.AssignCStr("Invalid signature schemes: ");
    text.AppendString(signatureSchemes13);
    SendFatalAlert(kAlertHandshakeFailure, text.CStr());
    return -1;
  }
  int32_t fromAlgorithms = 0, fromCertificates = 0;
  bool sawAlgorithms = false;
  for (int32_t i = 0; i < request.extensions.Count(); ++i) {
    const TLSExtension& ext = request.extensions.At(i);
    if (ext.type != kExtSignatureAlgorithms && ext.type != kExtSignatureAlgorithmsCert) {
      char line[96];
      std::snprintf(line, sizeof line,
                    "Unknown extension \"%d\" in the CertificateRequest, ignore it.", ext.type);
      ReportStatus(line);
      // An unknown extension is only reported; it does not fail the handshake.
      continue;
    }
    std::vector<uint16_t> theirs;
    if (ReadUInt16List(ext, theirs)) {
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed CertificateRequest");
    }
    int32_t chosen = 0;
    for (uint16_t code : theirs) {
      for (uint16_t ours : usable) {
        // The server's order decides, not the client's: with theirs 0x0804, 0x0403 and usable
        // 0x0403, 0x0804, the choice is 0x0804. Once chosen is set, later matches leave it alone.
        if (!chosen && code == ours) chosen = code;
      }
    }
    if (!chosen) {
      SendFatalAlert(kAlertMissingExtension, nullptr);
      return -1;
    }
    char line[128];
    if (ext.type == kExtSignatureAlgorithmsCert) {
      fromCertificates = chosen;
      std::snprintf(line, sizeof line, "Selected Tls13_OurSignatureScheme(EXT_SIG_ALG_CERT): %s",
                    SignatureSchemeName(chosen));
    } else {
      sawAlgorithms = true;
      fromAlgorithms = chosen;
      std::snprintf(line, sizeof line, "Selected Tls13_OurSignatureScheme(EXT_SIG_ALG): %s",
                    SignatureSchemeName(chosen));
    }
    ReportStatus(line);
  }
  // signature_algorithms is required in a CertificateRequest (RFC 8446 4.3.2).
  if (!sawAlgorithms) {
    return RefuseRecord(kAlertMissingExtension, kResultTLSProtocol,
                        "CertificateRequest without signature_algorithms");
  }
  pending.ownSignatureScheme = fromCertificates ? fromCertificates : fromAlgorithms;
  // State 3 takes only a Certificate, so a second CertificateRequest is refused as unexpected.
  handshakeState = kStateCertificateExpected;
  certificateRequested = 1;
  return 0;
}

// Takes the whole message with its 4-byte header. consumed stays 0 unless the ticket is accepted,
// and is then the full length.
int TLSEngine::OnNewSessionTicket(const uint8_t* message, int32_t length, int32_t& consumed,
                                  bool tls13Form) {
  consumed = 0;
  if (!tls13Form) {
    const int rc = OnNewSessionTicket12(message, length);
    if (!rc) consumed = length;
    return rc;
  }
  NewSessionTicketMessage ticket;
  ticket.present = true;
  WireReader check(message + 4, length - 4);
  ByteString nonce, identity, block;
  // The 8 bytes are the 4-byte lifetime and the 4-byte age_add. The walk checks that nonce, ticket
  // and extensions fill the message exactly, while ticket.Read supplies the values.
  check.Skip(8);
  if (!check.ReadVector(1, nonce) || !check.ReadVector(2, identity) ||
      !check.ReadVector(2, block) || check.Remaining() != 0 ||
      ticket.Read(message + 4, length - 4) != 0 || ticket.ticket.IsEmpty()) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed NewSessionTicket");
  }
  ReportStatus("NewSessionTicket message received");
  consumed = length;
  // The last ticket replaces what the session held.
  int rc = session.sessionId.AssignString(current.sessionId);
  // The secret and the nonce are stored side by side because in TLS 1.3 the PSK of a ticket is
  // derived from both; two tickets of one connection differ through their nonces.
  if (!rc) rc = session.resumptionSecret.AssignString(secrets13.resumptionMasterSecret);
  if (!rc) rc = session.ticket.AssignString(ticket.ticket);
  if (!rc) rc = session.ticketNonce.AssignString(ticket.nonce);
  if (!rc) rc = session.serverName.AssignString(serverName);
  if (rc) return rc;
  // The session now resumes by the TLS 1.3 secret, so a master secret from an earlier session must
  // not stay beside it.
  session.masterSecret.Clear();
  session.ticketLifetime = ticket.lifetime;
  session.ticketAgeAdd = ticket.ageAdd;
  session.cipherSuite = current.readContext.suite.id;
  session.version = kVersionTLS13;
  // The creation time is the starting point for the ticket's age, against which its lifetime is
  // measured.
  session.SetCreatedTime(Environment());
  return 0;
}

// KeyUpdate has its own entry because ProcessClientHandshakeTLS13 accepts no such type. Before
// state 10 the application keys it would renew are not yet settled, so it is refused.
int TLSEngine::OnKeyUpdateMessage(const uint8_t* body, int32_t length) {
  // Only on an established connection.
  if (handshakeState != kStateDone) return OnUnexpectedMessage("KeyUpdate");
  ReportStatus("KeyUpdate message received");
  return OnKeyUpdate(body, length);
}

}  // namespace tavrel

// The dispatcher of received handshake messages and the TLS 1.0-1.2 client's steps after the
// key exchange: the server's Certificate, CertificateRequest and ServerHelloDone, the client's
// flight, NewSessionTicket, the Finished messages, the negotiated parameters and renegotiation.
#include <cstdio>

#include "pubkey/constant_time.h"
#include "tls/handshake/certificate_message.h"
#include "tls/key_derivation.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Frames and routes received handshake messages: the length and the sender's role are checked, the
// message joins the transcript, and its body goes to the handler for its type. The client handlers
// for TLS 1.0-1.2 test handshakeState and the bits of serverMessagesSeen, so a message out of turn
// ends in OnUnexpectedMessage. OnServerHelloDone answers with the client's whole flight, computed
// from pending, and moves on to waiting for the server's Finished. That message is verified
// against current and leads to HandshakeComplete. Sender and receiver must hash the same messages,
// so the moment at which a message enters the transcript matters throughout.
constexpr int32_t kSeenCertificate = 1;
constexpr int32_t kSeenServerKeyExchange = 2;
constexpr int32_t kSeenCertificateRequest = 4;
// These two are values of handshakeState, compared as a whole; the three above are bits that add
// up in serverMessagesSeen, so 3 there means a certificate and a key exchange.
constexpr int32_t kStateExpectFinished = 8;
constexpr int32_t kStateDone = 10;
constexpr uint8_t kAlertNoRenegotiation = 100;
constexpr int kResultCertificateRefused = 280;

// For these kinds the server has to send its key exchange parameters in a message of their own, so
// CertificateRequest and ServerHelloDone are refused until it has been seen. For other kinds those
// two handlers don't ask for it.
bool NeedsServerKeyExchange(int32_t kind) {
  return kind == kKexDHEDSS || kind == kKexDHERSA || kind == kKexDHAnon ||
         kind == kKexDHAnonExport || kind == kKexDHEDSSExport || kind == kKexDHERSAExport ||
         kind == kKexECDHEECDSA || kind == kKexECDHERSA || kind == kKexECDHAnon;
}

// An anonymous suite has no server certificate: Certificate and CertificateRequest are then
// unexpected, and ServerHelloDone is accepted without the certificate bit.
bool IsAnonymous(int32_t kind) {
  return kind == kKexDHAnon || kind == kKexDHAnonExport || kind == kKexECDHAnon;
}

}  // namespace

// Expects exactly one whole message, with its four-byte header; role is nonzero on a client.
// Returns 0 or the code of the failure.
int TLSEngine::ProcessHandshakeMessage(const uint8_t* message, int32_t length) {
  if (length < 4) return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Handshake");
  const uint8_t type = message[0];
  // The length is 24 bits, high byte first: a header of 0B 00 01 02 is type 11 with a body of 258
  // bytes, so the length passed in has to be 262.
  const int32_t bodyLength = message[1] << 16 | message[2] << 8 | message[3];
  if (bodyLength != length - 4) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Handshake");
  }
  const uint8_t* body = message + 4;
  // KeyUpdate is taken ahead of the role split because both ends can receive it. Once TLS 1.3 is
  // in force a client's other messages leave here too, so the client cases below run only while
  // tls13 is still zero.
  if (tls13 && type == 24) return OnKeyUpdateMessage(body, bodyLength);
  if (tls13 && role) return ProcessClientHandshakeTLS13(message, length);
  // Messages a client receives; others are not expected in this role.
  const bool clientMessage = type == 0 || type == 2 || type == 4 || type == 11 || type == 12 ||
                             type == 13 || type == 14 || type == 20;
  // Messages a server receives; EndOfEarlyData and KeyUpdate only under TLS 1.3.
  const bool serverMessage = type == 1 || type == 11 || type == 15 || type == 16 || type == 20 ||
                             ((type == 24 || type == 5) && tls13);
  if (role ? !clientMessage : !serverMessage) {
    char name[48];
    std::snprintf(name, sizeof name, "Handshake (%d)", type);
    return OnUnexpectedMessage(name);
  }
  if (!role) {
    // The order is checked before anything is stored, so a client message out of turn changes
    // neither the transcript nor the kept ClientHello.
    if (int rc = CheckClientMessageOrder(type)) return rc;
    if (type == 1) {
      ReportStatus("ClientHello message received");
      // After a HelloRetryRequest the transcript goes on from the first ClientHello's hash.
      if (!(tls13 && helloRetrySent)) transcript.Clear();
      if (int rc = clientHelloMessage.Assign(message, length)) return rc;
    }
  }
  if (!role && type == 24) {
    // A TLS 1.3 KeyUpdate: only on an established connection.
    if (handshakeState != kStateDone) return OnUnexpectedMessage("KeyUpdate");
    return OnKeyUpdate(body, bodyLength);
  }
  // These four must not enter the transcript yet. HelloRequest is never part of the handshake
  // hash, OnNewSessionTicket12 adds its message after parsing it, and CertificateVerify and
  // Finished each prove the messages before them, so they are added only once they have been
  // checked. Adding one early would make a correct peer fail.
  if (type != 0 && type != 4 && type != 15 && type != 20) {
    if (int rc = AddToTranscript(message, length)) return rc;
  }
  switch (type) {
    case 0:
      if (bodyLength) return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "HelloRequest");
      return OnHelloRequest();
    case 5:
      return OnEndOfEarlyData(body, bodyLength);
    case 1:
      return IsVersionEnabled(kVersionTLS13) ? OnClientHelloTLS13(body, bodyLength)
                                             : OnClientHello(body, bodyLength);
    case 2:
      return IsTLS13Enabled() ? OnServerHelloTLS13(body, bodyLength)
                              : OnServerHello(body, bodyLength);
    case 4:
      return OnNewSessionTicket12(message, length);
    case 11:
      return role ? OnCertificate(body, bodyLength) : OnClientCertificate(body, bodyLength);
    case 12:
      return OnServerKeyExchange(body, bodyLength);
    case 13:
      return OnCertificateRequest(body, bodyLength);
    case 14:
      return OnServerHelloDone(body, bodyLength);
    case 15: {
      int rc = OnCertificateVerify(body, bodyLength);
      return rc ? rc : AddToTranscript(message, length);
    }
    case 16: {
      int rc = OnClientKeyExchange(body, bodyLength);
      // The keys are derived into pending; they belong to the state that a ChangeCipherSpec brings
      // into use.
      if (!rc) rc = DeriveKeyBlock(pending);
      // Without a client certificate to prove, the ChangeCipherSpec comes next.
      if (!rc && !peerSentCertificate) ExpectChangeCipherSpec();
      return rc;
    }
    case 20: {
      int rc = OnFinished(body, bodyLength);
      // The peer's Finished is added before any answer goes out, since on a resumed session the
      // client's own Finished has to cover it.
      if (!rc) rc = AddToTranscript(message, length);
      if (rc) return rc;
      if (!role) return FinishServerHandshake();
      // In a resumed handshake the server finishes first, so the client's ChangeCipherSpec and
      // Finished are still owed. In a full one they went out in OnServerHelloDone.
      if (resumed) {
        BeginFlight();
        rc = SendChangeCipherSpec();
        if (!rc) rc = SendFinished(current);
        // The flight is closed even when a step in it failed, so that each BeginFlight has its
        // EndFlight; the earlier error is the one returned.
        const int flushed = EndFlight();
        if (!rc) rc = flushed;
        if (rc) return rc;
      }
      return HandshakeComplete();
    }
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "Unexpected Handshake message: %d", type);
      ReportStatus(text);
      return 0;
    }
  }
}

int TLSEngine::OnCertificate(const uint8_t* body, int32_t length) {
  ReportStatus("Certificate message received");
  const int32_t kind = pending.readContext.suite.keyExchange;
  // Certificate has to be the first of the tracked server messages. As its bit is set below, a
  // second one fails the test for zero.
  if (!role || handshakeState != 1 || serverMessagesSeen != 0 || IsAnonymous(kind)) {
    return OnUnexpectedMessage("Certificate");
  }
  serverMessagesSeen |= kSeenCertificate;
  std::vector<ByteString> received;
  if (ReadCertificateList(body, length, readWholeChain != 0, received) != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Certificate");
  }
  if (received.empty()) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultCertificateRefused, "The server sent no certificate");
  }
  // The first entry of the list is the server's own certificate; the rest only help to build its
  // chain.
  if (int rc = pending.peerCertificate.AssignString(received.front())) return rc;
  // The verifier answers nonzero to go on and 0 to refuse, the reverse of the rc methods, hence
  // the turned test.
  return VerifyPeerCertificateChain(received) ? 0 : kResultCertificateRefused;
}

int TLSEngine::OnCertificateRequest(const uint8_t* body, int32_t length) {
  ReportStatus("CertificateRequest message received");
  const int32_t kind = pending.readContext.suite.keyExchange;
  // Accepted once, after Certificate and, where the suite needs one, after ServerKeyExchange.
  if (handshakeState != 1 || (serverMessagesSeen & kSeenCertificateRequest) ||
      IsAnonymous(kind) || !(serverMessagesSeen & kSeenCertificate) ||
      (NeedsServerKeyExchange(kind) && !(serverMessagesSeen & kSeenServerKeyExchange))) {
    return OnUnexpectedMessage("CertificateRequest");
  }
  serverMessagesSeen |= kSeenCertificateRequest;
  WireReader in(body, length);
  ByteString types, schemes, block;
  requestedSchemes.clear();
  // The signature schemes are present only from TLS 1.2 on. The certificate types and the
  // authority names are read to check the framing and are not used further. A scheme takes two
  // bytes, so an odd length is malformed.
  if (!in.ReadVector(1, types) ||
      (pending.version >= kVersionTLS12 && !in.ReadVector(2, schemes)) || !in.ReadVector(2, block) ||
      in.Remaining() != 0 || (schemes.Length() & 1)) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "CertificateRequest");
  }
  for (int32_t i = 0; i + 1 < schemes.Length(); i += 2) {
    // Bytes 04 03 08 04 give the schemes 0x0403 and 0x0804, in the server's order.
    requestedSchemes.push_back(static_cast<uint16_t>(schemes.Bytes()[i] << 8 | schemes.Bytes()[i + 1]));
  }
  // Set only after the whole message has parsed; OnServerHelloDone reads it to decide on
  // Certificate and CertificateVerify.
  certificateRequested = 1;
  return 0;
}

int TLSEngine::OnServerHelloDone(const uint8_t* body, int32_t length) {
  (void)body;
  ReportStatus("ServerHelloDone message received");
  const int32_t kind = pending.readContext.suite.keyExchange;
  if (handshakeState != 1 || (!IsAnonymous(kind) && !(serverMessagesSeen & kSeenCertificate)) ||
      (NeedsServerKeyExchange(kind) && !(serverMessagesSeen & kSeenServerKeyExchange))) {
    return OnUnexpectedMessage("ServerHelloDone");
  }
  if (length != 0) return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerHelloDone");
  // From here on the handlers that require state 1 refuse further messages of the server's first
  // flight.
  handshakeState = kStateExpectFinished;
  BeginFlight();
  int rc = certificateRequested ? SendCertificate() : 0;
  // The order is fixed by the protocol: CertificateVerify signs the messages up to and including
  // ClientKeyExchange, and Finished comes after ChangeCipherSpec because it is the first message
  // under the new keys.
  if (!rc) rc = SendClientKeyExchange();
  if (!rc && certificateRequested) rc = SendCertificateVerify();
  if (!rc) rc = SendChangeCipherSpec();
  if (!rc) rc = SendFinished(pending);
  const int flushed = EndFlight();
  if (!rc) rc = flushed;
  if (!rc) ExpectChangeCipherSpec();
  return rc;
}

int TLSEngine::SendCertificate() {
  ByteString message;
  int rc = BeginHandshakeMessage(11, message);
  if (pending.localCertificate.IsEmpty()) {
    if (role && certificateRequested) ReportStatus("Client certificate is not specified.");
    // A client without a certificate still answers the request, with a list of length zero.
    if (!rc) rc = AppendUInt(message, 0, 3);
  } else {
    // The 3 is the length prefix of the own certificate; ownIntermediates already holds a prefix
    // for each entry. A certificate of 1000 bytes and one intermediate of 900 give 1000 + 3 + 903
    // = 1906.
    const int32_t listLength = pending.localCertificate.Length() + 3 + ownIntermediates.Length();
    if (!rc) rc = AppendUInt(message, static_cast<uint32_t>(listLength), 3);
    if (!rc) {
      rc = AppendVector(message, pending.localCertificate.Bytes(),
                        pending.localCertificate.Length(), 3);
    }
    if (!rc) rc = message.AppendString(ownIntermediates);
  }
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc && !pending.localCertificate.IsEmpty()) ReportStatus("Certificate sent to peer");
  return rc;
}

int TLSEngine::SendFinished(ConnectionState& state) {
  const bool client = role != 0;
  const char* label = client ? "client finished" : "server finished";
  ByteString verify;
  int rc = ComputeVerifyData(state, label, true, transcript, verify);
  ByteString message;
  if (!rc) rc = BeginHandshakeMessage(20, message);
  if (!rc) rc = message.AppendString(verify);
  // The value is filed under the side that sent it: a client fills clientVerifyData here and
  // serverVerifyData in OnFinished, a server the other way round.
  if (!rc) rc = (client ? clientVerifyData : serverVerifyData).AssignString(verify);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("Finished message sent");
  return rc;
}

int TLSEngine::OnNewSessionTicket12(const uint8_t* message, int32_t length) {
  // Due between the client's Finished and the server's ChangeCipherSpec, when offered.
  if (!role || handshakeState != kStateExpectFinished || !offeredExtensions.Has(35) ||
      !changeCipherSpecDue) {
    return OnUnexpectedMessage("NewSessionTicket");
  }
  WireReader in(message + 4, length - 4);
  // The ticket's lifetime hint is read past and not kept.
  in.ReadUInt(4);
  ByteString ticket;
  if (!in.ReadVector(2, ticket) || in.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "NewSessionTicket");
  }
  // The server's Finished covers this message, so leaving it out would make the comparison in
  // OnFinished fail.
  if (int rc = AddToTranscript(message, length)) return rc;
  ReportStatus("NewSessionTicket message received");
  return session.ticket.AssignString(ticket);
}

int TLSEngine::OnFinished(const uint8_t* body, int32_t length) {
  // A Finished counts only after the peer's ChangeCipherSpec and with read protection active;
  // otherwise one sent without the new keys could pass.
  if (handshakeState != kStateExpectFinished || changeCipherSpecDue ||
      !current.readContext.active) {
    return OnUnexpectedMessage("Finished");
  }
  const char* label = role ? "server finished" : "client finished";
  ByteString expected;
  if (int rc = ComputeVerifyData(current, label, false, transcript, expected)) return rc;
  // A body of another length is malformed; one of the right length that differs proves the
  // peer has other keys or another transcript.
  if (length != expected.Length() || !ct::EqualBytes(body, expected.Bytes(), length)) {
    SendFatalAlert(length != expected.Length() ? kAlertDecodeError : kAlertDecryptError, nullptr);
    return Fail(kResultTLSRecord, "Could not verify the Finished message received");
  }
  if (int rc = (role ? serverVerifyData : clientVerifyData).AssignString(expected)) return rc;
  ReportStatus("Finished message received and verified successfully");
  return 0;
}

int TLSEngine::StoreNegotiatedParameters() {
  const CipherSuiteInfo& suite = current.readContext.suite;
  const char* version = current.version == kVersionSSL30   ? "SSL3"
                        : current.version == kVersionTLS10 ? "TLS1"
                        : current.version == kVersionTLS11 ? "TLS1.1"
                        : current.version == kVersionTLS12 ? "TLS1.2"
                                                           : "TLS1.3";
  int rc = negotiated.version.AssignCStr(version);
  if (!rc) rc = negotiated.cipher.AssignString(suite.cipherName);
  if (!rc) rc = negotiated.cipherSuite.AssignString(suite.name);
  // Key sizes are reported in bits: a key of 16 bytes becomes 128.
  negotiated.keySize = suite.KeyLength() * 8;
  negotiated.keyExchangeSize = GetKeyExchangeSize();
  return rc;
}

int TLSEngine::HandshakeComplete() {
  const CipherSuiteInfo& suite = current.readContext.suite;
  TextString& text = negotiatedText;
  char number[32];
  text.AssignCStr("Negotiated SSL parameters:");
  // Has to run before the text is put together, which reads the version and the key exchange size
  // it stores.
  if (int rc = StoreNegotiatedParameters()) return rc;
  text.AppendCStr(" Protocol: ");
  text.AppendString(negotiated.version);
  text.AppendCStr(" Cipher: ");
  text.AppendString(suite.cipherName);
  text.AppendCStr(" Cipher strength: ");
  text.AppendInt(suite.KeyLength() * 8);
  // An AEAD suite has no separate MAC, so the hash part is left out for it.
  if (!suite.IsAEAD()) {
    text.AppendCStr(" Hash: ");
    switch (suite.macAlgorithm) {
      case kHMACMD5: text.AppendCStr("MD5"); break;
      case kHMACSHA256: text.AppendCStr("SHA256"); break;
      case kHMACSHA384: text.AppendCStr("SHA384"); break;
      default: text.AppendCStr("SHA1"); break;
    }
    // The MAC length is in bytes and printed in hex: 20 becomes 0x14.
    std::snprintf(number, sizeof number, "0x%x", suite.MACLength());
    text.AppendCStr(" Hash Strength: ");
    text.AppendCStr(number);
  }
  // Indexed by the key exchange kind, so the entries must keep the order of the kKex values. The
  // range test at the lookup catches a kind outside the table, not one out of place.
  static constexpr const char* kKindNames[] = {"",
                                               "RSA",
                                               "RSA",
                                               "DH",
                                               "DH",
                                               "DH Ephemeral",
                                               "DH Ephemeral",
                                               "DH Ephemeral",
                                               "DH Ephemeral",
                                               "DH Anonymous",
                                               "DH Anonymous",
                                               "ECDH Ephemeral ECDSA",
                                               "ECDH Ephemeral RSA",
                                               "ECDH",
                                               "ECDH",
                                               "ECDH Anonymous"};
  const int32_t kind = suite.keyExchange;
  text.AppendCStr(" Key exchange: ");
  // TLS 1.3 suites do not name a key exchange, so the name of the negotiated group stands in.
  if (tls13) {
    TextString group;
    NamedGroupName(current.keyExchange.groupId, group);
    if (int rc = negotiated.keyExchange.AssignString(group)) return rc;
  } else if (int rc = negotiated.keyExchange.AssignCStr(
                 kind >= 0 && kind <= kKexECDHAnon ? kKindNames[kind] : "")) {
    return rc;
  }
  text.AppendString(negotiated.keyExchange);
  text.AppendCStr(" Key exchange strength: ");
  text.AppendInt(negotiated.keyExchangeSize);
  text.AppendCStr(" Local Signature scheme: ");
  text.AppendCStr(localSignatureScheme.IsEmpty() ? "None" : localSignatureScheme.CStr());
  text.AppendCStr(" Remote Signature scheme: ");
  text.AppendCStr(remoteSignatureScheme.IsEmpty() ? "None" : remoteSignatureScheme.CStr());
  ReportStatus(text.CStr());
  if (role) session.extendedMasterSecret = extendedMasterSecret;
  // Cleared so that a renegotiation starts its hash with the new ClientHello.
  transcript.Clear();
  handshakeState = kStateDone;
  // After a renegotiation a server stops here, while a client goes on to OnHandshakeComplete
  // again.
  if (renegotiating && !role) {
    renegotiating = 0;
    ReportStatus("Rehandshake done");
    return 0;
  }
  renegotiating = 0;
  return OnHandshakeComplete(0);
}

int TLSEngine::OnHelloRequest() {
  ReportStatus("HelloRequest message received; server wants to renegotiate connection");
  // A request that arrives during a handshake is ignored, as the protocol allows.
  if (!role || handshakeState != kStateDone) return 0;
  // Only a peer that confirmed renegotiation_info may renegotiate (RFC 5746).
  if (!allowRenegotiation || !peerSecureRenegotiation) {
    ReportStatus("Renegotiate is disabled. Send NO_RENEGOTIATION alert message.");
    // The alert is only a warning, so the refusal leaves the connection in use.
    return SendAlert(kAlertWarning, kAlertNoRenegotiation);
  }
  renegotiating = 1;
  return SendClientHelloTLS();
}

}  // namespace tavrel

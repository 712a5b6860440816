// The client's hello and the server's answer for TLS 1.0-1.2: the offered suites, the pending
// state of a new handshake, the ClientHello, and the ServerHello checked against the offer.
#include <cstdio>
#include <cstring>

#include "tls/cipher_suite_lists.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Opens the TLS 1.0-1.2 handshake from the client and settles its parameters when the ServerHello
// arrives. SendClientHelloTLS clears the last handshake's leftovers, has PreparePendingState set
// up pending and perhaps a session to resume, then sends the offer. OnServerHello holds the answer
// against what was kept: offeredSuites, pending.clientVersion and pending.sessionId. A non-empty
// pending.masterSecret means that a session was offered. The handshake then goes on with the
// server's messages (state 1) or, when resumed, straight to the change of cipher (state 8).
constexpr int32_t kMaxOfferedSuites = 256;

bool IsExportKind(int32_t kind) {
  return kind == kKexRSAExport || kind == kKexDHEDSSExport || kind == kKexDHERSAExport ||
         kind == kKexDHAnonExport;
}

}  // namespace

// Shared refusal for a message out of order. It returns the result of Fail, so a handler can
// return this call directly.
int TLSEngine::OnUnexpectedMessage(const char* name) {
  SendFatalAlert(kAlertUnexpectedMessage, nullptr);
  TextString line;
  line.AssignCStr("Unexpected ");
  line.AppendCStr(name);
  line.AppendCStr(" message received from peer. Aborting.");
  ReportStatus(line.CStr());
  return Fail(kResultTLSProtocol, name);
}

// Turns the suite setting into ids in order of preference. An empty result is still a success, and
// SendClientHelloTLS tests for it.
int TLSEngine::BuildOfferedCipherSuites(const char* suiteText, uint16_t highestVersion,
                                        bool allowWeak, int32_t protocolMask,
                                        std::vector<uint16_t>& out) const {
  out.clear();
  std::vector<const CipherSuiteParameters*> rows;
  // A star anywhere picks the default list and drops the names around it, so "NAME;*" means the
  // same as "*".
  if (!suiteText || std::strchr(suiteText, '*')) {
    const CipherSuiteList list = DefaultCipherSuiteList();
    for (int32_t i = 0; i < list.count; ++i) rows.push_back(list.rows[i]);
  } else {
    StringList names;
    if (int rc = SplitTrimmed(suiteText, ';', names)) return rc;
    for (int32_t i = 0; i < names.Count(); ++i) {
      const CipherSuiteParameters* row = FindCipherSuiteByName(names.Item(i));
      // A name that is not known is passed over in silence, so a misspelt suite just goes missing
      // from the offer.
      if (row) rows.push_back(row);
    }
  }
  for (const CipherSuiteParameters* row : rows) {
    if (!allowWeak && IsExportKind(row->keyExchange)) continue;
    if (row->minVersion > highestVersion) continue;
    // Applies when TLS 1.3 is the sole protocol in the mask; with an older one enabled beside it
    // the older suites stay.
    if (protocolMask == kProtocolMaskTLS13 && row->minVersion != kVersionTLS13) continue;
    bool repeated = false;
    for (uint16_t s : out) repeated |= s == row->id;
    // The offer has room for 256 distinct suites; a repeated name is offered once.
    if (repeated) continue;
    if (static_cast<int32_t>(out.size()) >= kMaxOfferedSuites) break;
    out.push_back(static_cast<uint16_t>(row->id));
  }
  return 0;
}

// Resets pending and fills in what is known before the hello. The saved session is copied in when
// each condition holds: client role, reuse allowed, a master secret with an id or ticket, a
// version below TLS 1.3 and the same host.
int TLSEngine::PreparePendingState() {
  const bool renegotiation = tlsState == 2 && current.IsEstablished();
  pending.Reset();
  pending.isClient = role;
  // A starting value; SendClientHelloTLS replaces it with the highest enabled version.
  pending.version = kVersionTLS10;
  if (int rc = pending.localCertificate.AssignString(ownCertificate)) return rc;
  if (renegotiation) {
    // A renegotiation offers no session: it must run a full handshake bound to this one.
    if (int rc = pending.peerCertificate.AssignString(current.peerCertificate)) return rc;
  } else if (role && reuseSession && !session.masterSecret.IsEmpty() &&
             (!session.sessionId.IsEmpty() || !session.ticket.IsEmpty()) &&
             session.version < kVersionTLS13 && session.serverName.Equals(serverName) &&
             (!session.ticket.IsEmpty() || session.IsValid(Environment(), SessionLifetime()))) {
    // Offered only to the host the session was saved for, and a session id only within its
    // lifetime (a ticket's age is the server's to judge).
    if (int rc = pending.sessionId.AssignString(session.sessionId)) return rc;
    // This copy is also the mark that resumption was offered: the ticket is sent, and
    // OnServerHello considers resuming, only if it is not empty.
    if (int rc = pending.masterSecret.AssignString(session.masterSecret)) return rc;
    if (pending.sessionId.IsEmpty()) {
      // A ticket alone: a session id of our own shows whether the server resumed it.
      if (int rc = pending.sessionId.SetLength(32)) return rc;
      if (int rc = Environment().Random(pending.sessionId.Bytes(), 32)) return rc;
      // Kept in the session too, so a later handshake that offers the ticket finds an id there and
      // need not draw a new one.
      if (int rc = session.sessionId.AssignString(pending.sessionId)) return rc;
    }
    ReportStatus("Resuming previous SSL session.");
  }
  // This side's hello random.
  return RandomWithTime(32, role ? pending.clientRandom : pending.serverRandom);
}

int TLSEngine::SendClientHello() {
  return IsTLS13Enabled() ? SendClientHelloTLS13() : SendClientHelloTLS();
}

int TLSEngine::SendClientHelloTLS() {
  // OnServerHello accepts its message in state 0 alone, and the transcript must begin with this
  // ClientHello, so both are reset before anything is sent.
  handshakeState = 0;
  pendingHandshake.Clear();
  transcript.Clear();
  certificateRequested = 0;
  serverMessagesSeen = 0;
  resumed = 0;
  extendedMasterSecret = 0;
  localSignatureScheme.Clear();
  remoteSignatureScheme.Clear();
  if (int rc = PreparePendingState()) return rc;
  const uint16_t version = HighestEnabledVersion();
  if (!version) return kResultTLSUnsupported;
  // Set after PreparePendingState, whose reset would wipe it. clientVersion keeps the offered
  // version as the ceiling for the answer and for the RSA pre-master secret, while version later
  // becomes the negotiated one.
  pending.clientVersion = pending.version = version;
  TextString line;
  EnabledVersionsText(line);
  ReportStatus(line.CStr());
  if (int rc = BuildOfferedCipherSuites(enabledCipherSuites.CStr(), version, allowWeakParameters,
                                        enabledProtocols, offeredSuites)) {
    return rc;
  }
  if (offeredSuites.empty()) {
    return Fail(kResultTLSUnsupported, "No cipher suites enabled for the enabled protocols");
  }
  line.AssignCStr("Offered cipher suites:");
  for (uint16_t id : offeredSuites) {
    char code[16];
    std::snprintf(code, sizeof code, " 0x%04X", id);
    line.AppendCStr(code);
  }
  ReportStatus(line.CStr());
  ClientHelloInfo hello;
  hello.version = version;
  int rc = hello.random.AssignString(pending.clientRandom);
  if (!rc) rc = hello.sessionId.AssignString(pending.sessionId);
  hello.cipherSuites = offeredSuites;
  hello.compressionMethods = {0};
  // Tied to pending.masterSecret, so the ticket stays home whenever PreparePendingState declined
  // the session, as in a renegotiation or for another host.
  const bool offerTicket =
      reuseSession && !session.ticket.IsEmpty() && !pending.masterSecret.IsEmpty();
  const ByteString noTicket;
  if (!rc) {
    rc = BuildClientHelloExtensions12(offeredSuites.data(),
                                      static_cast<int32_t>(offeredSuites.size()),
                                      offerTicket ? session.ticket : noTicket, hello.extensions);
  }
  ByteString message;
  if (!rc) rc = BeginHandshakeMessage(1, message);
  ByteString body;
  if (!rc) rc = hello.Write(body);
  if (!rc) rc = message.AppendString(body);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("ClientHello message sent");
  return rc;
}

int TLSEngine::OnServerHello(const uint8_t* body, int32_t length) {
  ReportStatus("ServerHello message received");
  if (handshakeState != 0 || !role) return OnUnexpectedMessage("ServerHello");
  ServerHelloInfo hello;
  if (hello.Read(body, length) != 0 || hello.random.Length() != 32) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed ServerHello");
  }
  // The answer must be enabled here, no higher than the offer, and at most TLS 1.2, since this
  // handler does not go on with a TLS 1.3 handshake.
  if (!IsVersionAcceptable(hello.version) || hello.version > pending.clientVersion ||
      hello.version > kVersionTLS12) {
    SendFatalAlert(kAlertProtocolVersion, nullptr);
    return Fail(kResultTLSProtocol,
                "Error during handshake: The client and server cannot communicate, because they "
                "do not possess a common algorithm.");
  }
  // A newer server that settles for an older version marks the end of its random (RFC 8446 4.1.3);
  // checked before any of the hello is stored.
  if (int rc = CheckDowngradeSentinel(hello.random, hello.version)) return rc;
  bool offered = false;
  for (uint16_t s : offeredSuites) offered |= s == hello.cipherSuite;
  if (!offered || hello.compressionMethod != 0 || hello.sessionId.Length() > 32) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "ServerHello does not match the ClientHello");
  }
  // The server agrees to resume by echoing the offered id. An empty or different id means a full
  // handshake, also when a ticket was sent with an id made up for it.
  const bool resuming = !pending.masterSecret.IsEmpty() && !hello.sessionId.IsEmpty() &&
                        hello.sessionId.Equals(pending.sessionId);
  // A resumed session keeps its suite and version; its master secret belongs to them.
  if (resuming && (hello.cipherSuite != session.cipherSuite || hello.version != session.version)) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Resumed session with other parameters");
  }
  if (!resuming) {
    // A full handshake: the old session and its ticket are done with.
    pending.masterSecret.Clear();
    session.ticket.Clear();
  }
  int rc = pending.serverRandom.AssignString(hello.random);
  if (!rc) rc = pending.sessionId.AssignString(hello.sessionId);
  if (rc) return rc;
  // Version and suite are both in place before UpdatePRFHash picks the hash that goes with them.
  pending.version = hello.version;
  pending.readContext.suite = CipherSuiteInfo(hello.cipherSuite);
  pending.writeContext.suite = CipherSuiteInfo(hello.cipherSuite);
  pending.UpdatePRFHash();
  // The extension block follows the fixed fields: version, random, session id, suite and
  // compression method.
  const int32_t fixed = 2 + 32 + 1 + hello.sessionId.Length() + 2 + 1;
  // Cleared first, so a hello without an extension block, or without these extensions, does not
  // inherit earlier values.
  extendedMasterSecret = 0;
  peerSecureRenegotiation = 0;
  // With a 32-byte session id fixed is 2 + 32 + 1 + 32 + 2 + 1 = 70. A body of exactly 70 bytes
  // has no extensions, which is allowed; a longer one must hold a single block that ends with the
  // body.
  if (length > fixed) {
    WireReader in(body + fixed, length - fixed);
    ByteString block;
    if (!in.ReadVector(2, block) || in.Remaining() != 0) {
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed ServerHello");
    }
    if ((rc = ParseServerHelloExtensions(block.Bytes(), block.Length()))) return rc;
  }
  // Can be compared only now, after the extensions are parsed. The saved master secret was made
  // one way or the other, and RFC 7627 has a client abort when the two handshakes differ.
  if (resuming && extendedMasterSecret != session.extendedMasterSecret) {
    return RefuseRecord(kAlertHandshakeFailure, kResultTLSProtocol,
                        "Resumed session with other parameters");
  }
  TextString line;
  char code[16];
  std::snprintf(code, sizeof code, " (0x%X)", hello.cipherSuite);
  line.AssignCStr("Selected ");
  line.AppendString(pending.readContext.suite.name);
  line.AppendCStr(code);
  line.AppendCStr(" cipher suite");
  ReportStatus(line.CStr());
  SelectedVersionText(hello.version, line);
  ReportStatus(line.CStr());
  resumed = 0;
  handshakeState = 1;
  if (!resuming) return 0;
  // Certificate and key exchange are skipped. The keys come from the saved master secret and the
  // two new randoms, so both randoms had to be stored above.
  handshakeState = 8;
  if ((rc = DeriveKeyBlock(pending))) return rc;
  if (!keyLogFile.IsEmpty()) {
    if ((rc = WriteKeyLogLine("CLIENT_RANDOM", pending.clientRandom, pending.masterSecret))) {
      return rc;
    }
  }
  resumed = 1;
  // In a resumed handshake the server changes cipher first, so the read keys must be derived by
  // this point.
  ExpectChangeCipherSpec();
  ReportStatus("Resuming previous SSL session.");
  return 0;
}

}  // namespace tavrel

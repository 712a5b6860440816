// The TLS 1.3 server's session tickets: the pre_shared_key of a ClientHello checked against the
// tickets this server issued, and the NewSessionTicket after the client's Finished.
#include "pubkey/constant_time.h"
#include "tls/tls13_key_schedule.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_ticket.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Lets a client resume from a ticket that carries the session state itself: version, suite,
// secret, creation time and early data limit are sealed into it on issue and read back when it is
// offered. Accepting a ticket fills resumptionSecret and ticketEarlyDataLimit, from which
// OnClientHelloTLS13 decides on early data. If early data is taken, EndOfEarlyData later switches
// reading back to the client's handshake keys.
constexpr uint8_t kHandshakeNewSessionTicket = 4;
constexpr int32_t kStateExpectEndOfEarlyData = 32;
constexpr int32_t kStateExpectFinished = 8;

}  // namespace

// Returns 0 both when a ticket is taken and when none fits; selected tells them apart, with -1
// leading to a full handshake. A nonzero result means a malformed extension or a failed copy. The
// caller must have set clientServerName, and the transcript must already end with this
// ClientHello.
int TLSEngine::ProcessPreSharedKey(const TLSExtension& extension, const CipherSuiteInfo& suite,
                                   int32_t& selected) {
  selected = -1;
  WireReader in(extension.data);
  ByteString identities, binders;
  if (!in.ReadVector(2, identities) || !in.ReadVector(2, binders) || in.Remaining() != 0) {
    SendFatalAlert(kAlertDecodeError, nullptr);
    return Fail(kResultTLSProtocol, "Invalid Pre-Shared Key extension");
  }
  std::vector<ByteString> tickets, proofs;
  WireReader ids(identities);
  while (ids.Remaining() > 0) {
    ByteString ticket;
    // The obfuscated age is read and not compared.
    if (!ids.ReadVector(2, ticket) || !ids.Skip(4)) {
      SendFatalAlert(kAlertDecodeError, nullptr);
      return Fail(kResultTLSProtocol, "Invalid Pre-Shared Key extension");
    }
    tickets.push_back(std::move(ticket));
  }
  WireReader bs(binders);
  while (bs.Remaining() > 0) {
    ByteString binder;
    if (!bs.ReadVector(1, binder)) {
      SendFatalAlert(kAlertDecodeError, nullptr);
      return Fail(kResultTLSProtocol, "Invalid Pre-Shared Key extension");
    }
    proofs.push_back(std::move(binder));
  }
  // Binders pair with tickets by position, so two tickets with one binder cannot be matched up;
  // the loop below relies on equal counts when it indexes proofs.
  if (tickets.size() != proofs.size()) {
    SendFatalAlert(kAlertIllegalParameter, nullptr);
    return Fail(kResultTLSProtocol, "Invalid Pre-Shared Key extension");
  }
  // The transcript before this ClientHello: after a HelloRetryRequest the message_hash and
  // the HelloRetryRequest.
  ByteString preceding;
  // For a first ClientHello the difference is 0 and preceding stays empty. With a transcript of
  // 700 bytes and a hello of 500, the first 200 bytes precede it.
  const int32_t before = transcript.Length() - clientHelloMessage.Length();
  if (before > 0) {
    if (int rc = preceding.Assign(transcript.Bytes(), before)) return rc;
  }
  // The binder covers the hello only up to the binders list, and the list's own 2-byte length is
  // cut off with it. One 32-byte binder makes a list of 33 bytes, so 35 are left out.
  const int32_t bindersLength = binders.Length() + 2;
  const int32_t prf = PRFHashForVersion(suite, kVersionTLS13);
  const uint32_t now = Environment().UnixTime();
  for (size_t i = 0; i < tickets.size(); ++i) {
    TLSTicketState state;
    // The server name goes into opening the ticket just as it went into ProtectTicket. A ticket
    // that fails here is passed over, and the next one is tried.
    if (UnprotectTicket(state, tickets[i].Bytes(), tickets[i].Length(),
                        clientServerName.CStr()) != 0 ||
        state.version != kVersionTLS13 || !TicketIsFresh(state.created, now)) {
      continue;
    }
    // The ticket's suite must have the hash of the suite chosen now (RFC 8446 4.2.11).
    if (PRFHashForVersion(CipherSuiteInfo(state.suite), kVersionTLS13) != prf) continue;
    ByteString binder;
    const ByteString noNonce;
    if (CalcPSKBinder(prf, preceding, clientHelloMessage.Bytes(), clientHelloMessage.Length(),
                      bindersLength, state.secret, noNonce, binder) != 0) {
      continue;
    }
    // The lengths are compared first because EqualBytes reads binder.Length() bytes from both
    // sides.
    if (binder.Length() != proofs[i].Length() ||
        !ct::EqualBytes(binder.Bytes(), proofs[i].Bytes(), binder.Length())) {
      continue;
    }
    // The first ticket that passes wins. Its index, 1 for the second ticket, is what the
    // ServerHello later sends as the selected identity.
    if (int rc = resumptionSecret.AssignString(state.secret)) return rc;
    ticketNonce.Clear();
    ticketEarlyDataLimit = state.maxEarlyData;
    selected = static_cast<int32_t>(i);
    return 0;
  }
  return 0;
}

int TLSEngine::SendNewSessionTicket() {
  NewSessionTicketMessage ticket;
  ticket.present = true;
  ticket.lifetime = kTicketLifetimeSeconds;
  uint8_t ageAdd[4];
  int rc = Environment().Random(ageAdd, 4);
  // The cast keeps the top byte out of the sign bit: 0x80 shifted left by 24 does not fit a signed
  // 32-bit int.
  ticket.ageAdd = static_cast<uint32_t>(ageAdd[0]) << 24 | ageAdd[1] << 16 | ageAdd[2] << 8 |
                  ageAdd[3];
  // ProcessPreSharedKey checks this version, suite and time when the ticket comes back, and
  // computes the binder from this secret.
  TLSTicketState state(kVersionTLS13, static_cast<uint16_t>(current.readContext.suite.id),
                       current.keySchedule[0], Environment().UnixTime());
  state.maxEarlyData = maxEarlyDataSize;
  if (!rc && maxEarlyDataSize > 0) rc = ticket.SetEarlyDataLimit(maxEarlyDataSize);
  if (!rc) rc = ProtectTicket(state, clientServerName.CStr(), ticket.ticket);
  ByteString body;
  if (!rc) rc = ticket.Write(body);
  ByteString message;
  // The handshake header is built by hand here: one type byte, then a 3-byte length in front of
  // the body.
  if (!rc) rc = AppendUInt(message, kHandshakeNewSessionTicket, 1);
  if (!rc) rc = AppendVector(message, body.Bytes(), body.Length(), 3);
  if (!rc) rc = WriteRecord(kContentHandshake, current.version, message.Bytes(), message.Length());
  if (!rc) ReportStatus("NewSessionTicket message sent");
  return rc;
}

int TLSEngine::OnEndOfEarlyData(const uint8_t* body, int32_t length) {
  (void)body;
  // Only a server that took early data waits in state 32, so the message is refused on a client
  // and in any other state.
  if (role || handshakeState != kStateExpectEndOfEarlyData) {
    return OnUnexpectedMessage("EndOfEarlyData");
  }
  if (length != 0) return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "EndOfEarlyData");
  // The pending state still holds the client handshake keys with the client's finished key.
  if (int rc = current.readContext.Copy(pending.readContext)) return rc;
  // Record numbers start again at 0 under the new key; a number carried over from the early data
  // would make the client's next record fail to decrypt.
  current.readContext.sequenceNumber = 0;
  current.readContext.active = 1;
  earlyDataInUse = 0;
  handshakeState = kStateExpectFinished;
  ReportStatus("EndOfEarlyData message received");
  return 0;
}

}  // namespace tavrel

// The sending half of the record layer: framing, protection, flights, application data in
// records of at most 16384 bytes, ChangeCipherSpec and alerts.
#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

// Frames outgoing data into records, seals them once the current write context is active, and
// hands the bytes to the transport. Handshake messages, application data, alerts and
// ChangeCipherSpec all pass through WriteRecord and end in QueueOutput, which collects them while
// a flight is open and otherwise writes them at once. Output the transport wouldn't take in the
// connected state waits in unsentOutput, which SendApplicationData empties before it seals new
// data. Sealing draws its random bytes from the engine's environment.
class EngineRandom : public RecordRandom {
 public:
  explicit EngineRandom(TLSEnvironment& environment) : environment_(environment) {}
  int Fill(uint8_t* bytes, int32_t length) override { return environment_.Random(bytes, length); }

 private:
  TLSEnvironment& environment_;
};

// Replaces the contents of out. Version and length are big-endian, so a length of 300 is written
// as 1, 44; only 16 bits are kept, so the length must fit in them.
void PutHeader(ByteString& out, uint8_t type, uint16_t version, int32_t length) {
  const uint8_t header[5] = {type, static_cast<uint8_t>(version >> 8),
                             static_cast<uint8_t>(version), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length)};
  out.Assign(header, 5);
}

}  // namespace

// These rules carry the negotiated version, which under TLS 1.3 differs from the one
// OutgoingVersion puts in the header.
RecordRules TLSEngine::WriteRules() const {
  return {current.version, tls13 != 0};
}

// TLS 1.3 records carry the TLS 1.2 number on the wire. A version of 0, as before anything is
// negotiated, goes out as TLS 1.0.
uint16_t TLSEngine::OutgoingVersion(uint16_t version) const {
  if (tls13) return kVersionTLS12;
  return version ? version : kVersionTLS10;
}

int TLSEngine::WriteRecord(uint8_t type, uint16_t version, const uint8_t* data, int32_t length) {
  version = OutgoingVersion(version);
  // Both conditions count: a state can be established while its write side still waits for
  // ChangeCipherSpec, and until then records go out in the clear.
  if (!current.IsEstablished() || !current.writeContext.active) {
    ByteString record;
    PutHeader(record, type, version, length);
    if (int rc = record.Append(data, length)) return rc;
    if (logPackets) TraceRecord(true, record.Bytes(), record.Length(), nullptr, 0);
    return QueueOutput(record.Bytes(), record.Length());
  }
  return EncryptRecord(type, version, data, length);
}

int TLSEngine::SendRecord(uint8_t type, uint16_t version, const ByteString& buffer) {
  return WriteRecord(type, version, buffer.Bytes(), buffer.Length());
}

int TLSEngine::EncryptRecord(uint8_t type, uint16_t version, const uint8_t* data, int32_t length) {
  ByteString record;
  EngineRandom random(Environment());
  if (int rc = SealRecord(current.writeContext, WriteRules(), type, version, data, length, random,
                          record)) {
    return rc;
  }
  // The plaintext record is rebuilt only for the trace, which shows it beside the sealed one.
  if (logPackets) {
    ByteString plain;
    PutHeader(plain, type, version, length);
    plain.Append(data, length);
    TraceRecord(true, plain.Bytes(), plain.Length(), record.Bytes(), record.Length());
  }
  return QueueOutput(record.Bytes(), record.Length());
}

// Would-block is still returned after the bytes are stored, so the caller learns that it has to
// stop and flush later.
int TLSEngine::QueueOutput(const uint8_t* data, int32_t length) {
  if (collectingFlight) return outputBatch.Append(data, length);
  const int rc = WriteTransport(data, length);
  if (rc == kResultWouldBlock && tlsState == 2) {
    // The transport took none of it; it goes out before anything else.
    if (int appended = unsentOutput.Append(data, length)) return appended;
  }
  return rc;
}

// Anything still collected from an earlier flight is dropped here.
void TLSEngine::BeginFlight() {
  outputBatch.Clear();
  collectingFlight = true;
}

int TLSEngine::EndFlight() {
  // Cleared first, or QueueOutput would append the batch to outputBatch again instead of writing
  // it.
  collectingFlight = false;
  if (outputBatch.IsEmpty()) return 0;
  ByteString batch(std::move(outputBatch));
  outputBatch.Clear();
  return QueueOutput(batch.Bytes(), batch.Length());
}

// The three length bytes stay 0 until SendHandshakeMessage knows the size of the finished body.
int TLSEngine::BeginHandshakeMessage(uint8_t type, ByteString& buffer) {
  const uint8_t header[4] = {type, 0, 0, 0};
  return buffer.Assign(header, 4);
}

// Fills in the length (a 300-byte body gives 0, 1, 44) and adds the message to the transcript
// before writing it. The transcript gets the whole message with its 4-byte header but no record
// headers, so splitting it over records doesn't change the hashes.
int TLSEngine::SendHandshakeMessage(ByteString& buffer) {
  if (buffer.Length() < 4) return kResultTLSProtocol;
  const int32_t body = buffer.Length() - 4;
  buffer.Bytes()[1] = static_cast<uint8_t>(body >> 16);
  buffer.Bytes()[2] = static_cast<uint8_t>(body >> 8);
  buffer.Bytes()[3] = static_cast<uint8_t>(body);
  if (int rc = AddToTranscript(buffer.Bytes(), buffer.Length())) return rc;
  return WriteHandshakeRecords(pending.version, buffer.Bytes(), buffer.Length());
}

int TLSEngine::WriteHandshakeRecords(uint16_t version, const uint8_t* data, int32_t length) {
  // A message longer than a record (a long certificate chain) goes in several records: a peer
  // refuses records above the plaintext limit.
  const int32_t most = handshakeFragmentLimit > 0 && handshakeFragmentLimit < kMaxPlaintextLength
                           ? handshakeFragmentLimit
                           : kMaxPlaintextLength;
  // With the full limit of 16384, a message of 40000 bytes goes out as 16384, 16384 and 7232.
  for (int32_t offset = 0; offset < length; offset += most) {
    const int32_t left = length - offset;
    const int32_t n = left < most ? left : most;
    if (int rc = WriteRecord(kContentHandshake, version, data + offset, n)) return rc;
  }
  return 0;
}

int TLSEngine::AddToTranscript(const uint8_t* data, int32_t length) {
  return transcript.Append(data, length);
}

// Waiting records go first because the peer opens records in the order they were sealed. If they
// still can't be written, sent stays 0 and none of the new data has been taken.
int TLSEngine::SendApplicationData(const uint8_t* data, int32_t length, int32_t& sent) {
  sent = 0;
  if (!unsentOutput.IsEmpty()) {
    ByteString waiting(std::move(unsentOutput));
    unsentOutput.Clear();
    // Written straight to the transport: QueueOutput would append the bytes to unsentOutput on
    // would-block, and the line below puts them back itself.
    const int rc = WriteTransport(waiting.Bytes(), waiting.Length());
    if (rc) {
      unsentOutput = std::move(waiting);
      return rc;
    }
  }
  return SendApplicationRecords(data, length, sent);
}

// On return sent tells how much was taken, also when the result isn't 0. If the second record of
// 40000 bytes meets would-block, sent is 32768 and the caller goes on from there; sending those
// bytes again would deliver them twice.
int TLSEngine::SendApplicationRecords(const uint8_t* data, int32_t length, int32_t& sent) {
  sent = 0;
  int rc = 0;
  while (sent < length) {
    const int32_t left = length - sent;
    const int32_t n = left < kMaxPlaintextLength ? left : kMaxPlaintextLength;
    rc = WriteRecord(kContentApplicationData, current.version, data + sent, n);
    // On any other error the failed record isn't counted in sent.
    if (rc && rc != kResultWouldBlock) return rc;
    sent += n;  // a record that met would-block waits in unsentOutput
    if (rc) break;
  }
  return rc;
}

int TLSEngine::FlushPendingOutput() {
  if (unsentOutput.IsEmpty() || tlsState != 2) return 0;
  int32_t sent = 0;
  // With a length of 0 only the waiting output is written; no new record is made.
  return SendApplicationData(nullptr, 0, sent);
}

int TLSEngine::SendChangeCipherSpec() {
  const uint8_t one = 1;
  // This record must leave under the old write context, so it comes before the switch below.
  if (int rc = WriteRecord(kContentChangeCipherSpec, pending.version, &one, 1)) return rc;
  // The client fills in its session for later resumption from the pending state.
  if (role) {
    session.sessionId.AssignString(pending.sessionId);
    session.masterSecret.AssignString(pending.masterSecret);
    session.serverName.AssignString(serverName);
    session.version = pending.version;
    session.cipherSuite = pending.writeContext.suite.id;
    // A resumed session keeps the time of the full handshake that made it.
    if (!resumed) session.SetCreatedTime(Environment());
  }
  // A server takes over the pending state each time, a client only while current isn't established
  // yet.
  if (!current.IsEstablished() || !role) {
    if (int rc = current.Copy(pending, !current.IsEstablished())) return rc;
  }
  if (int rc = current.writeContext.Copy(pending.writeContext)) return rc;
  // Counting starts at 0 with the new keys, and the next record, normally the Finished message, is
  // the first one sealed with them.
  current.writeContext.sequenceNumber = 0;
  current.writeContext.active = 1;
  ReportStatus("ChangeCipherSpec message sent. Switching write context");
  return 0;
}

int TLSEngine::SendAlert(uint8_t level, uint8_t description) {
  if (suppressAlerts) return 0;
  const uint8_t body[2] = {level, description};
  // During a handshake the pending state already knows the version; otherwise that of the current
  // state is used, which OutgoingVersion replaces if it is 0.
  const uint16_t version = pending.IsEstablished() ? pending.version : current.version;
  return WriteRecord(kContentAlert, version, body, 2);
}

int TLSEngine::SendFatalAlert(uint8_t description, const char* text) {
  (void)text;
  // The alert is a best effort: its result is dropped, and -1 comes back whether or not it was
  // sent. RefuseRecord then reports the real error through Fail.
  SendAlert(kAlertFatal, description);
  return -1;
}

}  // namespace tavrel

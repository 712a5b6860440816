// The receiving half of the record layer: cutting records, removing protection, dispatching
// by content type and reassembling handshake messages.
#include <cstring>
#include <utility>

#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

uint32_t Read16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] << 8 | p[1]);
}
uint32_t Read24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

bool IsKnownContentType(uint8_t type) {
  return type >= kContentChangeCipherSpec && type <= kContentApplicationData;
}

// The TLS 1.3 messages a key change may follow: ClientHello, ServerHello, EndOfEarlyData,
// Finished and KeyUpdate. Bytes after one in its record would be read under the wrong keys.
bool PrecedesKeyChange(uint8_t type) {
  return type == 1 || type == 2 || type == 5 || type == 20 || type == 24;
}

}  // namespace

int TLSEngine::RefuseRecord(uint8_t alert, int code, const char* text) {
  SendFatalAlert(alert, text);
  return Fail(code, text);
}

RecordRules TLSEngine::ReadRules() const {
  return {current.version, tls13 != 0};
}

int TLSEngine::ReceiveData(const uint8_t* data, int32_t length) {
  if (length <= 0) return 0;
  // The bytes are read in place, without a copy of the whole read; an unfinished record that
  // waits takes the new bytes after it and is read from there.
  if (pendingInput.IsEmpty()) return ProcessRecords(data, length);
  if (int rc = pendingInput.Append(data, length)) return rc;
  ByteString buffer(std::move(pendingInput));
  pendingInput.Clear();
  return ProcessRecords(buffer.Bytes(), buffer.Length());
}

int TLSEngine::ProcessRecords(const uint8_t* bytes, int32_t length) {
  int32_t offset = 0;
  ByteString record;
  for (;;) {
    const int got = ExtractRecord(bytes, length, offset, record);
    if (got < 0 || got > 1) return got;
    if (got == 0) return 0;
    if (int rc = ProcessRecord(record)) return rc;
  }
}

int TLSEngine::ExtractRecord(const uint8_t* bytes, int32_t length, int32_t& offset,
                             ByteString& record) {
  const int32_t left = length - offset;
  const uint8_t* at = bytes + offset;
  if (left >= kRecordHeaderLength) {
    int32_t size;
    if (IsKnownContentType(at[0])) {
      size = static_cast<int32_t>(Read16(at + 3)) + kRecordHeaderLength;
    } else if (role) {
      pendingInput.Clear();
      return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                          "Unrecognized SSL packet data received.");
    } else if (handshakeState != kHandshakeStateAwaitClientHello) {
      // Only a first hello may come in the SSL 2.0 form.
      pendingInput.Clear();
      return RefuseRecord(kAlertUnexpectedMessage, kResultTLSUnsupported,
                          "SSL data packet with unknown Content Type");
    } else {
      size = static_cast<int32_t>(Read16(at) & 0x7FFF) + 2;
    }
    if (size <= left) {
      if (int rc = record.Assign(at, size)) return rc;
      offset += size;
      return 1;
    }
  }
  if (left > 0) {
    if (int rc = pendingInput.Assign(at, left)) return rc;
  } else {
    pendingInput.Clear();
  }
  return 0;
}

int TLSEngine::ProcessRecord(ByteString& record) {
  // After close_notify nothing more is read: later records are dropped, not delivered.
  if (handshakeState == kHandshakeStateClosed) return 0;
  uint8_t type = record.Bytes()[0];
  if (!IsKnownContentType(type)) {
    if (!role && handshakeState == kHandshakeStateAwaitClientHello) {
      return OnSSL2Record(record.Bytes(), record.Length());
    }
    return RefuseRecord(kAlertUnexpectedMessage, kResultTLSUnsupported,
                        "SSL data packet with unknown Content Type");
  }
  const bool readProtected = current.IsEstablished() && current.readContext.active;
  const int32_t fragment = record.Length() - kRecordHeaderLength;
  const int32_t limit =
      kMaxPlaintextLength +
      (readProtected ? (tls13 ? kMaxTLS13Expansion : kMaxCiphertextExpansion) : 0);
  if (fragment > limit) {
    return RefuseRecord(kAlertRecordOverflow, kResultTLSRecord, "SSL record too long");
  }
  if (readProtected) {
    if (tls13 && type != kContentApplicationData) {
      // The compatibility ChangeCipherSpec of a TLS 1.3 handshake is dropped; nothing else may
      // come unprotected.
      if (type == kContentChangeCipherSpec && tlsState == 1 && fragment == 1 &&
          record.Bytes()[5] == 1) {
        return 0;
      }
      return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                          "Unprotected record received on a protected connection");
    }
    if (logPackets) protectedCopy_.AssignString(record);
    ByteString plain;
    bool skipped = false;
    if (int rc = earlyDataSkipLimit ? SkipRejectedEarlyData(record, true, plain, skipped)
                                    : DecryptRecord(record, plain)) {
      return rc;
    }
    if (skipped) return 0;
    record = std::move(plain);
    // TLS 1.3 counts the inner content type and the padding as well (RFC 8446 5.4): only the
    // tag may come on top of 2^14 + 1 bytes.
    if (record.Length() - kRecordHeaderLength > kMaxPlaintextLength ||
        (tls13 && fragment - RecordCipher::kTagLength > kMaxPlaintextLength + 1)) {
      return RefuseRecord(kAlertRecordOverflow, kResultTLSRecord, "SSL record too long");
    }
  } else {
    protectedCopy_.Clear();
    if (earlyDataSkipLimit && type == kContentApplicationData) {
      ByteString unused;
      bool skipped = false;
      if (int rc = SkipRejectedEarlyData(record, false, unused, skipped)) return rc;
      if (skipped) return 0;
    }
  }
  if (!current.IsEstablished() && !pending.IsEstablished() &&
      (enabledProtocols & (kProtocolMaskSSL3 | kProtocolMaskTLS10 | kProtocolMaskTLS11 |
                           kProtocolMaskTLS12 | kProtocolMaskTLS13)) == 0) {
    return Fail(kResultTLSUnsupported, "No supported protocol versions enabled");
  }
  type = record.Bytes()[0];
  if (!IsKnownContentType(type)) {
    // A TLS 1.3 inner content type: never taken for application data.
    return RefuseRecord(kAlertUnexpectedMessage, kResultTLSUnsupported,
                        "SSL data packet with unknown Content Type");
  }
  // A run of warning alerts is cut short; anything else in between ends it.
  if (type != kContentAlert) warningAlertsInARow = 0;
  if (!pendingHandshake.IsEmpty()) {
    // A handshake message continues: nothing else may come between its pieces.
    if (type != kContentHandshake) {
      return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                          "Record inside a fragmented handshake message");
    }
    // The piece is the plaintext: a protected record's fragment has lost its IV, MAC, padding
    // or tag by now. While the message (its header read and checked) is still short, the piece
    // joins it in place: building the joined record anew for every piece would cost the square
    // of the message's length when a peer sends it in records of a few bytes.
    const int32_t piece = record.Length() - kRecordHeaderLength;
    if (pendingHandshake.Length() >= 4 && pendingHandshake.Length() + int64_t{piece} <
                                              int64_t{Read24(pendingHandshake.Bytes() + 1)} + 4) {
      if (logPackets) {
        TraceRecord(false, record.Bytes(), record.Length(), protectedCopy_.Bytes(),
                    protectedCopy_.Length());
      }
      return pendingHandshake.Append(record.Bytes() + kRecordHeaderLength, piece);
    }
    ByteString joined;
    int rc = joined.Assign(record.Bytes(), kRecordHeaderLength);
    if (!rc) rc = joined.AppendString(pendingHandshake);
    if (!rc) rc = joined.Append(record.Bytes() + kRecordHeaderLength, piece);
    if (rc) return rc;
    pendingHandshake.Clear();
    record = std::move(joined);
  }
  const uint8_t* body = record.Bytes() + kRecordHeaderLength;
  const int32_t length = record.Length() - kRecordHeaderLength;
  if (logPackets) {
    TraceRecord(false, record.Bytes(), record.Length(), protectedCopy_.Bytes(),
                protectedCopy_.Length());
  }
  switch (type) {
    case kContentChangeCipherSpec:
      if (tls13) {
        if (tlsState == 1 && length == 1 && body[0] == 1) return 0;
        return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                            "Unexpected ChangeCipherSpec message received");
      }
      return OnChangeCipherSpec(body, length);
    case kContentAlert:
      return OnAlert(body, length);
    case kContentHandshake:
      if (length == 0) {
        return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                            "Empty handshake record received");
      }
      return ProcessHandshakeRecord(record.Bytes(), record.Length());
    default:
      // Application data is only taken protected.
      if (!readProtected) {
        return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                            "Unprotected application data received");
      }
      return DeliverRecordData(record.Bytes(), record.Length());
  }
}

int TLSEngine::OnSSL2Record(const uint8_t* record, int32_t length) {
  if (length >= 5 && record[2] == 1) {
    pending.Reset();
    pending.isClient = role;
    pending.version = static_cast<uint16_t>(Read16(record + 3));
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported, "SSL 3.0 and SSL 2.0 are not supported");
  }
  return Fail(kResultTLSUnsupported, "SSL 2.0 not supported");
}

int TLSEngine::ProcessHandshakeRecord(const uint8_t* record, int32_t length) {
  const uint8_t* at = record + kRecordHeaderLength;
  int32_t remaining = length - kRecordHeaderLength;
  while (remaining > 0) {
    int32_t size = -1;
    if (remaining >= 4) {
      const uint32_t bodyLength = Read24(at + 1);
      if (bodyLength > static_cast<uint32_t>(kMaxHandshakeMessage - 4)) {
        return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Handshake message too long");
      }
      size = static_cast<int32_t>(bodyLength) + 4;
    }
    if (size < 0 || size > remaining) {
      // The message goes on in the next record.
      return pendingHandshake.Assign(at, remaining);
    }
    // Checked before the message (the version is known) and after it (the hellos settle it).
    const bool mustEnd = size < remaining && PrecedesKeyChange(at[0]);
    if (mustEnd && tls13) return RefuseUnalignedMessage();
    const int rc = ProcessOneHandshakeMessage(at, size);
    pendingHandshake.Clear();
    if (rc) return rc;
    if (mustEnd && tls13) return RefuseUnalignedMessage();
    at += size;
    remaining -= size;
  }
  return 0;
}

int TLSEngine::RefuseUnalignedMessage() {
  return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                      "Handshake message not at the end of its record");
}

int TLSEngine::ProcessOneHandshakeMessage(const uint8_t* message, int32_t size) {
  // A copy: the handler may send records, which may reuse buffers of this engine.
  ByteString copy(message, size);
  return ProcessHandshakeMessage(copy.Bytes(), copy.Length());
}

int TLSEngine::DeliverRecordData(const uint8_t* record, int32_t length) {
  if (!role && tlsState == 1) {
    // A server takes data during its first handshake only as TLS 1.3 early data within the
    // ticket's limit: before the client's Finished the peer has proved nothing.
    const uint32_t n = static_cast<uint32_t>(length - kRecordHeaderLength);
    if (!(tls13 && earlyDataInUse && handshakeState == 32) ||
        n > ticketEarlyDataLimit - earlyDataReceived) {
      return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                          "Unexpected application data received during the handshake");
    }
    earlyDataReceived += n;
  }
  if (length <= kRecordHeaderLength) return 0;
  DeliverApplicationData(record + kRecordHeaderLength, length - kRecordHeaderLength);
  return 0;
}

int TLSEngine::DecryptRecord(const ByteString& in, ByteString& out) {
  RecordFailure failure;
  const int rc =
      OpenRecord(current.readContext, ReadRules(), in.Bytes(), in.Length(), out, failure);
  return rc ? RefuseProtectedRecord(rc, failure) : 0;
}

int TLSEngine::SkipRejectedEarlyData(const ByteString& record, bool readProtected, ByteString& out,
                                     bool& skipped) {
  // The client's early data was sealed under its early traffic keys; the shortest record it
  // can be holds one byte of inner type and the tag, so its data counts at least that much
  // less than the fragment.
  constexpr int32_t kSealedOverhead = 17;
  const int32_t fragment = record.Length() - kRecordHeaderLength;
  const uint32_t data =
      fragment > kSealedOverhead ? static_cast<uint32_t>(fragment - kSealedOverhead) : 0;
  RecordFailure failure;
  if (readProtected) {
    // Under the handshake keys: the first record that opens ends the early data.
    const uint64_t sequence = current.readContext.sequenceNumber;
    const int rc =
        OpenRecord(current.readContext, ReadRules(), record.Bytes(), record.Length(), out, failure);
    if (!rc) {
      earlyDataSkipLimit = 0;
      return 0;
    }
    if (failure.alert != kAlertBadRecordMAC || data > earlyDataSkipLimit - earlyDataSkipped) {
      return RefuseProtectedRecord(rc, failure);
    }
    current.readContext.sequenceNumber = sequence;
  } else if (role || !tls13 || !helloRetrySent ||
             handshakeState != kHandshakeStateAwaitClientHello) {
    return 0;
  } else if (data > earlyDataSkipLimit - earlyDataSkipped) {
    return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                        "Unprotected application data received");
  }
  earlyDataSkipped += data;
  skipped = true;
  ReportStatus("Early data skipped");
  return 0;
}

uint32_t RejectedEarlyDataLimit(uint32_t ticketLimit, uint32_t serverLimit) {
  // Without 0-RTT the server still passes over what a client may send early: a record's worth.
  const uint32_t own = serverLimit ? serverLimit : static_cast<uint32_t>(kMaxPlaintextLength);
  return ticketLimit > own ? ticketLimit : own;
}

int TLSEngine::RefuseProtectedRecord(int rc, const RecordFailure& failure) {
  if (failure.alert == 0) return rc;
  SendFatalAlert(failure.alert, failure.text);
  if (failure.code != kResultTLSRecord && failure.code != kResultTLSProtocol) {
    ReportStatus(failure.text);  // "AEAD decrypt failed."
    return Fail(rc, failure.text);
  }
  return Fail(failure.code, failure.text);
}

int TLSEngine::OnChangeCipherSpec(const uint8_t* body, int32_t length) {
  // Only where the handshake expects one, as a single byte 1, between whole messages.
  if (!role && pending.masterSecret.IsEmpty()) changeCipherSpecDue = 0;
  if (!changeCipherSpecDue || length != 1 || body[0] != 1 || !pendingHandshake.IsEmpty()) {
    return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                        "Unexpected ChangeCipherSpec message received");
  }
  changeCipherSpecDue = 0;
  if (!current.IsEstablished()) {
    if (int rc = current.Copy(pending, true)) return rc;
  }
  if (int rc = current.readContext.Copy(pending.readContext)) return rc;
  current.readContext.sequenceNumber = 0;
  current.readContext.active = 1;
  ReportStatus("ChangeCipherSpec message received. Switching read context");
  if (int rc = current.CopyPending(pending)) return rc;
  current.UpdatePRFHash();
  return 0;
}

int TLSEngine::OnAlert(const uint8_t* body, int32_t length) {
  if (length == 0) {
    return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol, "Empty alert record received");
  }
  if (length != 2) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Malformed alert received");
  }
  const uint8_t level = body[0], description = body[1];
  if (description == kAlertCloseNotify) {
    ReportStatus("Received ALERT_CLOSE_NOTIFY, closing SSL connection");
    if (handshakeState != kHandshakeStateClosed) SendAlert(kAlertWarning, kAlertCloseNotify);
    handshakeState = kHandshakeStateClosed;
    return 0;
  }
  TextString text;
  if (level == kAlertFatal) {
    text.AssignCStr("Received fatal alert: ");
    text.AppendCStr(AlertName(description));
    return Fail(kResultTLSRecord, text.CStr());
  }
  text.AssignCStr("Warning Alert: ");
  text.AppendCStr(AlertName(description));
  ReportStatus(text.CStr());
  // A peer sending warnings without end would keep this side busy for nothing.
  if (++warningAlertsInARow > kMaxWarningAlertsInARow) {
    return RefuseRecord(kAlertUnexpectedMessage, kResultTLSProtocol,
                        "Too many warning alerts received");
  }
  return 0;
}

}  // namespace tavrel

// KDCTCPChannel: the TCP transport of a Kerberos client. Each message goes out as one record (a
// 4-byte big-endian length, then the bytes); the stream's records come back through the
// connection's record reader to the receiver given at Attach. The connection stays open after a
// run and is reused while the KDC's host and port are unchanged.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/portable/stream_record_reader.h"
#include "net/stream_client.h"

namespace tavrel {

constexpr int kResultChannelActive = 104;
extern const char kRecordTooLongText[];  // "Message too long"

class KDCTCPChannel {
 public:
  KDCTCPChannel() = default;
  KDCTCPChannel(const KDCTCPChannel&) = delete;
  KDCTCPChannel& operator=(const KDCTCPChannel&) = delete;

  // The connection is reset (closed), its records go to owner; inactive.
  int Attach(RecordReceiver* owner);
  // 104 when already active and on is set. Each change starts a fresh record stream; a stream
  // left with a partial or refused record is closed, since its framing cannot be trusted.
  int SetActive(bool on);
  // One record to host:port, reusing the open connection to the same host and port; timeout
  // is the owner's (seconds) that the connection keeps after its connect.
  int Send(const ByteString& bytes, const char* host, int32_t port, uint32_t timeout);
  // The KDC closed a kept connection before its answer came (MIT's KDC closes after each answer,
  // and its close can cross the next request): the last record goes out once more on a new
  // connection. 1 when there is nothing to send again (the request went on a new connection).
  int Resend(uint32_t timeout);
  // Connects (with a 60-second connect deadline) or disconnects, then takes the timeout.
  int Connect(bool on, uint32_t timeout);
  // The connection's settings.
  int Config(ConfigSetting& setting, const char** answer) {
    return Connection.Config(setting, answer);
  }
  // The announced length of a record was above the limit: the stream is refused.
  bool Refused() const { return Reader.Refused(); }
  const char* ErrorText() const { return Error.CStr(); }

  StreamClient Connection;
  StreamRecordReader Reader;
  RecordReceiver* Owner = nullptr;
  int32_t Active = 0;
  TextString Error;
  // The last record sent, and whether it went on a connection kept from an earlier exchange.
  ByteString LastRecord;
  bool SentOnKeptConnection = false;

 private:
  int Fail(int code);
};

}  // namespace tavrel

// Length-prefixed records on a stream (a 4-byte big-endian length, then that many bytes), as
// Kerberos messages travel over TCP. Complete records go to the owner's datagram operation.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class RecordReceiver {
 public:
  virtual ~RecordReceiver() = default;
  virtual int ResetReceiver() { return 0; }
  // One record with the peer it came from; a non-zero result ends the delivery.
  virtual int OnDatagram(const uint8_t* data, uint32_t n, const char* host, int32_t port) = 0;
};

// The largest record taken (1 MiB; a KDC message is far smaller). A longer announced length
// is refused with kResultRecordTooLong ("Message too long") as soon as its prefix arrives, and
// the stream stays refused until the next Attach: its framing cannot be trusted any more.
constexpr uint32_t kMaxStreamRecord = 1u << 20;
constexpr int kResultRecordTooLong = 10040;

class StreamRecordReader {
 public:
  int Attach(RecordReceiver* owner);
  int Append(const uint8_t* bytes, uint32_t n, const char* host, int32_t port);
  uint32_t Collected() const { return static_cast<uint32_t>(collected_.Length()); }
  // A length above the limit was announced: every further append is refused.
  bool Refused() const { return refused_; }

 private:
  RecordReceiver* owner_ = nullptr;
  TextString collected_;
  bool refused_ = false;
};

}  // namespace tavrel

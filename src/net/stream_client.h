// StreamClient: a plain TCP protocol client whose data goes to an optional trace target and,
// with a Timeout, into the reply; length-prefixed records reach an attached record reader.
#pragma once

#include <cstdint>

#include "net/portable/stream_record_reader.h"
#include "net/protocol_client.h"

namespace tavrel {

class StreamTraceTarget {
 public:
  virtual ~StreamTraceTarget() = default;
  virtual void OnStreamPiece(const char* data, uint32_t n, const char* host, int32_t port) = 0;
};

class StreamClient : public ProtocolClient {
 public:
  StreamClient() = default;

  int FireDataInThunk(const char* data, uint32_t n, int endOfLine) override {
    return OnStreamData(data, n, endOfLine);
  }
  int OnDataIn(const char* data, uint32_t n, int endOfUnit) override;
  int Connect() override { return ConnectTo(RemoteHostText.CStr(), RemotePort); }
  int Disconnect() override;
  int Reset() override;
  using TCPConnection::Connect;

  void Interrupt() {
    InterruptRequest = 1;
    InterruptedReported = 0;
  }
  virtual int OnStreamData(const char* data, uint32_t n, int endOfLine);
  int OnData(const uint8_t* bytes, uint32_t n, int flags);

  StreamTraceTarget* TraceTarget = nullptr;
  StreamRecordReader* RecordReader = nullptr;
  uint8_t InterruptedReported = 0;
};

}  // namespace tavrel

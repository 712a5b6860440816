// The send-rate window of a connection: bytes sent since the window started, restarted after a
// minute without sending.
#pragma once

#include <cstdint>

namespace tavrel {

struct TransferRateWindow {
  int64_t bytes = 0;
  uint64_t windowStart = 0;  // milliseconds
  uint64_t lastSend = 0;     // milliseconds

  void Add(uint32_t count, uint64_t now) {
    bytes += count;
    lastSend = now;
  }
  // Bytes per second of the window (rounded), 0 when no time has passed, -1 without a limit.
  int64_t Rate(int64_t maxRate, uint64_t now);
};

}  // namespace tavrel

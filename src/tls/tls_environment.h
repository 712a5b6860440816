// Where the TLS engine takes its random bytes and the time from; tests put in their own.
#pragma once

#include <cstdint>

namespace tavrel {

class TLSEnvironment {
 public:
  virtual ~TLSEnvironment() = default;
  // Fills length bytes from the process random source; 0 or its failure code.
  virtual int Random(uint8_t* bytes, int32_t length);
  // Seconds since 1970-01-01 UTC.
  virtual uint32_t UnixTime();
  // Milliseconds since 1601-01-01 UTC, or the tick count when the system time is not there.
  virtual uint64_t CurrentTimeMillis();
};

// The process random source and the system clock.
TLSEnvironment& DefaultTLSEnvironment();

}  // namespace tavrel

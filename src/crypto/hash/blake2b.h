// BLAKE2b (RFC 7693), unkeyed, with a digest of 1 to 64 bytes. A state is reused: Final clears
// the initialised flag, and the next Update starts a new hash with the outputLength set then.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class BLAKE2bState {
 public:
  BLAKE2bState() = default;
  ~BLAKE2bState();
  BLAKE2bState(const BLAKE2bState&) = delete;
  BLAKE2bState& operator=(const BLAKE2bState&) = delete;

  // The initial values with the parameter block of an unkeyed hash of outputLength bytes.
  void Init();
  // Initialises first when needed; a length below 1 does nothing more.
  void Update(const void* data, int32_t length);
  // The digest (outputLength bytes) into out; 200 when out cannot grow. Ends the hash.
  int Final(ByteString& out);
  // The digest into a caller's buffer of outputLength bytes. Ends the hash.
  void Final(uint8_t* out);

  int32_t initialised = 0;
  int32_t outputLength = 64;  // 1 to 64, read when the state initialises
  uint8_t block[128] = {};
  uint64_t h[8] = {};
  uint64_t t[2] = {};
  int32_t buffered = 0;

 private:
  void Compress(const uint8_t* data, bool last);
  void Finish();
};

// BLAKE2b-512 of one message, into 64 bytes.
void BLAKE2b512(const void* data, int32_t length, uint8_t out[64]);

}  // namespace tavrel

// RC4: the key-scheduling algorithm and the output generator, with no bytes discarded. The
// indexes survive calls, so data may be split anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class RC4Context {
 public:
  ~RC4Context();
  int SetKey(const uint8_t* key, int32_t length);  // 1 to 256 bytes (2005 otherwise)
  void Crypt(const uint8_t* in, size_t length, uint8_t* out);

 private:
  uint8_t s_[256] = {};
  uint8_t i_ = 0, j_ = 0;
};

}  // namespace tavrel

// Bounded reading and big-endian writing of TLS message bytes. A reader that runs out of data
// fails with 1080 and stays failed.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultShortData = 1080;

class WireReader {
 public:
  WireReader(const uint8_t* data, int32_t length) : data_(data), length_(length) {}
  explicit WireReader(const ByteString& s) : WireReader(s.Bytes(), s.Length()) {}

  int32_t Remaining() const { return length_ - offset_; }
  int32_t Offset() const { return offset_; }
  const uint8_t* Here() const { return data_ + offset_; }
  bool Failed() const { return failed_; }
  int Result() const { return failed_ ? kResultShortData : 0; }

  // An n-byte big-endian integer (n 1 to 4); 0 once failed.
  uint32_t ReadUInt(int32_t n);
  // n bytes into out (appended when append is set).
  bool ReadBytes(int32_t n, ByteString& out);
  // A vector with a lengthBytes-long length (1 or 2, 3) into out.
  bool ReadVector(int32_t lengthBytes, ByteString& out);
  bool Skip(int32_t n);

 private:
  bool Need(int32_t n);

  const uint8_t* data_;
  int32_t length_;
  int32_t offset_ = 0;
  bool failed_ = false;
};

// Appends an n-byte big-endian integer.
int AppendUInt(ByteString& out, uint32_t value, int32_t n);
// Appends a vector with a lengthBytes-long length (0: the bytes alone).
int AppendVector(ByteString& out, const uint8_t* data, int32_t length, int32_t lengthBytes);
// Writes value into n bytes at offset of out (which must hold them).
void PatchUInt(ByteString& out, int32_t offset, uint32_t value, int32_t n);

}  // namespace tavrel

// The working record of one NTLM message: the little-endian readers a CHALLENGE is taken apart
// with and the writers the NEGOTIATE and AUTHENTICATE messages are built with. Readers never go
// past the size; a read that would is cut short and marks the record as overrun, so a caller can
// refuse a message that was shorter than its fields said.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// A write of more bytes than any field has, or a field offset outside the message.
constexpr int kResultNtlmWriteOverflow = 508;
extern const char kNtlmWriteOverflowText[];  // "Error in WriteInt: Attempt to overflow buffer."

class NtlmMessage {
 public:
  NtlmMessage() = default;

  // Copies the bytes in; size becomes their length and the cursor 0.
  int Init(const void* data, int32_t length);

  // The value of the next n bytes (1 to 4); the cursor advances by n. Bytes past the size read as
  // zero and set the overrun mark.
  uint32_t ReadUIntBE(int32_t n);
  uint32_t ReadUIntLE(int32_t n);
  // Copies the next n bytes, at most up to the size, and advances past them.
  int ReadBytes(int32_t n, ByteString& out);
  // Copies the bytes up to the next zero byte (or the end) and advances past the zero.
  int ReadCString(ByteString& out);
  bool Overrun() const { return overrun_; }

  int AppendSignature();
  // value as n little-endian bytes: n is 1, 2 or 4, or 8 for eight zero bytes; n above 100: 508.
  int AppendInt(uint32_t value, int32_t n);
  int AppendInt64(uint64_t value);
  // Overwrites n little-endian bytes at offset; 508 when they do not lie inside the message.
  int WriteIntAt(int32_t offset, uint32_t value, int32_t n);
  int AppendVersion();
  // Non-empty data: length, maximum length and the current message length as offset at
  // fieldOffset, then the data appended. A field longer than 65535 bytes cannot be described:
  // 508. Empty data: nothing.
  int AppendSecurityBuffer(int32_t fieldOffset, const void* data, int32_t length);

  const TextString& Data() const { return data_; }
  TextString& Data() { return data_; }
  int32_t Size() const { return size_; }
  int32_t Cursor() const { return cursor_; }
  void SetCursor(int32_t cursor) { cursor_ = cursor; }
  const char* ErrorText() const { return errorText_; }

 private:
  int Fail();
  uint32_t ReadUInt(int32_t n, bool bigEndian);

  TextString data_;
  int32_t size_ = 0;
  int32_t cursor_ = 0;
  const char* errorText_ = nullptr;
  bool overrun_ = false;
};

}  // namespace tavrel

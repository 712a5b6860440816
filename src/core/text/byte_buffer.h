// ByteBuffer: the handle through which binary protocol messages are built and parsed. One
// cursor serves reading and writing: writers append at the end and advance it by what they
// appended, readers check the bytes left after it before they take anything. Integers are
// big-endian. The bytes live in a reference-counted SharedBytes body made on first use; copying
// a handle copies the bytes, so two handles never share a body.
//
// Result codes: 0 success, 200 heap exhausted, 1080 read or range past the end of the bytes.
// The byte readers and peekers return -1 (a value, not a code) when no byte is there.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultPastEnd = 1080;

struct SharedBytes {
  int32_t references = 1;
  TextString bytes;

  int AssignBytes(const void* data, int32_t offset, int32_t length);
  int AssignString(const ByteString& string);
  int AssignShared(const SharedBytes& other);
  int AppendByte(uint8_t byte);
};

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer& other) { Assign(other); }
  ByteBuffer& operator=(const ByteBuffer& other) {
    Assign(other);
    return *this;
  }
  ByteBuffer(ByteBuffer&& other) noexcept : cursor_(other.cursor_), body_(other.body_) {
    other.body_ = nullptr;
    other.cursor_ = 0;
  }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer() { Release(); }

  // Handles over a copy of bytes (cursor 0); empty when the copy cannot be made.
  static ByteBuffer FromBytes(const void* data, int32_t offset, int32_t length);
  static ByteBuffer FromString(const ByteString& string);

  // Gives a body to a handle that has none (cursor 0); false when it cannot be allocated.
  bool EnsureShared();
  // Drops the handle's reference; the handle can be used again afterwards (empty, cursor 0).
  void Release();

  int AssignBytes(const void* data, int32_t offset, int32_t length);
  // Copies other's bytes and cursor.
  int Assign(const ByteBuffer& other);

  int32_t Size() const;
  const uint8_t* Data() const;
  // The byte at offset and the number of bytes from there; the empty text and 0 when none.
  const uint8_t* DataAt(int32_t offset, int32_t* remaining) const;
  int32_t Cursor() const { return cursor_; }
  void SetCursor(int32_t cursor) { cursor_ = cursor < 0 ? 0 : cursor; }
  // Bytes left after the cursor (0 when it is at or past the end).
  int32_t Remaining() const;

  // ---- writers: append, advance the cursor
  int WriteByte(uint32_t v) { return WriteBigEndian(v, 1); }
  int WriteUInt16(uint32_t v) { return WriteBigEndian(v, 2); }
  int WriteUInt24(uint32_t v) { return WriteBigEndian(v, 3); }
  int WriteUInt32(uint32_t v) { return WriteBigEndian(v, 4); }
  int WriteUInt64(uint64_t v) { return WriteBigEndian(v, 8); }
  int WriteBytes(const void* data, int32_t offset, int32_t length);
  int WriteString(const ByteString& string);
  // Appends the whole content of other (its cursor does not matter).
  int WriteBuffer(const ByteBuffer& other);
  // A 32-bit length, then the bytes.
  int WriteBlock(const void* data, int32_t length);
  int WriteBlockString(const ByteString& string);
  int WriteBlockCStr(const char* text);

  // ---- fix-up writers: overwrite at an offset, growing the bytes when needed; cursor unchanged
  int WriteAt(const void* data, int32_t offset, int32_t length);
  int PutUInt16At(int32_t offset, uint32_t v) { return PutBigEndianAt(offset, v, 2); }
  int PutUInt24At(int32_t offset, uint32_t v) { return PutBigEndianAt(offset, v, 3); }
  int PutUInt32At(int32_t offset, uint32_t v) { return PutBigEndianAt(offset, v, 4); }

  // ---- range checks and readers
  int CheckRange(int32_t offset, int32_t length);
  int CheckAvailable(int32_t n) { return CheckRange(cursor_, n); }
  int ReadUInt16(uint32_t* value) { return ReadBigEndian(2, value); }
  int ReadUInt24(uint32_t* value) { return ReadBigEndian(3, value); }
  int ReadUInt32(uint32_t* value) { return ReadBigEndian(4, value); }
  // The value read, or -1 when too few bytes remain; values of 2^31 and above come out
  // negative from the 32-bit one.
  int32_t ReadUInt16Value() { return ReadValue(2); }
  int32_t ReadUInt24Value() { return ReadValue(3); }
  int32_t ReadUInt32Value() { return ReadValue(4); }
  int32_t ReadByte();
  int ReadSignedByte(int32_t* value);
  int32_t PeekByte(int32_t offset) { return PeekBigEndian(offset, 1); }
  int32_t PeekUInt16(int32_t offset) { return PeekBigEndian(offset, 2); }
  int32_t PeekUInt24(int32_t offset) { return PeekBigEndian(offset, 3); }
  // Copies min(n, remaining) bytes into out (n <= 0: nothing, 0); 1 when no byte is left.
  int Read(int32_t n, ByteString* out);
  // An SSH "string": a 32-bit length and that many bytes. 1080 when fewer than 4 bytes remain,
  // -1 when the length is negative or beyond the bytes after it (the cursor then stays).
  int ReadString(ByteString& out);
  // A 32-bit bit count c and (c + 7) / 8 bytes of a big-endian number; 1080 when short.
  int ReadBitCountMPInt(ByteString& out);
  // Copies min(n, remaining) bytes to destination + destinationOffset.
  int ReadInto(void* destination, int32_t destinationOffset, int32_t n);
  // Copies length bytes from offset; 1080 (nothing copied) when they are not all there.
  int CopyOut(int32_t offset, int32_t length, void* destination, int32_t destinationOffset);

 private:
  int WriteBigEndian(uint64_t v, int32_t n);
  int ReadBigEndian(int32_t n, uint32_t* value);
  int32_t ReadValue(int32_t n);
  int PutBigEndianAt(int32_t offset, uint32_t v, int32_t n);
  int32_t PeekBigEndian(int32_t offset, int32_t n);
  TextString* Bytes() { return body_ ? &body_->bytes : nullptr; }

  int32_t cursor_ = 0;
  SharedBytes* body_ = nullptr;
};

}  // namespace tavrel

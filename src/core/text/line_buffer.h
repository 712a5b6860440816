// LineBuffer: a fixed-capacity receive buffer that hands its data out in units: everything
// buffered, one line (CR, LF, CR LF or LF CR end a line, also when the pair is split across two
// reads), or the data up to a terminator. It never grows: data that does not fit is refused.
// Operations return 1 for success and 0 for failure or "nothing".
#pragma once

#include <cstdint>

namespace tavrel {

class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { Free(); }

  int Reserve(uint32_t capacity);
  // Frees the block and the terminator; the line mode and the pending terminator stay.
  void Release();
  // Release, and the two mode bytes cleared.
  void Free();

  int SetTerminator(const void* bytes, uint32_t length);
  void GetTerminator(const char** bytes, uint32_t* length) const;
  void SetLineMode(bool on);
  void Compact();

  int Append(const void* bytes, uint32_t n);
  int GetWriteSpace(char** pointer, uint32_t* size);
  int Commit(uint32_t n);

  int ReadAvailable(const char** pointer, uint32_t* n);
  int ReadLine(const char** pointer, uint32_t* length);
  int ReadToken(const char** pointer, uint32_t* length);

  uint32_t Capacity() const { return capacity_; }
  uint32_t Length() const { return length_; }
  uint32_t Offset() const { return offset_; }
  bool IsLineMode() const { return lineMode_ != 0; }
  uint8_t PendingTerminator() const { return pending_; }

 private:
  char* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t offset_ = 0;
  uint32_t length_ = 0;
  char* terminator_ = nullptr;
  uint32_t terminatorLength_ = 0;
  uint8_t lineMode_ = 0;
  uint8_t pending_ = 0;
};

}  // namespace tavrel

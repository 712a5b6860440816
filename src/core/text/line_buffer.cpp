#include "core/text/line_buffer.h"

#include <cstring>

#include "platform/heap.h"

namespace tavrel {
namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;

}  // namespace

int LineBuffer::Reserve(uint32_t capacity) {
  if (data_ && capacity_ == capacity) {
    offset_ = 0;
    length_ = 0;
    return 1;
  }
  plat::HeapFree(data_);
  data_ = nullptr;
  capacity_ = offset_ = length_ = 0;
  data_ = static_cast<char*>(plat::HeapAlloc(static_cast<size_t>(capacity) + 1));
  if (data_) capacity_ = capacity;
  return data_ != nullptr;
}

void LineBuffer::Release() {
  plat::HeapFree(data_);
  plat::HeapFree(terminator_);
  data_ = nullptr;
  terminator_ = nullptr;
  capacity_ = offset_ = length_ = terminatorLength_ = 0;
}

void LineBuffer::Free() {
  Release();
  lineMode_ = 0;
  pending_ = 0;
}

int LineBuffer::SetTerminator(const void* bytes, uint32_t length) {
  plat::HeapFree(terminator_);
  terminator_ = nullptr;
  terminatorLength_ = 0;
  if (length == 0) return 1;
  terminator_ = static_cast<char*>(plat::HeapAlloc(static_cast<size_t>(length) + 1));
  if (!terminator_) return 0;
  std::memcpy(terminator_, bytes, length);
  terminator_[length] = 0;
  terminatorLength_ = length;
  return 1;
}

void LineBuffer::GetTerminator(const char** bytes, uint32_t* length) const {
  *bytes = terminator_ ? terminator_ : "";
  *length = terminatorLength_;
}

void LineBuffer::SetLineMode(bool on) {
  pending_ = 0;
  lineMode_ = on ? 1 : 0;
  if (on)
    SetTerminator("\r\n", 2);
  else
    SetTerminator(nullptr, 0);
}

void LineBuffer::Compact() {
  if (offset_ == 0) return;
  if (length_) std::memmove(data_, data_ + offset_, length_);
  offset_ = 0;
}

int LineBuffer::Append(const void* bytes, uint32_t n) {
  if (!data_ || n > capacity_ - length_) return 0;
  if (n > capacity_ - length_ - offset_) Compact();
  std::memcpy(data_ + offset_ + length_, bytes, n);
  length_ += n;
  return 1;
}

int LineBuffer::GetWriteSpace(char** pointer, uint32_t* size) {
  uint32_t free = capacity_ - length_;
  if (free == 0 || free == offset_) Compact();
  if (*size <= free && free != 0) {
    if (*size > capacity_ - length_ - offset_) Compact();
    *pointer = data_ + offset_ + length_;
    *size = capacity_ - length_ - offset_;
    return *size != 0;
  }
  Compact();
  *pointer = data_ + length_;
  *size = capacity_ - length_;
  return 0;
}

int LineBuffer::Commit(uint32_t n) {
  if (n > capacity_ - length_ || n > capacity_ - length_ - offset_) return 0;
  length_ += n;
  return 1;
}

int LineBuffer::ReadAvailable(const char** pointer, uint32_t* n) {
  if (length_ == 0) {
    *pointer = "";
    *n = 0;
    return 0;
  }
  if (*n == 0 || *n > length_) *n = length_;
  *pointer = data_ + offset_;
  offset_ += *n;
  length_ -= *n;
  if (length_ == 0) offset_ = 0;
  return 1;
}

int LineBuffer::ReadLine(const char** pointer, uint32_t* length) {
  *pointer = nullptr;
  *length = 0;
  if (length_ == 0) return 0;
  const uint8_t* start = reinterpret_cast<const uint8_t*>(data_ + offset_);
  if (pending_ && start[0] == pending_) {
    // The second byte of a pair split across two reads.
    ++offset_;
    --length_;
    ++start;
    pending_ = 0;
    if (length_ == 0) {
      offset_ = 0;
      return 0;
    }
  }
  uint32_t i = 0;
  while (i < length_ && start[i] != kCR && start[i] != kLF) ++i;
  if (i == length_) {
    Compact();
    return 0;
  }
  *pointer = reinterpret_cast<const char*>(start);
  *length = i;
  uint32_t consumed;
  if (i + 1 == length_) {
    consumed = i + 1;
    pending_ = static_cast<uint8_t>(23 - start[i]);
  } else {
    consumed = start[i] + start[i + 1] == 23 ? i + 2 : i + 1;
    pending_ = 0;
  }
  offset_ += consumed;
  length_ -= consumed;
  // The line stays valid until the next operation that stores data.
  if (length_ == 0) offset_ = 0;
  return 1;
}

int LineBuffer::ReadToken(const char** pointer, uint32_t* length) {
  if (!terminator_) return ReadAvailable(pointer, length);
  if (lineMode_) return ReadLine(pointer, length);
  const char* start = data_ + offset_;
  for (uint32_t k = 0; length_ >= terminatorLength_ && k <= length_ - terminatorLength_; ++k) {
    if (std::memcmp(start + k, terminator_, terminatorLength_) == 0) {
      *pointer = start;
      *length = k;
      offset_ += k + terminatorLength_;
      length_ -= k + terminatorLength_;
      if (length_ == 0) offset_ = 0;
      return 1;
    }
  }
  Compact();
  *pointer = nullptr;
  *length = 0;
  return 0;
}

}  // namespace tavrel

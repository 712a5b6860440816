// The input a JSON document has been given, kept so that raw subtrees can be read back by their
// offsets; always followed by a zero byte. Its block outlives an emptying: a reader takes one
// service answer after another, mostly of like size, and a large block taken afresh from the
// system each time costs a page fault for every page it is written over.
#pragma once

#include <cstdint>

namespace tavrel {

class JSONInputCache {
 public:
  JSONInputCache() = default;
  JSONInputCache(const JSONInputCache&) = delete;
  JSONInputCache& operator=(const JSONInputCache&) = delete;
  ~JSONInputCache();

  const char* CStr() const { return data_ ? data_ : kNothing; }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(CStr()); }
  // The bytes themselves (null while no block is held).
  char* Data() { return data_; }
  int32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }

  // Appends the bytes. 0, or 200 when the heap is exhausted (the content stays).
  int Append(const char* data, int32_t length);
  // Keeps only the bytes from `from` on, moved to the front.
  void KeepFrom(int32_t from);
  // Empties the cache. The block stays for the next input unless it is larger than
  // kKeptBytes; with ZeroMemory on, what it held is wiped first.
  void Clear();

  static constexpr int32_t kKeptBytes = 16 * 1024 * 1024;

 private:
  void Release();
  static constexpr char kNothing[1] = {0};
  char* data_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;  // bytes of content the block holds, less the terminator
};

}  // namespace tavrel

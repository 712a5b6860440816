#include "docs/json/json_input_cache.h"

#include <cstddef>
#include <cstring>

#include "core/process_switches.h"
#include "core/text/inline_buffer.h"
#include "platform/heap.h"

namespace tavrel {

JSONInputCache::~JSONInputCache() {
  Release();
}

int JSONInputCache::Append(const char* data, int32_t length) {
  if (length <= 0) return 0;
  if (length > INT32_MAX - 1 - length_) return kResultOutOfMemory;
  const int32_t needed = length_ + length;
  if (needed > capacity_) {
    // Half as much again, as byte strings grow, so that input fed in pieces is copied seldom;
    // the first piece gets just its size: most documents come whole, in one piece, and the
    // spare half of a large one would be held, unused, as long as the tree.
    const int64_t grown = static_cast<int64_t>(needed) + (length_ > 0 ? needed / 2 : 0);
    const int32_t capacity = grown > INT32_MAX - 1 ? INT32_MAX - 1 : static_cast<int32_t>(grown);
    char* block = static_cast<char*>(plat::HeapAlloc(static_cast<size_t>(capacity) + 1));
    if (!block) return kResultOutOfMemory;
    // Both copies are made before the old block goes: the bytes may lie in it.
    if (length_ > 0) std::memcpy(block, data_, static_cast<size_t>(length_));
    std::memcpy(block + length_, data, static_cast<size_t>(length));
    Release();
    data_ = block;
    capacity_ = capacity;
  } else {
    std::memmove(data_ + length_, data, static_cast<size_t>(length));
  }
  length_ = needed;
  data_[length_] = 0;
  return 0;
}

void JSONInputCache::KeepFrom(int32_t from) {
  if (from <= 0) return;
  if (from >= length_) {
    if (IsZeroMemoryEnabled() && data_) plat::WipeBytes(data_, static_cast<size_t>(length_));
    length_ = 0;
  } else {
    const int32_t keep = length_ - from;
    std::memmove(data_, data_ + from, static_cast<size_t>(keep));
    if (IsZeroMemoryEnabled()) plat::WipeBytes(data_ + keep, static_cast<size_t>(from));
    length_ = keep;
  }
  if (data_) data_[length_] = 0;
}

void JSONInputCache::Clear() {
  if (capacity_ > kKeptBytes) {
    Release();
    return;
  }
  KeepFrom(length_);
}

void JSONInputCache::Release() {
  if (data_) {
    if (IsZeroMemoryEnabled()) plat::WipeBytes(data_, static_cast<size_t>(length_));
    plat::HeapFree(data_);
  }
  data_ = nullptr;
  length_ = capacity_ = 0;
}

}  // namespace tavrel

// What the string coders share: appending output whose size is known before it is written, and
// the length of a content up to its first zero byte (the coders stop there).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text/inline_buffer.h"

namespace tavrel {

// Grows target by size bytes and lets fill(out, bytes) write them. Input lying inside the target
// is copied first, since the growth may move it. 0 or 200; the target keeps its old content on
// failure.
template <class S, class Fill>
int AppendComputed(S& target, int64_t size, const void* data, int32_t length, Fill fill) {
  if (size <= 0) return 0;
  if (size > INT32_MAX - int64_t{target.Length()}) return kResultOutOfMemory;
  const char* src = static_cast<const char*>(data);
  const char* base = target.CStr();
  if (src && src < base + target.Length() + 1 && src + length > base) {
    S copy;
    int result = copy.Assign(data, length);
    if (result) return result;
    return AppendComputed(target, size, copy.CStr(), length, fill);
  }
  int32_t old = target.Length();
  int result = target.SetData(old + static_cast<int32_t>(size), nullptr);
  if (result) return result;
  fill(target.Data() + old, reinterpret_cast<const uint8_t*>(src));
  return 0;
}

// The content's length up to its first zero byte.
template <class S>
int32_t CStrLength(const S& text) {
  const void* zero = std::memchr(text.CStr(), 0, static_cast<std::size_t>(text.Length()));
  return zero ? static_cast<int32_t>(static_cast<const char*>(zero) - text.CStr()) : text.Length();
}

}  // namespace tavrel

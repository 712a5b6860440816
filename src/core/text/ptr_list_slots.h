// PointerSlots<T>: pointer slots kept as the bytes of one ByteString, the storage of PtrList and
// CountedPtrList. The slots grow by the byte-string rule; they are read and written through
// memcpy, since the string's bytes carry no alignment promise. Indexes are not checked here.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text/byte_string.h"

namespace tavrel {

template <class T>
class PointerSlots {
 public:
  static constexpr int32_t kSlotSize = static_cast<int32_t>(sizeof(T*));
  static constexpr int32_t kMaxSlots = INT32_MAX / kSlotSize;

  int32_t Count() const { return bytes_.Length() / kSlotSize; }
  bool OnHeap() const { return bytes_.IsOnHeap(); }

  T* Get(int32_t i) const {
    T* element;
    std::memcpy(&element, bytes_.Data() + i * kSlotSize, sizeof element);
    return element;
  }
  void Set(int32_t i, T* element) {
    std::memcpy(bytes_.Data() + i * kSlotSize, &element, sizeof element);
  }
  T** Address(int32_t i) { return reinterpret_cast<T**>(bytes_.Data() + i * kSlotSize); }

  // Moves the slots after i (up to count) down one place over slot i.
  void CloseGap(int32_t i, int32_t count) {
    char* base = bytes_.Data();
    std::memmove(base + i * kSlotSize, base + (i + 1) * kSlotSize,
                 static_cast<std::size_t>(count - i - 1) * kSlotSize);
  }

  // Resizes to n slots keeping the first ones; new slots are null with zeroFill, else unset.
  int Resize(int32_t n, bool zeroFill) {
    if (n < 0) n = 0;
    if (n > kMaxSlots) return kResultOutOfMemory;
    return zeroFill ? bytes_.SetLength(n * kSlotSize) : bytes_.SetData(n * kSlotSize, nullptr);
  }
  void Clear() { bytes_.Clear(); }

 private:
  ByteString bytes_;
};

}  // namespace tavrel

// InlineBuffer<N>: the byte string of the library. Content of up to N bytes lives in an inline
// area inside the object; longer content moves to a process-heap block that grows by half again
// of the requested length. The content is always followed by a zero byte, may itself hold zero
// bytes, and with the process-wide ZeroMemory switch on every byte given back is wiped first.
//
// Result codes: 0 success, 200 heap exhausted, 434 failed code-page conversion.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/process_switches.h"
#include "platform/heap.h"

namespace tavrel {

constexpr int kResultOutOfMemory = 200;
constexpr int kResultBadIndex = 432;
constexpr int kResultConversionFailed = 434;

// A zero-terminated empty text that lives for the whole process.
extern const char kEmptyText[1];

template <int N>
class InlineBuffer {
  static_assert(N > 0, "inline capacity must be positive");

 public:
  static constexpr int kInlineCapacity = N;

  InlineBuffer() noexcept { inline_[0] = 0; }
  InlineBuffer(const InlineBuffer& other) : InlineBuffer() { AssignString(other); }
  InlineBuffer(InlineBuffer&& other) noexcept : InlineBuffer() { TakeFrom(other); }
  InlineBuffer& operator=(const InlineBuffer& other) {
    AssignString(other);
    return *this;
  }
  InlineBuffer& operator=(InlineBuffer&& other) noexcept {
    if (this != &other) {
      Clear();
      TakeFrom(other);
    }
    return *this;
  }
  virtual ~InlineBuffer() { Clear(); }

  // The process-wide ZeroMemory switch; the same answer for every instance.
  virtual bool IsZeroMemoryOn() const { return IsZeroMemoryEnabled(); }

  // ---- reading
  char* Data() { return heap_ ? heap_ : inline_; }
  const char* Data() const { return heap_ ? heap_ : inline_; }
  const char* CStr() const { return Data(); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(Data()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(Data()); }
  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  bool IsOnHeap() const { return heap_ != nullptr; }

  // ---- core operations
  // Wipes size bytes of the block when ZeroMemory is on, then frees it when release is set.
  void WipeAndFree(void* block, int32_t size, bool release) const {
    if (!block) return;
    if (IsZeroMemoryOn() && size > 0) SecureWipe(block, static_cast<std::size_t>(size));
    if (release) plat::HeapFree(block);
  }

  // Empties the string and gives its memory back.
  int Clear() {
    inline_[0] = 0;
    if (N >= 1) inline_[1] = 0;
    inline_[N] = 0;
    WipeAndFree(inline_, N + 1, false);
    capacity_ = N;
    WipeAndFree(heap_, length_, true);
    heap_ = nullptr;
    length_ = 0;
    return 0;
  }

  // The central resize: the length becomes n (negative counts as 0). With a source the content
  // becomes n bytes of it (it may point into this string); with none the first min(n, old length)
  // bytes are kept and any bytes beyond the old length are left uninitialised.
  int SetData(int32_t n, const void* source) {
    if (n < 0) n = 0;
    const char* src = static_cast<const char*>(source);
    if (n > N) {
      if (n > capacity_) {
        int32_t newCapacity = n + n / 2;
        std::size_t blockSize = static_cast<std::size_t>(newCapacity) + 1;
        if (!src) {
          if (!heap_) {
            char* block = static_cast<char*>(plat::HeapAlloc(blockSize));
            if (!block) return kResultOutOfMemory;
            std::memcpy(block, inline_, static_cast<std::size_t>(length_));
            heap_ = block;
          } else {
            char* block = static_cast<char*>(GrowHeap(blockSize));
            if (!block) return kResultOutOfMemory;
            heap_ = block;
          }
        } else {
          char* block = static_cast<char*>(plat::HeapAlloc(blockSize));
          if (!block) return kResultOutOfMemory;
          std::memcpy(block, src, static_cast<std::size_t>(n));  // before the old block goes
          if (heap_) WipeAndFree(heap_, length_, true);
          heap_ = block;
        }
        capacity_ = newCapacity;
      } else if (src) {
        std::memmove(heap_, src, static_cast<std::size_t>(n));
      }
      heap_[n] = 0;
      length_ = n;
      return 0;
    }
    if (heap_) {
      std::memmove(inline_, src ? src : heap_, static_cast<std::size_t>(n));
      capacity_ = N;
      WipeAndFree(heap_, length_, true);
      heap_ = nullptr;
    } else if (src) {
      std::memmove(inline_, src, static_cast<std::size_t>(n));
    }
    inline_[n] = 0;
    length_ = n;
    return 0;
  }

  // Like SetData without a source, but new bytes between the old and the new length are zero.
  int SetLength(int32_t n) {
    if (n < 0) n = 0;
    if (n == length_) return 0;
    int32_t old = length_;
    int result = SetData(n, nullptr);
    if (result == 0 && n > old) std::memset(Data() + old, 0, static_cast<std::size_t>(n - old));
    return result;
  }

  int Assign(const void* data, int32_t length) { return SetData(length < 0 ? 0 : length, data); }
  int AssignCStr(const char* text) {
    return text ? Assign(text, static_cast<int32_t>(std::strlen(text))) : SetData(0, nullptr);
  }
  template <int M>
  int AssignString(const InlineBuffer<M>& other) {
    return SetData(other.Length(), other.Data());
  }

  // Appends length bytes; a null pointer or a length below 1 appends nothing.
  int Append(const void* data, int64_t length) {
    if (!data || length < 1) return 0;
    int32_t old = length_;
    const char* src = static_cast<const char*>(data);
    // The source may lie inside this string, which a growth can move.
    const char* base = Data();
    bool inside = src >= base && src < base + old + 1;
    std::ptrdiff_t offset = src - base;
    int result = SetData(old + static_cast<int32_t>(length), nullptr);
    if (result != 0) return result;
    if (inside) src = Data() + offset;
    std::memmove(Data() + old, src, static_cast<std::size_t>(length));
    return 0;
  }
  int AppendCStr(const char* text) {
    return text ? Append(text, static_cast<int64_t>(std::strlen(text))) : 0;
  }
  template <int M>
  int AppendString(const InlineBuffer<M>& other) {
    return Append(other.Data(), other.Length());
  }
  int AppendByte(uint8_t byte) { return Append(&byte, 1); }

  // Byte access for loops that know their bounds.
  char& operator[](int32_t i) { return Data()[i]; }
  const char& operator[](int32_t i) const { return Data()[i]; }

  // Storage layout, for the tests of the growth rule.
  const char* InlineArea() const { return inline_; }

 protected:
  static void SecureWipe(void* block, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
    while (size--) *p++ = 0;
  }

 private:
  // Grows the heap block; on failure the old block stays as it was.
  void* GrowHeap(std::size_t blockSize) {
    if (!IsZeroMemoryOn()) return plat::HeapReAlloc(heap_, blockSize);
    // With ZeroMemory on, a block the heap would move must be wiped first: move it ourselves.
    void* block = plat::HeapAlloc(blockSize);
    if (!block) return nullptr;
    std::memcpy(block, heap_, static_cast<std::size_t>(length_) + 1);
    WipeAndFree(heap_, capacity_ + 1, true);
    return block;
  }

  void TakeFrom(InlineBuffer& other) noexcept {
    if (other.heap_) {
      heap_ = other.heap_;
      length_ = other.length_;
      capacity_ = other.capacity_;
      other.heap_ = nullptr;
      other.length_ = 0;
      other.capacity_ = N;
      other.inline_[0] = 0;
    } else {
      std::memcpy(inline_, other.inline_, static_cast<std::size_t>(other.length_) + 1);
      length_ = other.length_;
      other.Clear();
    }
  }

  char inline_[N + 1];
  char* heap_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = N;
};

}  // namespace tavrel

// InlineBuffer<N>: the byte string of the library. Content of up to N bytes lives in an inline
// area inside the object; longer content moves to a process-heap block that grows by half again
// of the requested length. The content is always followed by a zero byte, may itself hold zero
// bytes, and with the process-wide ZeroMemory switch on every byte given back is wiped first.
//
// Result codes: 0 success, 200 heap exhausted, 432 bad index or range, 434 failed code-page
// conversion. Searches and comparisons never fail: out-of-range arguments give -1, 0 or the
// empty text. Letters are the ASCII letters; nothing here consults a locale except the two
// comparisons that name lstrcmpA and lstrcmpiA.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/codec/punycode.h"
#include "core/process_switches.h"
#include "core/text/byte_string_encode.h"
#include "core/text/byte_string_search.h"
#include "core/text/byte_string_utf8.h"
#include "core/text/text_utils.h"
#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/text.h"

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

  // Shortens the content to n bytes (0 <= n <= length) without giving any memory back: a heap
  // block stays the storage even when n fits the inline area, so a string that is filled,
  // emptied and filled again does not allocate (and fault in) a fresh block each time. With
  // ZeroMemory on the dropped bytes are wiped. 432 for an n outside 0..length.
  int TruncateKeepCapacity(int32_t n) {
    if (n < 0 || n > length_) return kResultBadIndex;
    char* d = Data();
    if (IsZeroMemoryOn() && n < length_) {
      SecureWipe(d + n, static_cast<std::size_t>(length_ - n));
    }
    d[n] = 0;
    length_ = n;
    return 0;
  }
  // Empties the string; a heap block of at most maxKeep bytes of capacity is kept for the next
  // content (a larger one is given back, as Clear does).
  int ClearKeepCapacity(int32_t maxKeep) {
    if (capacity_ > maxKeep) return Clear();
    return TruncateKeepCapacity(0);
  }
  // Removes the first n bytes (all of them for n >= length), keeping the storage.
  int DeleteLeftKeepCapacity(int32_t n) {
    if (n < 1) return 0;
    if (n >= length_) return TruncateKeepCapacity(0);
    char* d = Data();
    std::memmove(d, d + n, static_cast<std::size_t>(length_ - n));
    return TruncateKeepCapacity(length_ - n);
  }

  // The central resize: the length becomes n (negative counts as 0). With a source the content
  // becomes n bytes of it (it may point into this string); with none the first min(n, old length)
  // bytes are kept and any bytes beyond the old length are left uninitialised.
  int SetData(int32_t n, const void* source) {
    if (n < 0) n = 0;
    const char* src = static_cast<const char*>(source);
    if (n > N) {
      if (n > capacity_) {
        // Half again of n, in 64 bits: past 2^31 - 1 the capacity leaves the length model.
        const int64_t grown = int64_t{n} + n / 2;
        if (grown > INT32_MAX) return kResultOutOfMemory;
        const int32_t newCapacity = static_cast<int32_t>(grown);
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
  // Takes the content of a string of any inline size: a heap block changes owner without a copy
  // (large decoded data moves between string kinds for free), inline content is copied. The other
  // string ends empty; on 200 both stay as they were.
  template <int M>
  int TakeString(InlineBuffer<M>& other) {
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return 0;
    if (!other.heap_) {
      if (int result = SetData(other.length_, other.inline_)) return result;
      other.Clear();
      return 0;
    }
    Clear();
    StealBlock(other);
    return 0;
  }

  // Appends length bytes; a null pointer or a length below 1 appends nothing.
  int Append(const void* data, int64_t length) {
    if (!data || length < 1) return 0;
    if (length <= capacity_ - length_) {
      // No growth: the storage stays where it is, so even a source inside it is safe.
      char* d = Data();
      std::memmove(d + length_, data, static_cast<std::size_t>(length));
      length_ += static_cast<int32_t>(length);
      d[length_] = 0;
      return 0;
    }
    int32_t old = length_;
    if (length > 0x7FFFFFFF - int64_t{old}) return kResultOutOfMemory;  // beyond 32-bit lengths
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
  int AppendByte(uint8_t byte) {
    if (length_ < capacity_) {
      char* d = Data();
      d[length_++] = static_cast<char>(byte);
      d[length_] = 0;
      return 0;
    }
    return Append(&byte, 1);
  }

  // ---- conversion from and to other code pages
  // Converts a zero-terminated UTF-16 text (null: empty) to the code page. The conversion counts
  // the terminator, so the stored length is one more than the text: the last byte is the zero.
  int AssignFromWide(const char16_t* text, uint32_t codePage) {
    static const char16_t kEmptyWide[1] = {0};
    return AssignConverted(text ? text : kEmptyWide, -1, codePage);
  }
  // Converts count UTF-16 units; the stored length is exactly the converted bytes.
  int AssignFromWideN(const char16_t* text, int32_t count, uint32_t codePage) {
    if (count == 0 || !text) return SetData(0, nullptr);
    return AssignConverted(text, count, codePage);
  }
  // Converts the content, read in the given code page (1200: UTF-16LE), to UTF-8 in place.
  // Content after an embedded zero byte (zero unit) is not converted.
  int ConvertToUTF8(uint32_t codePage) {
    char* work = nullptr;
    int32_t n = 0;
    int32_t size = 0;
    int result = bytes::ToUtf8Work(Data(), length_, codePage, IsZeroMemoryOn(), &work, &n, &size);
    if (result) return result;
    result = Assign(work, n);
    bytes::ReleaseWork(work, size, IsZeroMemoryOn());
    return result;
  }
  // True when the content is well-formed UTF-8 (a round trip through UTF-16 gives it back).
  bool IsValidUTF8() const { return bytes::IsValidUTF8(Data(), length_, IsZeroMemoryOn()); }
  // Replaces UTF-8 content by its UTF-16LE bytes (no terminating unit): 0, 200, or 434 with the
  // content unchanged.
  int Utf8ToUtf16() {
    if (length_ == 0) return 0;
    char* work = nullptr;
    int32_t n = 0;
    int result = bytes::Utf8ToUtf16Work(Data(), length_, IsZeroMemoryOn(), &work, &n);
    if (result) return result;
    const int32_t contentLength = length_;
    result = Assign(work, n);
    bytes::ReleaseWork(work, contentLength * 2, IsZeroMemoryOn());
    return result;
  }

  // ---- access and comparison
  char CharAt(int32_t i) const { return i >= 0 && i < length_ ? Data()[i] : 0; }
  // Never null: a bad index gives a process-wide empty text.
  const char* CharPtrAt(int32_t i) const { return i >= 0 && i < length_ ? Data() + i : kEmptyText; }
  int SetCharAt(int32_t i, char byte) {
    if (i >= 0 && i < length_) Data()[i] = byte;
    return 0;
  }
  int DropLast() { return length_ > 0 ? SetData(length_ - 1, nullptr) : 0; }

  template <int M>
  bool Equals(const InlineBuffer<M>& other) const {
    return length_ == other.Length() &&
           std::memcmp(Data(), other.Data(), static_cast<std::size_t>(length_)) == 0;
  }
  // Length -1: data is a zero-terminated text compared with lstrcmpA; otherwise exact bytes.
  bool EqualsBytes(const void* data, int32_t length) const {
    if (length == -1) return plat::lstrcmpA(CStr(), static_cast<const char*>(data)) == 0;
    if (length != length_) return false;
    return length == 0 ||
           (data && std::memcmp(Data(), data, static_cast<std::size_t>(length)) == 0);
  }
  bool EqualsNoCase(const char* text) const { return plat::lstrcmpiA(CStr(), text) == 0; }
  bool StartsWith(const char* text) const {
    std::size_t n = text ? std::strlen(text) : 0;
    return n <= static_cast<std::size_t>(length_) && std::memcmp(Data(), text, n) == 0;
  }
  bool EndsWith(const char* text) const {
    std::size_t n = text ? std::strlen(text) : 0;
    return n <= static_cast<std::size_t>(length_) &&
           std::memcmp(Data() + length_ - n, text, n) == 0;
  }
  bool Contains(const char* text) const { return Find(text, 0) != -1; }
  bool IsAscii() const {
    for (int32_t i = 0; i < length_; ++i)
      if (static_cast<uint8_t>(Data()[i]) >= 0x80) return false;
    return true;
  }
  // The first four bytes, big-endian; bytes a shorter string lacks count as zero.
  uint32_t GetUInt32BE() const {
    uint32_t value = 0;
    for (int32_t i = 0; i < 4; ++i) value = (value << 8) | (i < length_ ? Bytes()[i] : 0u);
    return value;
  }

  // ---- search (an index, or -1)
  int32_t FindChar(char byte, int32_t start) const {
    return bytes::FindChar(Data(), length_, byte, start);
  }
  int32_t ReverseFindChar(char byte, int32_t start) const {
    return bytes::ReverseFindChar(Data(), length_, byte, start);
  }
  int32_t Find(const char* text, int32_t start) const {
    return bytes::Find(Data(), length_, text, start);
  }
  int32_t FindOutsideQuotes(const char* text, int32_t start, bool quoteAware) const {
    return bytes::FindOutsideQuotes(Data(), length_, text, start, quoteAware);
  }
  int32_t FindNoCase(const char* text, int32_t start) const {
    return bytes::FindNoCase(Data(), length_, text, start);
  }
  int32_t ReverseFind(const char* text, int32_t start) const {
    return bytes::ReverseFind(Data(), length_, text, start);
  }
  int32_t FindBytes(const void* data, int32_t length, int32_t start, int32_t end) const {
    return bytes::FindBytes(Data(), length_, data, length, start, end);
  }

  // ---- editing
  int DeleteLeft(int32_t n) {
    if (n < 1) return 0;
    if (n >= length_) return SetData(0, nullptr);
    return SetData(length_ - n, Data() + n);
  }
  int Erase(int32_t pos, int32_t count) {
    if (pos < 0 || count < 0 || pos > length_ - count) return kResultBadIndex;
    char* d = Data();
    std::memmove(d + pos, d + pos + count, static_cast<std::size_t>(length_ - pos - count));
    return SetData(length_ - count, nullptr);
  }
  // Replaces oldLength bytes at pos with newLength bytes of data (zeros for null data).
  int Splice(int32_t pos, int32_t oldLength, const void* data, int32_t newLength) {
    if (pos < 0 || oldLength < 0 || newLength < 0 || pos > length_ - oldLength)
      return kResultBadIndex;
    if (Overlaps(data)) {
      InlineBuffer copy;
      int result = copy.Assign(data, newLength);
      return result ? result : Splice(pos, oldLength, copy.Data(), newLength);
    }
    if (newLength - oldLength > 0x7FFFFFFF - length_) return kResultOutOfMemory;
    const int32_t tail = length_ - pos - oldLength;
    const int32_t total = length_ - oldLength + newLength;
    if (newLength > oldLength) {
      int result = SetData(total, nullptr);
      if (result) return result;
      std::memmove(Data() + pos + newLength, Data() + pos + oldLength, static_cast<size_t>(tail));
    } else {
      std::memmove(Data() + pos + newLength, Data() + pos + oldLength, static_cast<size_t>(tail));
      SetData(total, nullptr);
    }
    if (data) {
      std::memcpy(Data() + pos, data, static_cast<std::size_t>(newLength));
    } else {
      std::memset(Data() + pos, 0, static_cast<std::size_t>(newLength));
    }
    return 0;
  }
  // Keeps bytes start..min(end, length)-1; an end below start empties the string.
  int Mid(int32_t start, int32_t end) {
    if (start < 0 || end < 0 || start >= length_) return kResultBadIndex;
    if (end < start) return SetData(0, nullptr);
    if (end > length_) end = length_;
    return SetData(end - start, Data() + start);
  }
  int MidFrom(int32_t start) {
    return start == length_ ? SetData(0, nullptr) : Mid(start, length_);
  }
  // Replaces every occurrence, left to right, without overlaps and without searching the
  // replacement again; a null replacement removes them. On failure the string is unchanged.
  int ReplaceAll(const void* pattern, int32_t patternLength, const void* replacement,
                 int32_t replacementLength) {
    if (!pattern || patternLength <= 0 || length_ < patternLength) return 0;
    InlineBuffer result;
    int32_t pos = 0;
    for (;;) {
      int32_t hit = FindBytes(pattern, patternLength, pos, -1);
      if (hit < 0) break;
      int code = result.Append(Data() + pos, hit - pos);
      if (!code && replacement) code = result.Append(replacement, replacementLength);
      if (code) return code;
      pos = hit + patternLength;
    }
    if (pos == 0) return 0;
    int code = result.Append(Data() + pos, length_ - pos);
    if (code) return code;
    *this = std::move(result);
    return 0;
  }
  int ReplaceAllCStr(const char* pattern, const char* replacement) {
    return ReplaceAll(pattern, pattern ? static_cast<int32_t>(std::strlen(pattern)) : 0,
                      replacement,
                      replacement ? static_cast<int32_t>(std::strlen(replacement)) : 0);
  }
  int AppendRepeated(char byte, int32_t count) {
    if (count < 1) return 0;
    if (count > 0x7FFFFFFF - length_) return kResultOutOfMemory;
    int32_t old = length_;
    int result = SetData(old + count, nullptr);
    if (!result) std::memset(Data() + old, byte, static_cast<std::size_t>(count));
    return result;
  }
  int AppendRange(const void* data, int32_t offset, int32_t length) {
    return data ? Append(static_cast<const char*>(data) + offset, length) : 0;
  }
  // Appends count bytes of data from its last byte backwards; without pad count is cut to
  // dataLength, with pad the positions beyond it append zero bytes.
  int AppendReversed(const void* data, int32_t dataLength, int32_t count, bool pad) {
    if (!pad && count > dataLength) count = dataLength;
    if (count < 1) return 0;
    if (count > 0x7FFFFFFF - length_) return kResultOutOfMemory;
    if (Overlaps(data)) {
      InlineBuffer copy;
      int result = copy.Assign(data, dataLength);
      return result ? result : AppendReversed(copy.Data(), dataLength, count, pad);
    }
    const uint8_t* src = static_cast<const uint8_t*>(data);
    int32_t old = length_;
    int result = SetData(old + count, nullptr);
    if (result) return result;
    uint8_t* out = Bytes() + old;
    for (int32_t i = 0; i < count; ++i)
      out[i] = (i < dataLength && src) ? src[dataLength - 1 - i] : 0;
    return 0;
  }
  int AppendNul() { return AppendByte(0); }
  int AppendWithNul(const void* data, int32_t length) {
    int result = Append(data, length);
    return result ? result : AppendNul();
  }
  int PadTo4() { return length_ % 4 ? SetLength(length_ + 4 - length_ % 4) : 0; }
  int AppendQuoted(const char* text) {
    if (!text) return 0;
    int result = AppendByte('"');
    if (!result) result = AppendCStr(text);
    if (!result) result = AppendByte('"');
    return result;
  }
  // Copies data folded for a header: see bytes::FoldInto. Width 0 is a plain Assign.
  int AssignFolded(const char* data, int32_t length, int32_t width) {
    if (width == 0) return Assign(data, length);
    if (!data || length < 0) length = 0;
    int64_t room = width > 0 ? bytes::FoldedRoom(length, width) : int64_t{length} * 3 + 4;
    if (room > 0x7FFFFFFF) return kResultOutOfMemory;
    InlineBuffer folded;
    int result = folded.SetData(static_cast<int32_t>(room), nullptr);
    if (result) return result;
    folded.SetData(bytes::FoldInto(folded.Data(), data, length, width), nullptr);
    *this = std::move(folded);
    return 0;
  }

  // ---- trimming and case
  // Removes leading and trailing bytes up to 0x20 (controls and space); bytes from 0x80 on are
  // text (UTF-8 sequences, Latin letters) and stay.
  int TrimSpace() {
    return TrimWhere([](uint8_t b) { return b <= 0x20; });
  }
  int TrimWhitespace() {
    return TrimWhere([](uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; });
  }
  int TrimChar(char byte) {
    return TrimWhere([byte](uint8_t b) { return b == static_cast<uint8_t>(byte); });
  }
  int TrimChars(const char* set) {
    if (!set) return 0;
    std::size_t n = std::strlen(set);
    return TrimWhere([set, n](uint8_t b) { return n && std::memchr(set, b, n) != nullptr; });
  }
  int ToLower() {
    char* d = Data();
    for (int32_t i = 0; i < length_; ++i)
      if (d[i] >= 'A' && d[i] <= 'Z') d[i] = static_cast<char>(d[i] + 32);
    return 0;
  }
  int ToUpper() {
    char* d = Data();
    for (int32_t i = 0; i < length_; ++i)
      if (d[i] >= 'a' && d[i] <= 'z') d[i] = static_cast<char>(d[i] - 32);
    return 0;
  }
  // Changes the byte order of UTF-16 content; an odd length changes nothing.
  int SwapBytePairs() {
    if (length_ % 2) return 0;
    char* d = Data();
    for (int32_t i = 0; i < length_; i += 2) std::swap(d[i], d[i + 1]);
    return 0;
  }

  // ---- numbers and encodings
  int32_t ToInt() const { return StrToInt(CStr()); }
  uint64_t ParseHex64() const { return bytes::ParseHex64(Data(), length_); }
  int AppendInt(int32_t v) { return AppendInt64(v); }
  int AppendUInt(uint32_t v) { return AppendInt64(v); }
  int AppendHex(uint32_t v) {
    char text[12];
    return Append(text, bytes::HexText(text, v));
  }
  int AppendInt64(int64_t v) {
    char text[24];
    return Append(text, Int64ToText(text, sizeof text, v));
  }
  int AssignInt64(int64_t v) {
    char text[24];
    return Assign(text, Int64ToText(text, sizeof text, v));
  }
  int AppendHexBytes(const void* data, int32_t length) {
    if (!data || length < 1) return 0;
    return AppendComputed(int64_t{length} * 2, data, length,
                          [](char* out, const void* src, int32_t n) {
                            bytes::HexBytesInto(out, static_cast<const uint8_t*>(src), n);
                          });
  }
  int AppendBase64(const void* data, int32_t length, bool wrap, int32_t width, bool urlSafe) {
    if (!data || length < 1) return 0;
    return AppendComputed(bytes::Base64Length(length, wrap, width, urlSafe), data, length,
                          [=](char* out, const void* src, int32_t n) {
                            bytes::Base64Into(out, static_cast<const uint8_t*>(src), n, wrap, width,
                                              urlSafe);
                          });
  }
  // Appends the Punycode form of count UTF-16 units; returns the encoder's code (-1 overflow).
  int AppendPunycode(const char16_t* text, int32_t count) {
    int32_t size = 0;
    int result = PunycodeEncode(nullptr, &size, text, count);
    if (result || size == 0) return result;
    if (size > 0x7FFFFFFF - length_) return kResultOutOfMemory;
    int32_t old = length_;
    result = SetLength(old + size);
    if (result) return result;
    return PunycodeEncode(Data() + old, &size, text, count);
  }

  // ---- header and token helpers
  int32_t SkipQuoted(int32_t index) const { return bytes::SkipQuoted(Data(), length_, index); }
  // Splits the header line in place; the name is the data up to the written zero byte, the
  // length is unchanged. Returns the value, or null for an empty string.
  char* SplitHeaderLine() { return bytes::SplitHeaderLine(Data(), length_); }

  // Byte access for loops that know their bounds.
  char& operator[](int32_t i) { return Data()[i]; }
  const char& operator[](int32_t i) const { return Data()[i]; }

  // Storage layout, for the tests of the growth rule.
  const char* InlineArea() const { return inline_; }

 protected:
  static void SecureWipe(void* block, std::size_t size) { plat::WipeBytes(block, size); }

 private:
  template <int>
  friend class InlineBuffer;

  // True when p points into this string's own storage (a growth may move it).
  bool Overlaps(const void* p) const {
    const char* c = static_cast<const char*>(p);
    const char* base = Data();
    return c && c >= base && c <= base + length_;
  }

  // Appends size bytes that write(out, source, sourceLength) produces from the source.
  template <class Writer>
  int AppendComputed(int64_t size, const void* source, int32_t sourceLength, Writer write) {
    if (size <= 0) return 0;
    if (size > 0x7FFFFFFF - int64_t{length_}) return kResultOutOfMemory;
    if (Overlaps(source)) {
      InlineBuffer copy;
      int result = copy.Assign(source, sourceLength);
      return result ? result : AppendComputed(size, copy.Data(), sourceLength, write);
    }
    int32_t old = length_;
    int result = SetData(old + static_cast<int32_t>(size), nullptr);
    if (!result) write(Data() + old, source, sourceLength);
    return result;
  }

  template <class IsTrimmed>
  int TrimWhere(IsTrimmed trimmed) {
    const uint8_t* b = Bytes();
    int32_t begin = 0;
    int32_t end = length_;
    while (begin < end && trimmed(b[begin])) ++begin;
    while (end > begin + 1 && trimmed(b[end - 1])) --end;
    if (begin == 0 && end == length_) return 0;
    return SetData(end - begin, Data() + begin);
  }

  // The size query, the room and the conversion of AssignFromWide(N).
  int AssignConverted(const char16_t* text, int count, uint32_t codePage) {
    int size = plat::WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return kResultConversionFailed;
    int result = SetData(size, nullptr);
    if (result) return result;
    int converted =
        plat::WideCharToMultiByte(codePage, 0, text, count, Data(), size, nullptr, nullptr);
    return SetData(converted, nullptr);
  }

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

  // Takes the other string's heap block (this string holds none); the other ends empty.
  template <int M>
  void StealBlock(InlineBuffer<M>& other) noexcept {
    heap_ = other.heap_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.heap_ = nullptr;
    other.length_ = 0;
    other.capacity_ = M;
    other.inline_[0] = 0;
  }

  void TakeFrom(InlineBuffer& other) noexcept {
    if (other.heap_) {
      StealBlock(other);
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

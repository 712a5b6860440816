// StringList: a list of byte strings packed into one TextString. Each item is stored as its
// length in three big-endian bytes, the bytes, and a zero byte, items back to back, so an item's
// text can be handed out as a zero-terminated pointer into the buffer (it ends early when the
// item itself holds a zero byte). An item holds at most 0xFFFFFF bytes.
//
// Result codes: 0 success, 200 item too long or heap exhausted, 432 bad index. A failing
// operation leaves the list as it was. Readers never fail (bad index: the static empty text).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class StringList {
 public:
  static constexpr int32_t kMaxItemLength = 0xFFFFFF;
  static constexpr int32_t kItemOverhead = 4;  // three length bytes and the zero byte

  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;
  // A moved-from list is empty.
  StringList(StringList&& other) noexcept;
  StringList& operator=(StringList&& other) noexcept;

  int32_t Count() const { return count_; }
  // The packed items.
  const TextString& Buffer() const { return buffer_; }

  // Empties the list (buffer cleared, count 0, cursor at the start).
  void Clear();
  // Copies other's count and packed buffer; on failure the list is left as it was.
  int Assign(const StringList& other);

  const char* Item(int32_t i) const;
  // The decimal value of item i, read leniently (sign, digits up to the first other byte).
  int32_t ItemInt(int32_t i) const;
  // The item's length; 0 for a bad index.
  int32_t ItemLength(int32_t i) const;
  // The first index at or after start whose item equals text (lstrcmpA); -1 when none.
  int32_t Find(const char* text, int32_t start = 0) const;

  int Append(const void* data, int32_t length);
  int AppendCStr(const char* text);
  int AppendInt(int32_t value);
  int AppendInt64(int64_t value);

  int SetItem(int32_t i, const void* data, int32_t length);
  int SetItemCStr(int32_t i, const char* text);
  int SetItemInt(int32_t i, int32_t value);
  int SetItemInt64(int32_t i, int64_t value);

  // Appends text to the last item (the first item of an empty list).
  int AppendToLast(const char* text);
  // Truncates to n items or appends empty items up to n; a negative n does nothing.
  int SetCount(int32_t n);
  // Removes item i; the items after it keep every byte, zero bytes included.
  int RemoveAt(int32_t i);

  // Sequential reading: the text of the item at the cursor, advancing it; null at the end.
  const char* Next();
  void ResetCursor() { SetCursor(0); }
  void SetCursor(int32_t index);
  int32_t Cursor() const { return cursor_; }

 private:
  // Byte offset of item i (0 <= i <= count_; count_ gives the buffer's length).
  int32_t OffsetOf(int32_t i) const;
  int32_t LengthAt(int32_t offset) const;
  void WriteItem(int32_t offset, const void* data, int32_t length);
  bool PointsIntoBuffer(const void* data) const;
  void Changed() { cursorOffset_ = -1; }

  int32_t count_ = 0;
  TextString buffer_;
  int32_t cursor_ = 0;
  int32_t cursorOffset_ = -1;  // offset of item cursor_ when known, else -1
};

}  // namespace tavrel

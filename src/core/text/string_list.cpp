/*
 * Finds, adds, replaces and removes items in one packed byte buffer by walking the length prefixes
 * from the front, so reaching item i takes i steps. Operations that lengthen the buffer do so
 * before they write item bytes or touch the count, which lets a failed growth return with the
 * items intact. The read cursor carries a cached byte offset; code that may shift items or move
 * the cursor drops it through Changed, and Next works it out again.
 */
#include "core/text/string_list.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace tavrel {

namespace {

int32_t TextLength(const char* text) {
  return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

// The "%d" / "%I64d" text of a value.
template <class Int>
int32_t FormatDecimal(Int value, char (&out)[24]) {
  // No terminator is written, so callers must use the returned length; 24 bytes hold the longest
  // 64-bit decimal, 20 characters with its sign.
  auto end = std::to_chars(out, out + sizeof out, value).ptr;
  return static_cast<int32_t>(end - out);
}

}  // namespace

StringList::StringList(StringList&& other) noexcept
    : count_(other.count_), buffer_(std::move(other.buffer_)) {
  // The count was only copied, so it must be reset here, or the source would still claim items its
  // buffer no longer holds.
  other.Clear();
}

StringList& StringList::operator=(StringList&& other) noexcept {
  // Without this test a self-move would end in other.Clear() and lose the items.
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    count_ = other.count_;
    cursor_ = 0;
    Changed();
    other.Clear();
  }
  return *this;
}

void StringList::Clear() {
  buffer_.Clear();
  count_ = 0;
  cursor_ = 0;
  Changed();
}

int StringList::Assign(const StringList& other) {
  if (&other == this) return 0;
  int result = buffer_.AssignString(other.buffer_);
  if (result != 0) return result;
  // The cursor index is kept, so it can lie past the new count; Next then returns null.
  count_ = other.count_;
  Changed();
  return 0;
}

// The offset must be the start of an item, as it is not checked here. Prefix bytes 01 02 03 give
// 0x010203, or 66051.
int32_t StringList::LengthAt(int32_t offset) const {
  const uint8_t* p = buffer_.Bytes() + offset;
  return (static_cast<int32_t>(p[0]) << 16) | (static_cast<int32_t>(p[1]) << 8) | p[2];
}

// For the items "ab", "" and "c" the stored sizes are 6, 4 and 5, so item 2 starts at 10 and index
// 3 gives 15, the end of the buffer.
int32_t StringList::OffsetOf(int32_t i) const {
  int32_t offset = 0;
  for (int32_t j = 0; j < i; ++j) offset += LengthAt(offset) + kItemOverhead;
  return offset;
}

const char* StringList::Item(int32_t i) const {
  if (i < 0 || i >= count_) return kEmptyText;
  return buffer_.Data() + OffsetOf(i) + 3;
}

int32_t StringList::ItemLength(int32_t i) const {
  if (i < 0 || i >= count_) return 0;
  return LengthAt(OffsetOf(i));
}

bool StringList::PointsIntoBuffer(const void* data) const {
  const char* p = static_cast<const char*>(data);
  return p && p >= buffer_.Data() && p <= buffer_.Data() + buffer_.Length();
}

// The buffer must already have room for length + 4 bytes at offset, and items that follow must
// have been moved clear.
void StringList::WriteItem(int32_t offset, const void* data, int32_t length) {
  uint8_t* p = buffer_.Bytes() + offset;
  p[0] = static_cast<uint8_t>(length >> 16);
  p[1] = static_cast<uint8_t>(length >> 8);
  p[2] = static_cast<uint8_t>(length);
  // Without data the item is zero bytes rather than whatever the buffer held.
  if (data) {
    std::memmove(p + 3, data, static_cast<std::size_t>(length));
  } else {
    std::memset(p + 3, 0, static_cast<std::size_t>(length));
  }
  p[3 + length] = 0;
}

int StringList::Append(const void* data, int32_t length) {
  if (length < 0) length = 0;
  if (length > kMaxItemLength) return kResultOutOfMemory;
  int32_t old = buffer_.Length();
  // The sum is formed in 64 bits because the 32-bit one could overflow before the comparison.
  if (static_cast<int64_t>(old) + length + kItemOverhead > INT32_MAX) return kResultOutOfMemory;
  // The source may be an item of this list, which the growth can move.
  bool inside = PointsIntoBuffer(data);
  std::ptrdiff_t sourceOffset = inside ? static_cast<const char*>(data) - buffer_.Data() : 0;
  int result = buffer_.SetData(old + length + kItemOverhead, nullptr);
  if (result != 0) return result;
  if (inside) data = buffer_.Data() + sourceOffset;
  WriteItem(old, data, length);
  // Changed() is not needed: earlier items keep their offsets, and a cursor at the old end has
  // cached exactly the offset where the new item begins.
  ++count_;
  return 0;
}

int StringList::AppendCStr(const char* text) {
  return Append(text, TextLength(text));
}

int StringList::AppendInt(int32_t value) {
  char text[24];
  return Append(text, FormatDecimal(value, text));
}

int StringList::AppendInt64(int64_t value) {
  char text[24];
  return Append(text, FormatDecimal(value, text));
}

int StringList::SetItem(int32_t i, const void* data, int32_t length) {
  if (i < 0 || i >= count_) return kResultBadIndex;
  if (length < 0) length = 0;
  if (length > kMaxItemLength) return kResultOutOfMemory;
  // A source inside the buffer would be moved or overwritten by the edit: copy it first.
  TextString copy;
  if (PointsIntoBuffer(data)) {
    int result = copy.Assign(data, length);
    if (result != 0) return result;
    data = copy.Data();
  }
  // Replacing "ab" by "abcd" in the list "ab", "xyz" takes the size from 13 to 15: the 7 tail
  // bytes move from offset 6 to offset 8.
  int32_t offset = OffsetOf(i);
  int32_t oldLength = LengthAt(offset);
  int32_t size = buffer_.Length();
  int64_t newSize = static_cast<int64_t>(size) - oldLength + length;
  if (newSize > INT32_MAX) return kResultOutOfMemory;
  int32_t tail = offset + oldLength + kItemOverhead;
  int32_t tailLength = size - tail;
  int32_t newTail = offset + length + kItemOverhead;
  if (newSize > size) {
    int result = buffer_.SetData(static_cast<int32_t>(newSize), nullptr);
    if (result != 0) return result;
  }
  char* base = buffer_.Data();
  // The tail moves before the item is written, since a longer item would overwrite its first
  // bytes.
  std::memmove(base + newTail, base + tail, static_cast<std::size_t>(tailLength));
  WriteItem(offset, data, length);
  // A shorter list is cut only now; cutting before the move would drop the end of the tail.
  if (newSize < size) buffer_.SetData(static_cast<int32_t>(newSize), nullptr);
  Changed();
  return 0;
}

int StringList::SetItemCStr(int32_t i, const char* text) {
  return SetItem(i, text, TextLength(text));
}

int StringList::SetItemInt(int32_t i, int32_t value) {
  char text[24];
  return SetItem(i, text, FormatDecimal(value, text));
}

int StringList::SetItemInt64(int32_t i, int64_t value) {
  char text[24];
  return SetItem(i, text, FormatDecimal(value, text));
}

int StringList::AppendToLast(const char* text) {
  if (count_ == 0) return AppendCStr(text);
  int32_t extra = TextLength(text);
  if (extra == 0) return 0;
  // The last item ends the buffer, so it can be extended in place with no tail to move. Adding
  // "cd" to "ab" puts 'c' over the old zero byte at p[5] and the new zero at p[7].
  int32_t offset = OffsetOf(count_ - 1);
  int32_t length = LengthAt(offset);
  if (static_cast<int64_t>(length) + extra > kMaxItemLength) return kResultOutOfMemory;
  TextString copy;
  if (PointsIntoBuffer(text)) {
    int result = copy.Assign(text, extra);
    if (result != 0) return result;
    text = copy.Data();
  }
  int32_t size = buffer_.Length();
  int result = buffer_.SetData(size + extra, nullptr);
  if (result != 0) return result;
  int32_t combined = length + extra;
  uint8_t* p = buffer_.Bytes() + offset;
  p[0] = static_cast<uint8_t>(combined >> 16);
  p[1] = static_cast<uint8_t>(combined >> 8);
  p[2] = static_cast<uint8_t>(combined);
  std::memcpy(p + 3 + length, text, static_cast<std::size_t>(extra));
  p[3 + combined] = 0;
  Changed();
  return 0;
}

int StringList::SetCount(int32_t n) {
  if (n < 0 || n == count_) return 0;
  if (n < count_) {
    // The offset of item n is also the end of item n - 1, which makes it the size to keep.
    int result = buffer_.SetData(OffsetOf(n), nullptr);
    if (result != 0) return result;
    count_ = n;
    // A cursor beyond the cut is pulled back to the new end, so items appended later are still
    // read.
    if (cursor_ > n) cursor_ = n;
    Changed();
    return 0;
  }
  // An empty item is four zero bytes, so the new items are the zero fill of one lengthening.
  int64_t size = buffer_.Length() + static_cast<int64_t>(n - count_) * kItemOverhead;
  if (size > INT32_MAX) return kResultOutOfMemory;
  int result = buffer_.SetLength(static_cast<int32_t>(size));
  if (result != 0) return result;
  count_ = n;
  Changed();
  return 0;
}

int StringList::RemoveAt(int32_t i) {
  if (i < 0 || i >= count_) return kResultBadIndex;
  int32_t offset = OffsetOf(i);
  int32_t itemSize = LengthAt(offset) + kItemOverhead;
  int32_t size = buffer_.Length();
  char* base = buffer_.Data();
  std::memmove(base + offset, base + offset + itemSize,
               static_cast<std::size_t>(size - offset - itemSize));
  buffer_.SetData(size - itemSize, nullptr);
  --count_;
  // A cursor past the removed item steps back to stay on the same item. A cursor on the removed
  // item keeps its index, which now names the item that followed.
  if (cursor_ > i) --cursor_;
  Changed();
  return 0;
}

// Only the lower bound is enforced; an index past the end simply makes Next return null.
void StringList::SetCursor(int32_t index) {
  cursor_ = index < 0 ? 0 : index;
  Changed();
}

const char* StringList::Next() {
  if (cursor_ >= count_) return nullptr;
  // The walk from the front happens only after a change; later calls just add the size of the item
  // they read.
  if (cursorOffset_ < 0) cursorOffset_ = OffsetOf(cursor_);
  const char* text = buffer_.Data() + cursorOffset_ + 3;
  cursorOffset_ += LengthAt(cursorOffset_) + kItemOverhead;
  ++cursor_;
  return text;
}

}  // namespace tavrel

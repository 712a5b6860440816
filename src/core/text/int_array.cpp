/*
 * Keeps 32-bit integers as consecutive four-byte groups in a byte string. The number of values in
 * use is tracked apart from the room in the buffer, so shrinking moves no memory. Growth goes
 * through Reserve, and Put and Get rely on their callers for bounds.
 */
#include "core/text/int_array.h"

#include <cstring>
#include <utility>

namespace tavrel {

namespace {
// Keeps byte offsets within int32_t: 536870911 * 4 = 2147483644.
constexpr int32_t kMaxValues = INT32_MAX / 4;
}

IntArray::IntArray(IntArray&& other) noexcept
    : buffer_(std::move(other.buffer_)), default_(other.default_), count_(other.count_) {
  // The moved-from buffer is empty, so a count left behind would let GetAt read past it.
  other.count_ = 0;
}

IntArray& IntArray::operator=(IntArray&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    default_ = other.default_;
    count_ = other.count_;
    other.count_ = 0;
  }
  return *this;
}

int IntArray::Assign(const IntArray& other) {
  if (this == &other) return 0;
  int result = buffer_.AssignString(other.buffer_);
  // Returning before the fields change keeps count and default in step with the old buffer.
  if (result != 0) return result;
  default_ = other.default_;
  count_ = other.count_;
  return 0;
}

int IntArray::Reserve(int32_t n) {
  int32_t capacity = Capacity();
  if (n <= capacity) return 0;
  if (n > kMaxValues) return kResultOutOfMemory;
  // Doubles until n fits: from 8, a request for 20 gives 16, then 32. Near the limit it settles on
  // kMaxValues instead of overflowing.
  int32_t grown = capacity ? capacity : kFirstCapacity;
  while (grown < n) grown = grown > kMaxValues / 2 ? kMaxValues : grown * 2;
  return buffer_.SetLength(grown * 4);
}

int IntArray::SetCount(int32_t n) {
  if (n < 0) n = 0;
  int result = Reserve(n);
  if (result != 0) return result;
  // Slots left over from an earlier shrink are overwritten too, so old values never reappear.
  for (int32_t i = count_; i < n; ++i) Put(i, default_);
  count_ = n;
  return 0;
}

int32_t IntArray::GetAt(int32_t i) const {
  return i >= 0 && i < count_ ? Get(i) : default_;
}

int IntArray::SetAt(int32_t i, int32_t value) {
  if (i >= 0 && i < count_) Put(i, value);
  return 0;
}

int IntArray::Add(int32_t value) {
  int result = SetCount(count_ + 1);
  if (result != 0) return result;
  return SetAt(count_ - 1, value);
}

int IntArray::AppendArray(const IntArray& other) {
  int32_t extra = other.count_;
  if (extra <= 0) return 0;
  // Compared by subtraction because the sum could overflow.
  if (extra > kMaxValues - count_) return kResultOutOfMemory;
  int result = Reserve(count_ + extra);
  if (result != 0) return result;
  // other may be this array: its bytes are read after the growth, from the current buffer.
  std::memmove(buffer_.Data() + count_ * 4, other.buffer_.Data(),
               static_cast<std::size_t>(extra) * 4);
  count_ += extra;
  return 0;
}

int IntArray::InsertAt(int32_t i, int32_t value) {
  int result = SetCount(count_ + 1);
  if (result != 0) return result;
  // Inserting at 1 into three values makes the count 4 and moves 4 - 1 - 1 = 2 values up. An index
  // outside the array moves nothing, and the array still gains a default value at its end.
  if (i >= 0 && i < count_ - 1) {
    char* base = buffer_.Data();
    std::memmove(base + (i + 1) * 4, base + i * 4, static_cast<std::size_t>(count_ - 1 - i) * 4);
  }
  return SetAt(i, value);
}

int IntArray::RemoveAt(int32_t i) {
  if (i < 0 || i >= count_) return 0;
  char* base = buffer_.Data();
  std::memmove(base + i * 4, base + (i + 1) * 4, static_cast<std::size_t>(count_ - 1 - i) * 4);
  --count_;
  return 0;
}

// Copies bytes because the char storage promises no int32_t alignment.
void IntArray::Put(int32_t i, int32_t value) {
  std::memcpy(buffer_.Data() + i * 4, &value, 4);
}

int32_t IntArray::Get(int32_t i) const {
  int32_t value;
  std::memcpy(&value, buffer_.Data() + i * 4, 4);
  return value;
}

}  // namespace tavrel

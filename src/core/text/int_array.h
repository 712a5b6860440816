// IntArray: a growable array of 32-bit values kept in a TextString (capacity = its length / 4,
// doubling from 16). Reads outside 0..Count()-1 give the default value (0 unless set).
//
// Result codes: 0 success, 200 heap exhausted.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class IntArray {
 public:
  static constexpr int32_t kFirstCapacity = 16;

  IntArray() = default;
  IntArray(const IntArray&) = delete;
  IntArray& operator=(const IntArray&) = delete;
  // A moved-from array is empty.
  IntArray(IntArray&& other) noexcept;
  IntArray& operator=(IntArray&& other) noexcept;

  // Copies other's values and default value; on failure the array is left as it was.
  int Assign(const IntArray& other);

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return buffer_.Length() / 4; }
  int32_t DefaultValue() const { return default_; }
  void SetDefaultValue(int32_t value) { default_ = value; }

  int Reserve(int32_t n);
  // Grows with the default value, or lowers the count.
  int SetCount(int32_t n);

  int32_t GetAt(int32_t i) const;
  int SetAt(int32_t i, int32_t value);
  int Add(int32_t value);
  int AppendArray(const IntArray& other);
  int InsertAt(int32_t i, int32_t value);
  int RemoveAt(int32_t i);

 private:
  void Put(int32_t i, int32_t value);
  int32_t Get(int32_t i) const;

  TextString buffer_;
  int32_t default_ = 0;
  int32_t count_ = 0;
};

}  // namespace tavrel

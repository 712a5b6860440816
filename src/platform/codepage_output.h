// The output side of a code-page conversion, shared by the converters of the platform layer.
#pragma once

namespace plat {

// The output side of a conversion: counts only when there is no buffer (size query); with one,
// notes an overflow instead of writing past its end.
template <typename T>
class Output {
 public:
  Output(T* buffer, int capacity) : buffer_(capacity > 0 ? buffer : nullptr), capacity_(capacity) {}
  void Put(T value) {
    if (buffer_) {
      if (count_ >= capacity_) {
        overflow_ = true;
        return;
      }
      buffer_[count_] = value;
    }
    ++count_;
  }
  // The Windows result: the number of units, or 0 when they did not fit.
  int Result() const { return overflow_ ? 0 : count_; }

 private:
  T* buffer_;
  int capacity_;
  int count_ = 0;
  bool overflow_ = false;
};

}  // namespace plat

// HeapWords<T>: a zeroed block of words from the process heap, wiped before release (the
// words of a number may be key material).
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/heap.h"

namespace tavrel {

template <class T>
class HeapWords {
 public:
  HeapWords() = default;
  ~HeapWords() { Release(); }
  HeapWords(const HeapWords&) = delete;
  HeapWords& operator=(const HeapWords&) = delete;
  HeapWords(HeapWords&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HeapWords& operator=(HeapWords&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  // Replaces the block with size zeroed words: 0, or 200 (the array is then empty).
  int Allocate(int32_t size) {
    Release();
    if (size <= 0) return 0;
    data_ = static_cast<T*>(plat::HeapAlloc(static_cast<size_t>(size) * sizeof(T)));
    if (!data_) return 200;
    std::memset(data_, 0, static_cast<size_t>(size) * sizeof(T));
    size_ = size;
    return 0;
  }
  void Release() {
    if (data_) {
      plat::WipeBytes(data_, static_cast<size_t>(size_) * sizeof(T));
      plat::HeapFree(data_);
    }
    data_ = nullptr;
    size_ = 0;
  }
  // Hands the block to the caller, who frees it with plat::HeapFree.
  T* Take() {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  int32_t Size() const { return size_; }
  T& operator[](int32_t i) { return data_[i]; }
  T operator[](int32_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  int32_t size_ = 0;
};

using WordArray = HeapWords<uint32_t>;

}  // namespace tavrel

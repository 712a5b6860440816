// PtrArray<T, K>: an owning array of pointers to T. The first 20 slots live inside the object;
// beyond that a heap block of twice the requested count takes over, and shrinking within the
// block never reallocates. A slot below Count() may be null (an element not created yet).
// Removing, shrinking, clearing and destroying delete the elements by the deletion kind K.
//
// Result codes: 0 success, 200 heap exhausted, -1 negative index.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/text/inline_buffer.h"
#include "core/text/ptr_array_element.h"
#include "platform/heap.h"

namespace tavrel {

template <class T, Deletion K, class Traits = ElementTraits<T, K>>
class PtrArray {
 public:
  static constexpr int32_t kInlineSlots = 20;

  PtrArray() { Init(); }
  PtrArray(const PtrArray&) = delete;
  PtrArray& operator=(const PtrArray&) = delete;
  ~PtrArray() { Clear(); }

  // Empty, with the inline slots; only for a fresh array (it does not delete anything).
  void Init() {
    count_ = 0;
    capacity_ = kInlineSlots;
    for (T*& slot : inline_) slot = nullptr;
    heap_ = nullptr;
  }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool UsesHeapBlock() const { return heap_ != nullptr; }

  // The element at i (possibly null); null outside 0..Count()-1.
  T* GetAt(int32_t i) const { return InRange(i) ? Slots()[i] : nullptr; }
  T* operator[](int32_t i) const { return GetAt(i); }

  int Clear() {
    T** slots = Slots();
    for (int32_t i = 0; i < count_; ++i) {
      Traits::Destroy(slots[i]);
      slots[i] = nullptr;
    }
    ReleaseBlock();
    count_ = 0;
    return 0;
  }

  int SetCount(int32_t n) {
    if (n < 0) n = 0;
    T** slots = Slots();
    for (int32_t i = n; i < count_; ++i) {
      Traits::Destroy(slots[i]);
      slots[i] = nullptr;
    }
    if (count_ > n) count_ = n;
    if (n > kInlineSlots) {
      if (Reserve(n) != 0) {
        Clear();
        return kResultOutOfMemory;
      }
      count_ = n;
      return 0;
    }
    if (heap_) {
      for (int32_t i = 0; i < kInlineSlots; ++i) inline_[i] = i < n ? heap_[i] : nullptr;
      plat::HeapFree(heap_);
      heap_ = nullptr;
      capacity_ = kInlineSlots;
    }
    count_ = n;
    return 0;
  }

  // Makes room for n elements without changing the count: the heap block that SetCount(n) would
  // take, so that growing to n later cannot fail. On failure (200) the array is left as it was.
  int Reserve(int32_t n) {
    if (n <= capacity_) return 0;
    int64_t wanted = 2 * static_cast<int64_t>(n);
    int32_t newCapacity = wanted > std::numeric_limits<int32_t>::max()
                              ? std::numeric_limits<int32_t>::max()
                              : static_cast<int32_t>(wanted);
    T** block = static_cast<T**>(plat::HeapAlloc(BlockBytes(newCapacity)));
    if (!block) return kResultOutOfMemory;
    T** slots = Slots();
    for (int32_t i = 0; i < newCapacity; ++i) block[i] = i < count_ ? slots[i] : nullptr;
    if (heap_) {
      plat::HeapFree(heap_);
    } else {
      for (T*& slot : inline_) slot = nullptr;
    }
    heap_ = block;
    capacity_ = newCapacity;
    return 0;
  }

  // The element at i, created with the default constructor when its slot is empty. Null for a
  // bad index or when the element cannot be allocated (the slot then stays empty).
  T* GetOrCreate(int32_t i) {
    if (!InRange(i)) return nullptr;
    T*& slot = Slots()[i];
    if (!slot) slot = Traits::Create();
    return slot;
  }

  // Deletes the element at i and closes the gap; a bad index does nothing.
  int RemoveAt(int32_t i) {
    if (!InRange(i)) return 0;
    T** slots = Slots();
    Traits::Destroy(slots[i]);
    std::memmove(slots + i, slots + i + 1, static_cast<std::size_t>(count_ - i - 1) * sizeof(T*));
    slots[count_ - 1] = nullptr;
    return SetCount(count_ - 1);
  }

  // Inserts a clone of source at i; an index at or beyond the count appends. A null source
  // inserts an empty slot. A clone or a slot that cannot be allocated gives 200 and leaves the
  // array as it was, so no copy reports success with a hole in it.
  int InsertCopy(int32_t i, const T* source) {
    if (i < 0) return -1;
    T* clone = nullptr;
    if (source && !(clone = CloneElement(*source))) return kResultOutOfMemory;
    // Room first, so that a failure leaves the array as it was.
    if (int result = Reserve(count_ + 1)) {
      Traits::Destroy(clone);
      return result;
    }
    SetCount(count_ + 1);
    if (i >= count_) i = count_ - 1;
    T** slots = Slots();
    std::memmove(slots + i + 1, slots + i, static_cast<std::size_t>(count_ - 1 - i) * sizeof(T*));
    slots[i] = clone;
    return 0;
  }
  int InsertCopy(const T* source, int32_t i) { return InsertCopy(i, source); }
  int Add(const T* source) { return InsertCopy(count_, source); }

  // Stores a clone of source at i (growing the array when i is beyond it), deleting the
  // element that was there; a null source leaves the slot empty.
  int SetAt(const T* source, int32_t i) {
    if (i < 0) return -1;
    if (i >= count_) {
      int result = SetCount(i + 1);
      if (result != 0) return result;
    }
    T*& slot = Slots()[i];
    Traits::Destroy(slot);
    slot = source ? Traits::Clone(*source) : nullptr;
    return 0;
  }

  // Clears, then appends a clone of each element of other in order (empty slots stay empty).
  // 200 when an element cannot be made; the array is then left empty rather than short.
  int CopyFrom(const PtrArray& other) {
    if (&other == this) return 0;
    Clear();
    if (int result = Reserve(other.count_)) return result;
    for (int32_t i = 0; i < other.count_; ++i) {
      if (int result = InsertCopy(count_, other.GetAt(i))) {
        Clear();
        return result;
      }
    }
    return 0;
  }

  // Appends a new default element and returns it; null (and the array as it was) when either
  // the slot or the element cannot be allocated.
  T* AppendNew() {
    T* element = Traits::Create();
    if (!element) return nullptr;
    if (Reserve(count_ + 1) != 0) {
      Traits::Destroy(element);
      return nullptr;
    }
    SetCount(count_ + 1);
    Slots()[count_ - 1] = element;
    return element;
  }

  // A new element copied from source, owned by the caller until stored (Store); null when it
  // cannot be allocated.
  static T* CloneElement(const T& source) { return Traits::Clone(source); }

  // Takes ownership of an element made by Traits (Create or Clone) and stores it at i,
  // deleting the one there; -1 (and the element deleted) for an index outside 0..Count()-1.
  int Store(int32_t i, T* element) {
    if (!InRange(i)) {
      Traits::Destroy(element);
      return -1;
    }
    T*& slot = Slots()[i];
    if (slot != element) Traits::Destroy(slot);
    slot = element;
    return 0;
  }

 private:
  bool InRange(int32_t i) const { return i >= 0 && i < count_; }
  T** Slots() { return heap_ ? heap_ : inline_; }
  T* const* Slots() const { return heap_ ? heap_ : inline_; }

  // The byte size of a block of n slots, saturated instead of wrapping.
  static std::size_t BlockBytes(int32_t n) {
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(T*);
    return static_cast<std::size_t>(n) > limit ? std::numeric_limits<std::size_t>::max()
                                               : static_cast<std::size_t>(n) * sizeof(T*);
  }

  void ReleaseBlock() {
    if (heap_) plat::HeapFree(heap_);
    heap_ = nullptr;
    capacity_ = kInlineSlots;
    for (T*& slot : inline_) slot = nullptr;
  }

  int32_t count_;
  int32_t capacity_;
  T* inline_[kInlineSlots];
  T** heap_;
};

}  // namespace tavrel

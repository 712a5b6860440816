// CountedPtrList<T, K>: an owning list of pointers with its own count beside a ByteString of
// slots; the slot string may hold more slots than the count (shrinking keeps its size). Holds
// the parts of a MIME message, created with their default constructor.
//
// Result codes: 0 success, 200 heap exhausted or bad index.
#pragma once

#include <cstdint>

#include "core/text/ptr_array_element.h"
#include "core/text/ptr_list_slots.h"

namespace tavrel {

template <class T, Deletion K, class Traits = ElementTraits<T, K>>
class CountedPtrList {
 public:
  CountedPtrList() = default;
  CountedPtrList(const CountedPtrList&) = delete;
  CountedPtrList& operator=(const CountedPtrList&) = delete;
  ~CountedPtrList() {
    SetCount(0);
    slots_.Clear();
  }

  int32_t Count() const { return count_; }
  int32_t SlotCapacity() const { return slots_.Count(); }

  // The pointer in slot i; the caller keeps i below Count() (null outside it here).
  T* GetAt(int32_t i) const { return i >= 0 && i < count_ ? Slot(i) : nullptr; }

  // Above the count, new default elements fill the new slots (a slot stays null when its
  // element cannot be allocated); below it, the elements cut off are deleted.
  int SetCount(int32_t n) {
    if (n < 0) n = 0;
    if (n > count_) {
      if (slots_.Resize(n, false) != 0) return kResultOutOfMemory;
      for (int32_t i = count_; i < n; ++i) SetSlot(i, Traits::Create());
    } else {
      for (int32_t i = n; i < count_; ++i) {
        Traits::Destroy(Slot(i));
        SetSlot(i, nullptr);
      }
    }
    count_ = n;
    return 0;
  }

  // Deletes the element at i and moves the later pointers down one place.
  int RemoveAt(int32_t i) {
    if (i < 0 || i >= count_) return kResultOutOfMemory;
    Traits::Destroy(Slot(i));
    slots_.CloseGap(i, count_);
    --count_;
    SetSlot(count_, nullptr);
    return 0;
  }

 private:
  T* Slot(int32_t i) const { return slots_.Get(i); }
  void SetSlot(int32_t i, T* element) { slots_.Set(i, element); }

  int32_t count_ = 0;
  PointerSlots<T> slots_;
};

}  // namespace tavrel

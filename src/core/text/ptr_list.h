// PtrList<T, K>: an owning list of pointers kept as the bytes of one ByteString, so the slots
// grow by the byte-string rule and the first 99 bytes of slots need no heap block. Count() is
// the string's length divided by the slot size. Slots may be empty (null).
//
// Result codes: 0 success, 200 heap exhausted, -1 bad index or empty slot.
#pragma once

#include <cstdint>

#include "core/text/ptr_array_element.h"
#include "core/text/ptr_list_slots.h"

namespace tavrel {

template <class T, Deletion K, class Traits = ElementTraits<T, K>>
class PtrList {
 public:
  static constexpr int32_t kSlotSize = PointerSlots<T>::kSlotSize;

  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  ~PtrList() { DeleteAll(); }

  int32_t Count() const { return slots_.Count(); }
  bool SlotsOnHeap() const { return slots_.OnHeap(); }

  // The pointer in slot i; null outside 0..Count()-1.
  T* GetAt(int32_t i) const { return InRange(i) ? Slot(i) : nullptr; }

  // The address of the last slot; null when the list has none.
  T** LastSlot() {
    int32_t n = Count();
    return n ? SlotAddress(n - 1) : nullptr;
  }

  // Appends a slot holding a new element (a zeroed cell for lists of plain cells) and returns
  // it; null, with nothing added, when the element or the slot cannot be had.
  T* AddCell() {
    T* element = Traits::Create();
    if (!element) return nullptr;
    if (!AppendSlot(element)) {
      Traits::Destroy(element);
      return nullptr;
    }
    return element;
  }

  // Takes ownership of an element made by Traits and appends it; 200 (element deleted) when the
  // slot cannot be had.
  int Adopt(T* element) {
    if (AppendSlot(element)) return 0;
    Traits::Destroy(element);
    return kResultOutOfMemory;
  }

  // Releases the element at i and removes its slot; the later slots move down.
  int RemoveAt(int32_t i) {
    if (!InRange(i) || !Slot(i)) return -1;
    Traits::Destroy(Slot(i));
    int32_t n = Count();
    slots_.CloseGap(i, n);
    return slots_.Resize(n - 1, false);
  }

  // Grows with new elements in every new slot, or shrinks deleting the elements cut off. A
  // creation failure ends the growth with 200 (the later slots stay empty).
  int SetCount(int32_t n) {
    if (n < 0) n = 0;
    int32_t current = Count();
    if (n == current) return 0;
    if (n > current) {
      int result = slots_.Resize(n, true);
      if (result != 0) return result;
      for (int32_t i = current; i < n; ++i) {
        result = EnsureAt(i);
        if (result != 0) return result;
      }
      return 0;
    }
    for (int32_t i = n; i < current; ++i) DeleteAt(i);
    return slots_.Resize(n, false);
  }

  // Creates the element of slot i when the slot is empty; 200 when it cannot be allocated.
  int EnsureAt(int32_t i) {
    if (!InRange(i)) return -1;
    if (Slot(i)) return 0;
    T* element = Traits::Create();
    if (!element) return kResultOutOfMemory;
    SetSlot(i, element);
    return 0;
  }

  // Deletes the element at i and leaves its slot empty; a bad index does nothing.
  int DeleteAt(int32_t i) {
    if (!InRange(i)) return 0;
    Traits::Destroy(Slot(i));
    SetSlot(i, nullptr);
    return 0;
  }

  // Deletes every element and drops every slot.
  void DeleteAll() {
    for (int32_t i = 0, n = Count(); i < n; ++i) Traits::Destroy(Slot(i));
    slots_.Clear();
  }

  // Exchanges two slots; both indexes must be valid (otherwise nothing happens).
  int Swap(int32_t i, int32_t j) {
    if (!InRange(i) || !InRange(j)) return 0;
    T* a = Slot(i);
    SetSlot(i, Slot(j));
    SetSlot(j, a);
    return 0;
  }

  // The first element for which match(element) is true, visiting the slots in order; null when
  // none (empty slots are passed over).
  template <class Match>
  T* FindFirst(Match&& match) const {
    for (int32_t i = 0, n = Count(); i < n; ++i) {
      T* element = Slot(i);
      if (element && match(*element)) return element;
    }
    return nullptr;
  }

 private:
  bool InRange(int32_t i) const { return i >= 0 && i < Count(); }
  T* Slot(int32_t i) const { return slots_.Get(i); }
  void SetSlot(int32_t i, T* element) { slots_.Set(i, element); }
  T** SlotAddress(int32_t i) { return slots_.Address(i); }

  bool AppendSlot(T* element) {
    int32_t n = Count();
    if (slots_.Resize(n + 1, false) != 0) return false;
    SetSlot(n, element);
    return true;
  }

  PointerSlots<T> slots_;
};

}  // namespace tavrel

// ConnectionSlots: the connection objects of a server indexed by ConnectionId (array index + 1).
// The slots own their objects. A new object takes the lowest free slot, so the id of a closed
// connection is the next one handed out; the highest id in use bounds Get and Count.
#pragma once

#include <cstdint>

#include "platform/heap.h"

namespace tavrel {

template <typename T>
class ConnectionSlots {
 public:
  ConnectionSlots() = default;
  ~ConnectionSlots() { Clear(); }
  ConnectionSlots(const ConnectionSlots&) = delete;
  ConnectionSlots& operator=(const ConnectionSlots&) = delete;

  // Deletes every object and makes n empty slots: 0, or 200 (no slots then) on failure.
  int Init(int32_t n) {
    Clear();
    if (n < 1) return 0;
    slots_ = static_cast<T**>(plat::HeapAlloc(sizeof(T*) * static_cast<uint32_t>(n)));
    if (!slots_) return 200;
    for (int32_t i = 0; i < n; ++i) slots_[i] = nullptr;
    capacity_ = n;
    return 0;
  }
  // Deletes every object and frees the array.
  void Clear() {
    for (int32_t i = 0; i < capacity_; ++i) delete slots_[i];
    plat::HeapFree(slots_);
    slots_ = nullptr;
    capacity_ = highest_ = cursor_ = 0;
  }
  // Takes the object into the lowest free slot; its id, or -1 when every slot is used.
  int32_t Add(T* object) {
    for (int32_t i = 0; i < capacity_; ++i)
      if (!slots_[i]) {
        slots_[i] = object;
        if (i + 1 > highest_) highest_ = i + 1;
        return i + 1;
      }
    return -1;
  }
  // The object of 1 <= id <= the highest id in use, else null.
  T* Get(int32_t id) const {
    if (id < 1 || id > highest_) return nullptr;
    return slots_[id - 1];
  }
  // Deletes the object of the id and frees its slot; removing the highest id in use lowers
  // that bound by one.
  void Remove(int32_t id) {
    if (id < 1 || id > capacity_ || !slots_[id - 1]) return;
    T* object = slots_[id - 1];
    slots_[id - 1] = nullptr;
    if (id == highest_) --highest_;
    delete object;
  }
  // Gives the object up without deleting it (a caller that must outlive a removal).
  T* Release(int32_t id) {
    if (id < 1 || id > capacity_) return nullptr;
    T* object = slots_[id - 1];
    slots_[id - 1] = nullptr;
    if (object && id == highest_) --highest_;
    return object;
  }
  // Iteration over the used slots up to the capacity; null at the end.
  T* First() {
    cursor_ = 0;
    return Next();
  }
  T* Next() {
    while (cursor_ < capacity_) {
      T* object = slots_[cursor_++];
      if (object) return object;
    }
    return nullptr;
  }
  // Used slots up to the highest id in use.
  int32_t Count() const {
    int32_t n = 0;
    for (int32_t i = 0; i < highest_; ++i)
      if (slots_[i]) ++n;
    return n;
  }
  int32_t Capacity() const { return capacity_; }
  int32_t HighestId() const { return highest_; }

 private:
  T** slots_ = nullptr;
  int32_t capacity_ = 0;
  int32_t highest_ = 0;
  int32_t cursor_ = 0;
};

}  // namespace tavrel

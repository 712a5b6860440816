// EventParamSlots: the EventText records of a component object's writable event texts, one per
// slot, made on first use and reused by every later event that uses the slot.
#pragma once

#include <cstdint>

#include "core/events/event_text.h"

namespace tavrel {

class EventParamSlots {
 public:
  EventParamSlots() = default;
  ~EventParamSlots() { Free(); }
  EventParamSlots(const EventParamSlots&) = delete;
  EventParamSlots& operator=(const EventParamSlots&) = delete;

  // n empty slots; 0, or 200 when the array cannot be allocated.
  int Create(int32_t n);
  // Frees every record and empties its slot.
  void Clear();
  // Clears, then frees the array.
  void Free();

  int32_t Count() const { return count_; }
  // The record of slot i, made with the code page on first use; null for a bad slot or when
  // the record cannot be allocated.
  EventText* Get(int32_t i, uint32_t codePage);
  EventText* Peek(int32_t i) const { return i >= 0 && i < count_ ? slots_[i] : nullptr; }

 private:
  int32_t count_ = 0;
  EventText** slots_ = nullptr;
};

}  // namespace tavrel

#include "core/events/event_param_slots.h"

#include <cstring>
#include <new>

#include "core/text/inline_buffer.h"
#include "platform/heap.h"

namespace tavrel {

int EventParamSlots::Create(int32_t n) {
  Free();
  if (n <= 0) return 0;
  size_t size = static_cast<size_t>(n) * sizeof(EventText*);
  slots_ = static_cast<EventText**>(plat::HeapAlloc(size));
  if (!slots_) return kResultOutOfMemory;
  std::memset(slots_, 0, size);
  count_ = n;
  return 0;
}

void EventParamSlots::Clear() {
  for (int32_t i = 0; i < count_; ++i) {
    delete slots_[i];
    slots_[i] = nullptr;
  }
}

void EventParamSlots::Free() {
  Clear();
  plat::HeapFree(slots_);
  slots_ = nullptr;
  count_ = 0;
}

EventText* EventParamSlots::Get(int32_t i, uint32_t codePage) {
  if (i < 0 || i >= count_) return nullptr;
  if (!slots_[i]) slots_[i] = new (std::nothrow) EventText(codePage);
  return slots_[i];
}

}  // namespace tavrel

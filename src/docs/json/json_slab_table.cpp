#include "docs/json/json_slab_table.h"

#ifdef TAVREL_JSON_NUMBERED_NODES

#include <mutex>

namespace tavrel::json_slabs {

char* g_slabs[kSlabs];

namespace {

struct Numbers {
  std::mutex lock;
  uint32_t next = 1;   // the lowest slab number never handed out
  uint32_t freed = 0;  // the slab number given back last; its entry holds the one before
};

// Never destroyed: documents in static storage give their slabs back at exit.
Numbers& TheNumbers() {
  static Numbers* numbers = new Numbers;
  return *numbers;
}

// A free entry holds the slab number freed before it, tagged in the low bit.
char* FreeEntry(uint32_t previous) {
  return reinterpret_cast<char*>((static_cast<uintptr_t>(previous) << 1) | 1u);
}
uint32_t PreviousFreed(const char* entry) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry) >> 1);
}

}  // namespace

uint32_t Register(char* slab) {
  Numbers& numbers = TheNumbers();
  std::lock_guard<std::mutex> guard(numbers.lock);
  uint32_t number = numbers.freed;
  if (number) {
    numbers.freed = PreviousFreed(g_slabs[number]);
  } else {
    if (numbers.next >= kSlabs) return 0;
    number = numbers.next++;
  }
  g_slabs[number] = slab;
  return number << kOffsetBits;
}

void Unregister(uint32_t number) {
  const uint32_t slab = number >> kOffsetBits;
  if (!slab) return;
  Numbers& numbers = TheNumbers();
  std::lock_guard<std::mutex> guard(numbers.lock);
  g_slabs[slab] = FreeEntry(numbers.freed);
  numbers.freed = slab;
}

}  // namespace tavrel::json_slabs

#endif  // TAVREL_JSON_NUMBERED_NODES

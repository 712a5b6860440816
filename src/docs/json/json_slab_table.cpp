#include "docs/json/json_slab_table.h"

#ifdef TAVREL_JSON_NUMBERED_NODES

#include <mutex>

#include "platform/heap.h"

namespace tavrel::json_slabs {

char** g_rows[kRows];

namespace {

// The first row is static, so that ordinary use never keeps a heap block for the table.
char* g_firstRow[kRowSlabs];

struct Numbers {
  std::mutex lock;
  uint32_t next = 1;     // the lowest number never handed out
  uint32_t freed = 0;    // the last number given back; its entry links the one before
};

// Never destroyed: documents in static storage give their slabs back at exit.
Numbers& TheNumbers() {
  static Numbers* numbers = new Numbers;
  return *numbers;
}

// A free entry holds the number freed before it, tagged in the low bit.
char* FreeEntry(uint32_t previous) {
  return reinterpret_cast<char*>((static_cast<uintptr_t>(previous) << 1) | 1u);
}
uint32_t PreviousFreed(const char* entry) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry) >> 1);
}

char*& Entry(uint32_t slab) { return g_rows[slab >> kRowBits][slab & (kRowSlabs - 1)]; }

}  // namespace

uint32_t Register(char* nodes) {
  Numbers& numbers = TheNumbers();
  std::lock_guard<std::mutex> guard(numbers.lock);
  uint32_t slab = numbers.freed;
  if (slab) {
    numbers.freed = PreviousFreed(Entry(slab));
  } else {
    slab = numbers.next;
    const uint32_t row = slab >> kRowBits;
    if (row >= kRows) return 0;
    if (!g_rows[row]) {
      if (row == 0) {
        g_rows[0] = g_firstRow;
      } else {
        void* block = plat::HeapAlloc(sizeof(char*) * kRowSlabs);
        if (!block) return 0;
        g_rows[row] = static_cast<char**>(block);
      }
    }
    ++numbers.next;
  }
  Entry(slab) = nodes;
  return slab << kSlotBits;
}

void Unregister(uint32_t slab) {
  slab >>= kSlotBits;
  if (!slab) return;
  Numbers& numbers = TheNumbers();
  std::lock_guard<std::mutex> guard(numbers.lock);
  Entry(slab) = FreeEntry(numbers.freed);
  numbers.freed = slab;
}

}  // namespace tavrel::json_slabs

#endif  // TAVREL_JSON_NUMBERED_NODES

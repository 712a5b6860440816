#include "platform/heap.h"
#include "platform/heap_hooks.h"
#include "platform/win32/win.h"

#include <cstdint>

namespace plat {

void* HeapAlloc(std::size_t size) {
  if (detail::HeapShouldFail()) return nullptr;
  void* block = ::HeapAlloc(::GetProcessHeap(), 0, size ? size : 1);
  if (block) detail::HeapCountLive(1);
  return block;
}

void* HeapReAlloc(void* block, std::size_t size) {
  if (!block) return HeapAlloc(size);
  if (detail::HeapShouldFail()) return nullptr;
  // Grow in place when possible; otherwise copy into a new block so that the observer sees the
  // old block before it goes back to the heap.
  if (void* same =
          ::HeapReAlloc(::GetProcessHeap(), HEAP_REALLOC_IN_PLACE_ONLY, block, size ? size : 1))
    return same;
  void* fresh = ::HeapAlloc(::GetProcessHeap(), 0, size ? size : 1);
  if (!fresh) return nullptr;
  detail::HeapCountLive(1);
  std::size_t old = HeapSize(block);
  ::memcpy(fresh, block, old < size ? old : size);
  HeapFree(block);
  return fresh;
}

void HeapFree(void* block) {
  if (!block) return;
  detail::HeapNotifyRelease(block, HeapSize(block));
  detail::HeapCountLive(-1);
  ::HeapFree(::GetProcessHeap(), 0, block);
}

std::size_t HeapSize(const void* block) {
  if (!block) return 0;
  SIZE_T size = ::HeapSize(::GetProcessHeap(), 0, block);
  return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

}  // namespace plat

namespace plat {

// The system heap aligns to 8 bytes only: an aligned block is carved from a larger one, and
// the word before it holds the start of that larger block.
void* HeapAllocAligned(std::size_t size, std::size_t alignment) {
  if ((alignment & (alignment - 1)) != 0 || alignment < sizeof(void*)) return nullptr;
  if (size > static_cast<std::size_t>(-1) - alignment - sizeof(void*)) return nullptr;
  void* base = HeapAlloc(size + alignment + sizeof(void*));
  if (!base) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base) + sizeof(void*);
  void* block = reinterpret_cast<void*>((start + alignment - 1) & ~(alignment - 1));
  static_cast<void**>(block)[-1] = base;
  return block;
}

void HeapFreeAligned(void* block) {
  if (block) HeapFree(static_cast<void**>(block)[-1]);
}

}  // namespace plat

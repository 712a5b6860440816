#include "platform/heap.h"
#include "platform/heap_hooks.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace plat {

void* HeapAlloc(std::size_t size) {
  if (detail::HeapShouldFail()) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (block) detail::HeapCountLive(1);
  return block;
}

void* HeapReAlloc(void* block, std::size_t size) {
  if (!block) return HeapAlloc(size);
  if (detail::HeapShouldFail()) return nullptr;
  // Without an observer the C library may grow the block in place (large blocks are remapped,
  // not copied). With one, always move, so it sees every block before it goes back to the heap.
  if (!detail::HeapHasReleaseObserver()) return std::realloc(block, size ? size : 1);
  void* fresh = std::malloc(size ? size : 1);
  if (!fresh) return nullptr;
  detail::HeapCountLive(1);
  std::size_t old = HeapSize(block);
  std::memcpy(fresh, block, old < size ? old : size);
  HeapFree(block);
  return fresh;
}

void HeapFree(void* block) {
  if (!block) return;
  detail::HeapNotifyRelease(block, HeapSize(block));
  detail::HeapCountLive(-1);
  std::free(block);
}

void* HeapAllocAligned(std::size_t size, std::size_t alignment) {
  if ((alignment & (alignment - 1)) != 0 || alignment < sizeof(void*)) return nullptr;
  if (detail::HeapShouldFail()) return nullptr;
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size ? size : 1) != 0) return nullptr;
  detail::HeapCountLive(1);
  return block;
}

// The C library frees aligned blocks like any other.
void HeapFreeAligned(void* block) {
  HeapFree(block);
}

std::size_t HeapSize(const void* block) {
  return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

}  // namespace plat

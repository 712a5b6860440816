// The process heap: every block the library allocates comes from here.
#pragma once

#include <cstddef>

namespace plat {

// Allocates size bytes (size 0 gives a valid, unique block). Null when the heap is exhausted.
void* HeapAlloc(std::size_t size);

// Resizes a block; null (and the old block untouched) when the heap is exhausted.
void* HeapReAlloc(void* block, std::size_t size);

// Returns a block to the heap; null is ignored.
void HeapFree(void* block);

// Allocates size bytes at an address that is a multiple of alignment (a power of two, at least
// the size of a pointer). Null when the heap is exhausted or the alignment is not such a power.
// The block goes back through HeapFreeAligned; it cannot be resized.
void* HeapAllocAligned(std::size_t size, std::size_t alignment);

// Returns a block of HeapAllocAligned to the heap; null is ignored.
void HeapFreeAligned(void* block);

// Overwrites size bytes with zeros in a way the compiler cannot drop (secrets before release).
inline void WipeBytes(void* block, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
  while (size--) *p++ = 0;
}

// The usable size of a block, as the heap reports it.
std::size_t HeapSize(const void* block);

// Test hook: called with each block and its usable size just before the block is released
// (by HeapFree, or by HeapReAlloc moving it), so a test can see what the block still held.
using HeapReleaseObserver = void (*)(const void* block, std::size_t size, void* context);
void SetHeapReleaseObserver(HeapReleaseObserver observer, void* context);

// Test probe: the blocks allocated here and not yet released, process-wide.
long HeapLiveBlocks();

// Test hook: makes every allocation after the next `allowed` ones fail until reset with -1.
void SetHeapFailureAfter(long allowed);

}  // namespace plat

#include "docs/json/json_block_cache.h"

#include <mutex>

#include "platform/heap.h"

namespace tavrel::json_blocks {

namespace {

struct Idle {
  Idle* next;
};

struct Cache {
  std::mutex lock;
  Idle* head = nullptr;
  int count = 0;
};

// Never destroyed: documents that live in static storage give their blocks back at exit.
Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

void* NewBlock() {
#ifdef TAVREL_JSON_NUMBERED_NODES
  return plat::HeapAllocAligned(kBlockBytes, json_slabs::kSlabAlignment);
#else
  return plat::HeapAlloc(kBlockBytes);
#endif
}

void FreeBlock(void* block) {
#ifdef TAVREL_JSON_NUMBERED_NODES
  plat::HeapFreeAligned(block);
#else
  plat::HeapFree(block);
#endif
}

}  // namespace

void* Acquire() {
  Cache& cache = TheCache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (Idle* block = cache.head) {
      cache.head = block->next;
      --cache.count;
      return block;
    }
  }
  return NewBlock();
}

void Release(void* block) {
  if (!block) return;
  Cache& cache = TheCache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.count < kMaxIdleBlocks) {
      Idle* idle = static_cast<Idle*>(block);
      idle->next = cache.head;
      cache.head = idle;
      ++cache.count;
      return;
    }
  }
  FreeBlock(block);
}

int IdleBlocks() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.count;
}

}  // namespace tavrel::json_blocks

#include "platform/heap_hooks.h"
#include "platform/heap.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<HeapReleaseObserver> g_observer{nullptr};
std::atomic<void*> g_observerContext{nullptr};
std::atomic<long> g_allowedAllocations{-1};
}  // namespace

void SetHeapReleaseObserver(HeapReleaseObserver observer, void* context) {
  g_observerContext.store(context);
  g_observer.store(observer);
}

void SetHeapFailureAfter(long allowed) {
  g_allowedAllocations.store(allowed);
}

namespace detail {

bool HeapShouldFail() {
  long left = g_allowedAllocations.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return true;
    if (g_allowedAllocations.compare_exchange_weak(left, left - 1)) return false;
  }
  return false;
}

bool HeapHasReleaseObserver() {
  return g_observer.load(std::memory_order_relaxed) != nullptr;
}

void HeapNotifyRelease(const void* block, std::size_t size) {
  if (HeapReleaseObserver observer = g_observer.load(std::memory_order_relaxed))
    observer(block, size, g_observerContext.load());
}

}  // namespace detail
}  // namespace plat

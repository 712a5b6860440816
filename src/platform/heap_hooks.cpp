#include "platform/heap_hooks.h"
#include "platform/heap.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<HeapReleaseObserver> g_observer{nullptr};
std::atomic<void*> g_observerContext{nullptr};
std::atomic<long> g_allowedAllocations{-1};
std::atomic<long> g_liveBlocks{0};
}  // namespace

void SetHeapReleaseObserver(HeapReleaseObserver observer, void* context) {
  g_observerContext.store(context);
  g_observer.store(observer);
}

long HeapLiveBlocks() {
  return g_liveBlocks.load();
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

void HeapCountLive(long delta) {
  g_liveBlocks.fetch_add(delta, std::memory_order_relaxed);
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

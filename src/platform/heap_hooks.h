// Shared state of the heap test hooks (used by both heap implementations).
#pragma once

#include <cstddef>

namespace plat::detail {

// True when the next allocation must fail (the failure hook counts it down).
bool HeapShouldFail();
// True while a release observer is installed.
bool HeapHasReleaseObserver();
// Counts a block taken from (+1) or given back to (-1) the heap.
void HeapCountLive(long delta);
// Tells the release observer, if any, about a block that is about to be released.
void HeapNotifyRelease(const void* block, std::size_t size);

}  // namespace plat::detail

// The test shift of the system clock that GetSystemFileTime adds on every platform.
#include <atomic>

#include "platform/clock.h"

namespace plat {
namespace {

std::atomic<int64_t> g_offsetTicks{0};

}  // namespace

void SetSystemClockOffsetForTests(int64_t ticks) {
  g_offsetTicks.store(ticks, std::memory_order_relaxed);
}

uint64_t ShiftedBySystemClockOffset(uint64_t fileTime) {
  return fileTime + static_cast<uint64_t>(g_offsetTicks.load(std::memory_order_relaxed));
}

}  // namespace plat

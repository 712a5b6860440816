#include "oauth/unix_time.h"

#include <atomic>

#include "core/codec/date_time.h"

namespace tavrel {

namespace {

std::atomic<UnixClock> g_clock{nullptr};

}  // namespace

int64_t UnixTimeNow() {
  if (UnixClock clock = g_clock.load()) return clock();
  int64_t now = NowUnixSeconds();
  return now < 0 ? 0 : now;
}

void SetUnixClockForTesting(UnixClock clock) {
  g_clock.store(clock);
}

}  // namespace tavrel

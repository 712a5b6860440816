// The clock of the OAuth engine: UTC seconds since 1970, 64-bit everywhere, so token freshness,
// device deadlines and JWT times stay right after 2038.
#pragma once

#include <cstdint>

namespace tavrel {

// The current UTC time in whole seconds since 1970-01-01; 0 when the clock reads earlier.
int64_t UnixTimeNow();

// Tests replace the clock; null restores the system clock.
using UnixClock = int64_t (*)();
void SetUnixClockForTesting(UnixClock clock);

}  // namespace tavrel

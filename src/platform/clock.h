// The system clock, the time zone and the tick counter, in Win32 terms. File times are 64-bit
// counts of 100-nanosecond intervals since 1601-01-01 UTC (the FILETIME value).
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds since the system started, wrapping to 0 after 49.7 days.
uint32_t GetTickCount();

// Milliseconds from tick `since` to tick `now`, right across a wrap of the counter.
inline uint32_t TickElapsed(uint32_t since, uint32_t now) {
  return now - since;
}

// True once more than timeoutMillis have passed since `start`; unlike a comparison with a
// precomputed deadline it stays right when the counter wraps in between.
inline bool TickTimeoutPassed(uint32_t start, uint32_t timeoutMillis, uint32_t now) {
  return TickElapsed(start, now) > timeoutMillis;
}

// The current UTC time (GetSystemTime and SystemTimeToFileTime); false when the system cannot
// give it.
bool GetSystemFileTime(uint64_t* fileTime);

// Test hook: moves what GetSystemFileTime answers by a number of 100-ns ticks (0 restores the
// system's time), so a test can run code at another wall-clock time inside its own process.
void SetSystemClockOffsetForTests(int64_t ticks);
// The file time with that shift applied (what GetSystemFileTime answers).
uint64_t ShiftedBySystemClockOffset(uint64_t fileTime);

// UTC to the wall-clock time of the current time zone at that instant, daylight saving
// included (SystemTimeToTzSpecificLocalTime); false with the system error set.
bool UtcToZoneLocal(uint64_t utc, uint64_t* local);

// Wall-clock time of the current time zone back to UTC (TzSpecificLocalTimeToSystemTime).
bool ZoneLocalToUtc(uint64_t local, uint64_t* utc);

// Local file time to UTC with the offset in force now (LocalFileTimeToFileTime).
bool LocalFileTimeToFileTime(uint64_t local, uint64_t* utc);

// The standard-time bias of the current time zone in minutes (UTC = local + bias), from
// GetTimeZoneInformation (Bias + StandardBias); daylight saving not applied.
int32_t GetStandardBiasMinutes();

}  // namespace plat

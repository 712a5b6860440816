// The clock on Linux: CLOCK_REALTIME and CLOCK_MONOTONIC, and the C library's view of the time
// zone (TZ), read again at every call as Windows reads its time-zone settings.
#include <time.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/system_error.h"

namespace plat {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochOffsetTicks = 116444736000000000;  // 1601 to 1970
constexpr uint32_t kErrorInvalidParameter = 87;

// Whole seconds since 1970 (rounded down) and the ticks left over.
void SplitFileTime(uint64_t value, time_t* seconds, int64_t* remainder) {
  int64_t ticks = static_cast<int64_t>(value) - kEpochOffsetTicks;
  int64_t s = ticks / kTicksPerSecond;
  int64_t r = ticks % kTicksPerSecond;
  if (r < 0) {
    --s;
    r += kTicksPerSecond;
  }
  *seconds = static_cast<time_t>(s);
  *remainder = r;
}

uint64_t JoinFileTime(int64_t seconds, int64_t remainder) {
  return static_cast<uint64_t>(seconds * kTicksPerSecond + remainder + kEpochOffsetTicks);
}

bool Fail() {
  SetLastError(kErrorInvalidParameter);
  return false;
}

}  // namespace

uint32_t GetTickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

bool GetSystemFileTime(uint64_t* fileTime) {
  timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return Fail();
  *fileTime = ShiftedBySystemClockOffset(JoinFileTime(ts.tv_sec, ts.tv_nsec / 100));
  return true;
}

bool UtcToZoneLocal(uint64_t utc, uint64_t* local) {
  if (utc >= (uint64_t{1} << 63)) return Fail();
  tzset();
  time_t seconds;
  int64_t remainder;
  SplitFileTime(utc, &seconds, &remainder);
  tm fields;
  if (!localtime_r(&seconds, &fields)) return Fail();
  *local = JoinFileTime(static_cast<int64_t>(seconds) + fields.tm_gmtoff, remainder);
  return true;
}

bool ZoneLocalToUtc(uint64_t local, uint64_t* utc) {
  if (local >= (uint64_t{1} << 63)) return Fail();
  tzset();
  time_t seconds;
  int64_t remainder;
  SplitFileTime(local, &seconds, &remainder);
  tm fields;
  if (!gmtime_r(&seconds, &fields)) return Fail();
  fields.tm_isdst = -1;  // let the zone rules decide
  const time_t result = mktime(&fields);
  *utc = JoinFileTime(static_cast<int64_t>(result), remainder);
  return true;
}

bool LocalFileTimeToFileTime(uint64_t local, uint64_t* utc) {
  tzset();
  time_t now = time(nullptr);
  tm fields;
  if (!localtime_r(&now, &fields)) return Fail();
  *utc = local - static_cast<uint64_t>(static_cast<int64_t>(fields.tm_gmtoff) * kTicksPerSecond);
  return true;
}

int32_t GetStandardBiasMinutes() {
  tzset();
  return static_cast<int32_t>(timezone / 60);
}

}  // namespace plat

#include "core/codec/date_time.h"

#include "platform/clock.h"
#include "platform/system_error.h"

namespace tavrel {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr int kErrorInvalidParameter = 87;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, int64_t* month, int64_t* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = yoe + era * 400 + (*month <= 2);
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

template <typename T>
void Store(T* target, int64_t value) {
  if (target) *target = static_cast<T>(value);
}

SYSTEMTIME UnpackDOSDateTime(uint32_t packed) {
  SYSTEMTIME st{};
  st.wYear = static_cast<uint16_t>((packed >> 25) + 1980);
  st.wMonth = static_cast<uint16_t>((packed >> 21) & 0xF);
  st.wDay = static_cast<uint16_t>((packed >> 16) & 0x1F);
  st.wHour = static_cast<uint16_t>((packed >> 11) & 0x1F);
  st.wMinute = static_cast<uint16_t>((packed >> 5) & 0x3F);
  st.wSecond = static_cast<uint16_t>(((packed & 0x1F) * 2) % 60);
  if (st.wMonth == 0) st.wMonth = 1;
  if (st.wDay == 0) st.wDay = 1;
  return st;
}

// Unix ms through one of the zone conversions of file times; unchanged when it fails.
int64_t ConvertThroughZone(int64_t ms, bool (*convert)(uint64_t, uint64_t*)) {
  FILETIME in;
  if (!UnixMsToFileTime(ms, &in)) return ms;
  uint64_t out = 0;
  if (!convert(FileTimeValue(in), &out)) return ms;
  return FileTimeToUnixMs(MakeFileTime(out));
}

// ComposeUnixMs of fields held as 32-bit integers.
int64_t ComposeFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second, int32_t millisecond) {
  int64_t ms = 0;
  ComposeUnixMs(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                static_cast<uint16_t>(day), static_cast<uint16_t>(hour),
                static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
                static_cast<uint16_t>(millisecond), &ms);
  return ms;
}

}  // namespace

const char* const kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* st) {
  const uint64_t value = FileTimeValue(ft);
  if (value >= (uint64_t{1} << 63)) return false;
  const int64_t ms = static_cast<int64_t>(value / 10000);
  const int64_t days = ms / kMsPerDay;
  const int64_t msOfDay = ms % kMsPerDay;
  int64_t year, month, day;
  CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
  if (year > 30827) return false;
  st->wYear = static_cast<uint16_t>(year);
  st->wMonth = static_cast<uint16_t>(month);
  st->wDay = static_cast<uint16_t>(day);
  st->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<uint16_t>(msOfDay / 3600000);
  st->wMinute = static_cast<uint16_t>(msOfDay / 60000 % 60);
  st->wSecond = static_cast<uint16_t>(msOfDay / 1000 % 60);
  st->wMilliseconds = static_cast<uint16_t>(msOfDay % 1000);
  return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME* ft) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysFrom1601To1970;
  const int64_t ms = days * kMsPerDay + st.wHour * int64_t{3600000} + st.wMinute * 60000 +
                     st.wSecond * 1000 + st.wMilliseconds;
  *ft = MakeFileTime(static_cast<uint64_t>(ms) * 10000);
  return true;
}

bool UnixMsToFileTime(int64_t unixMs, FILETIME* out) {
  constexpr int64_t kFirst = -kUnixEpochInFileTimeMs;  // 1601-01-01
  constexpr int64_t kLast = INT64_MAX / 10000 - kUnixEpochInFileTimeMs;
  const int64_t ms = unixMs < kFirst ? kFirst : unixMs > kLast ? kLast : unixMs;
  *out = MakeFileTime(static_cast<uint64_t>(ms + kUnixEpochInFileTimeMs) * 10000u);
  return ms == unixMs;
}

int64_t FileTimeToUnixMs(const FILETIME& ft) {
  return (static_cast<int64_t>(FileTimeValue(ft)) - kUnixEpochInFileTime) / 10000;
}

int64_t UnixMsToUnixSeconds(int64_t unixMs) {
  int64_t seconds = unixMs / 1000;
  return unixMs % 1000 < 0 ? seconds - 1 : seconds;
}

int64_t NowUnixMs() {
  uint64_t now = 0;
  if (!plat::GetSystemFileTime(&now)) return 0;
  return FileTimeToUnixMs(MakeFileTime(now));
}

int64_t NowUnixSeconds() {
  return UnixMsToUnixSeconds(NowUnixMs());
}

int64_t NowFileTimeMs() {
  uint64_t now = 0;
  if (!plat::GetSystemFileTime(&now)) return plat::GetTickCount();
  return static_cast<int64_t>(now / 10000);
}

int64_t UtcMsToLocalMs(int64_t unixMs) {
  return ConvertThroughZone(unixMs, plat::UtcToZoneLocal);
}

int64_t LocalMsToUtcMs(int64_t localMs) {
  return ConvertThroughZone(localMs, plat::ZoneLocalToUtc);
}

int SplitUnixMs(int64_t unixMs, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                int32_t* minute, int32_t* second, int32_t* millisecond, int32_t* weekday) {
  // A time the calendar cannot hold is refused, the fields left as they were.
  FILETIME ft;
  SYSTEMTIME st;
  if (!UnixMsToFileTime(unixMs, &ft) || !FileTimeToSystemTime(ft, &st)) {
    return kErrorInvalidParameter;
  }
  Store(year, st.wYear);
  Store(month, st.wMonth);
  Store(day, st.wDay);
  Store(hour, st.wHour);
  Store(minute, st.wMinute);
  Store(second, st.wSecond);
  Store(millisecond, st.wMilliseconds);
  Store(weekday, st.wDayOfWeek);
  return 0;
}

int ComposeUnixMs(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                  uint16_t second, uint16_t millisecond, int64_t* out) {
  SYSTEMTIME st{year, month, 0, day, hour, minute, second, millisecond};
  FILETIME ft{0, 0};
  SystemTimeToFileTime(st, &ft);
  *out = FileTimeToUnixMs(ft);
  return 0;
}

int GetTimeZoneOffset(int32_t* hours, int32_t* minutes) {
  const int32_t offset = -plat::GetStandardBiasMinutes();
  Store(hours, offset / 60);
  Store(minutes, offset % 60);
  return 0;
}

int AddHoursToDate(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t hours) {
  const int64_t ms = ComposeFields(*year, *month, *day, *hour, 0, 0, 0) + int64_t{hours} * 3600000;
  return SplitUnixMs(ms, year, month, day, hour, nullptr, nullptr, nullptr, nullptr);
}

int AddMinutesToDate(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                     int32_t minutes) {
  const int64_t ms =
      ComposeFields(*year, *month, *day, *hour, *minute, 0, 0) + int64_t{minutes} * 60000;
  return SplitUnixMs(ms, year, month, day, hour, minute, nullptr, nullptr, nullptr);
}

int UtcDateFieldsToLocal(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                         int32_t* minute, int32_t* second, int32_t* millisecond, int32_t* weekday) {
  const int64_t ms = ComposeFields(*year, *month, *day, *hour, *minute, *second, *millisecond);
  SplitUnixMs(UtcMsToLocalMs(ms), year, month, day, hour, minute, second, millisecond, weekday);
  return 1;
}

int NowDateFields(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                  int32_t* second, int32_t* millisecond, int32_t* weekday) {
  return SplitUnixMs(NowUnixMs(), year, month, day, hour, minute, second, millisecond, weekday);
}

int NowDateTimeFields(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                      int32_t* second) {
  return NowDateFields(year, month, day, hour, minute, second, nullptr, nullptr);
}

int UTCFileTimeToLocal(const FILETIME& utc, FILETIME* local) {
  uint64_t value = 0;
  if (!plat::UtcToZoneLocal(FileTimeValue(utc), &value)) {
    return static_cast<int>(plat::GetLastError());
  }
  *local = MakeFileTime(value);
  return 0;
}

int LocalFileTimeToUTC(const FILETIME& local, FILETIME* utc) {
  uint64_t value = 0;
  if (!plat::ZoneLocalToUtc(FileTimeValue(local), &value)) {
    return static_cast<int>(plat::GetLastError());
  }
  *utc = MakeFileTime(value);
  return 0;
}

uint32_t UnixMsToDOSDateTime(int64_t unixMs) {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (SplitUnixMs(UtcMsToLocalMs(unixMs), &year, &month, &day, &hour, &minute, &second, nullptr,
                  nullptr) != 0) {
    return 0;
  }
  // Seven bits of year: 1980 to 2107. Any other year is refused with 0, never wrapped.
  if (year < 1980 || year > 2107) return 0;
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
         (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
         (static_cast<uint32_t>(minute) << 5) | (static_cast<uint32_t>(second) / 2);
}

int64_t DOSDateTimeToUnixMs(uint32_t dosDateTime) {
  FILETIME local;
  if (!SystemTimeToFileTime(UnpackDOSDateTime(dosDateTime), &local)) return 0;
  uint64_t utc = 0;
  if (!plat::LocalFileTimeToFileTime(FileTimeValue(local), &utc)) return 0;
  return FileTimeToUnixMs(MakeFileTime(utc));
}

int DOSDateTimeToFileTime(uint32_t dosDateTime, FILETIME* out) {
  if (!SystemTimeToFileTime(UnpackDOSDateTime(dosDateTime), out)) return kErrorInvalidParameter;
  return 0;
}

}  // namespace tavrel

// Points in time are signed 64-bit Unix milliseconds (since 1970-01-01 00:00:00 UTC); they
// convert through FILETIME (100-ns intervals since 1601 UTC) and SYSTEMTIME fields. Here are the
// conversions, the current time, local time through the system's time zone, the packed DOS date
// of archive entries, the token formatter and parser of date texts and the mail header date.
//
// Broken-down fields are separate integers: year (four digits), month 1..12, day 1..31, hour,
// minute, second, millisecond, weekday 0..6 with 0 = Sunday. Zone offsets are hours and minutes
// that both carry the sign (-05:30 is -5 and -30).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int64_t kUnixEpochInFileTimeMs = 11644473600000;
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

inline uint64_t FileTimeValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME MakeFileTime(uint64_t value) {
  return FILETIME{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

// The calendar conversions of Windows, for years 1601 to 30827; false outside them, for file
// times of 2^63 and above, and for fields that name no date.
bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* st);
bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME* ft);

extern const char* const kMonthAbbreviations[12];   // "Jan" .. "Dec"
extern const char* const kWeekdayAbbreviations[7];  // "Sun" .. "Sat"

// ---- conversions and the current time
// False when the time lies outside the file times (1601-01-01 to 2^63 - 1 ticks): the output is
// then the nearest end.
bool UnixMsToFileTime(int64_t unixMs, FILETIME* out);
int64_t FileTimeToUnixMs(const FILETIME& ft);  // truncates toward zero
int64_t NowUnixMs();
int64_t NowUnixSeconds();                     // rounded toward minus infinity
int64_t UnixMsToUnixSeconds(int64_t unixMs);  // rounded toward minus infinity
// Milliseconds since 1601; the tick count when the system clock cannot be read.
int64_t NowFileTimeMs();

// The same instant as wall-clock time of the system's time zone, and back.
int64_t UtcMsToLocalMs(int64_t unixMs);
int64_t LocalMsToUtcMs(int64_t localMs);

// Fields of a UTC time; the weekday pointer may be null. Returns 0, or 87 (the fields untouched)
// for a time outside the years 1601 to 30827.
int SplitUnixMs(int64_t unixMs, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                int32_t* minute, int32_t* second, int32_t* millisecond, int32_t* weekday);
// The Unix ms of the fields taken as UTC. Returns 0.
int ComposeUnixMs(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                  uint16_t second, uint16_t millisecond, int64_t* out);

// The standard-time offset of the system's time zone (daylight saving not applied). Returns 0.
int GetTimeZoneOffset(int32_t* hours, int32_t* minutes);

// Moves a date by whole hours (minute taken as 0) or minutes; returns the split's result.
int AddHoursToDate(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t hours);
int AddMinutesToDate(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                     int32_t minutes);

// Rewrites UTC fields as local ones. Returns 1.
int UtcDateFieldsToLocal(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                         int32_t* minute, int32_t* second, int32_t* millisecond, int32_t* weekday);
int NowDateFields(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                  int32_t* second, int32_t* millisecond, int32_t* weekday);
int NowDateTimeFields(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                      int32_t* second);

// ---- file times across the time zone and packed DOS dates
// 0 or the system error.
int UTCFileTimeToLocal(const FILETIME& utc, FILETIME* local);
int LocalFileTimeToUTC(const FILETIME& local, FILETIME* utc);
// Local time packed as year-1980:7 month:4 day:5 hour:5 minute:6 second/2:5; 0 when the local
// year is outside 1980 to 2107.
uint32_t UnixMsToDOSDateTime(int64_t unixMs);
int64_t DOSDateTimeToUnixMs(uint32_t dosDateTime);  // the packed time taken as local time
int DOSDateTimeToFileTime(uint32_t dosDateTime, FILETIME* out);  // no zone conversion

// ---- texts
// The length of the pattern token at p: a run of one repeated character, or a quoted literal
// from "'" to the next "'" (a backslash inside makes the next character ordinary).
int CountFormatToken(const char* p);

// Writes the fields by the pattern (yy yyyy M MM MMM d dd ddd h hh H HH m mm s ss tt a zzz fff
// ffff ffffff and 'literals'; anything else is copied). Returns 0 or 200.
int FormatDateTime(ByteString& out, const char* pattern, int32_t year, int32_t month, int32_t day,
                   int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
                   int32_t weekday, int32_t zoneHours, int32_t zoneMinutes);

// Reads a whole text by the pattern; every pointer may be null. The fraction is stored as read
// (f to fffffffff), not scaled. Fields stored before a mismatch stay stored.
bool ParseDateTime(const char* text, const char* pattern, int32_t* year, int32_t* month,
                   int32_t* day, int32_t* hour, int32_t* minute, int32_t* second, int32_t* fraction,
                   int32_t* weekday, int32_t* zoneHours, int32_t* zoneMinutes);
bool ParseDateTimeNoZone(const char* text, const char* pattern, int32_t* year, int32_t* month,
                         int32_t* day, int32_t* hour, int32_t* minute, int32_t* second,
                         int32_t* fraction, int32_t* weekday);

// A number of exactly `width` digits, or with width 0 a run of digits that does not start
// with "0" (no digit at all reads 0 and consumes nothing). Advances text on success.
bool ParseDateNumber(const char*& text, int width, int32_t* value);

// A zone: "+hh:mm", "+hhmm", "-..." or a zone name of the table (the longest name that
// matches). Advances text on success.
bool ParseTimeZone(const char*& text, int32_t* hours, int32_t* minutes);

struct TimeZoneName {
  const char* name;
  const char* offset;
};
extern const TimeZoneName kTimeZoneNames[84];

// The mail header date: a field that holds exactly "*" gets the current UTC time appended
// ("Tue, 5 Mar 2024 14:07:09 GMT"), so the date is fixed at the first call. Returns the text
// after a leading "*", else the field's text.
const char* FormatRFC1123Date(ByteString& field);

}  // namespace tavrel

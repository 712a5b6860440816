/*
 * Checks the conversions of date_time.h against fixed values: Unix milliseconds, file times in 100
 * ns ticks from 1601, packed DOS dates, calendar fields, and the text formatter and parser. Many
 * tests loop over a table and label a failure with its case, so a new edge case is usually one
 * more row. Split turns milliseconds into a Fields record, the same type that the calendar and
 * parser tables hold as their expected values. Several tests fill the outputs beforehand with a
 * value that no row expects, which shows whether a refused call wrote to them.
 */
#include "core/codec/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tavrel {
namespace {

// Eight int32_t members leave no padding, so two records can be compared with memcmp. The table
// rows rely on this order of the members.
struct Fields {
  int32_t year, month, day, hour, minute, second, millisecond, weekday;
};

// Drops the result of SplitUnixMs. A refused time leaves the outputs alone, so it shows here as
// zeros from the initializer.
Fields Split(int64_t ms) {
  Fields f{};
  SplitUnixMs(ms, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.millisecond,
              &f.weekday);
  return f;
}

TEST(DateTime, FileTimeAndUnixMsShareTheEpochOffset) {
  FILETIME ft;
  UnixMsToFileTime(0, &ft);
  EXPECT_EQ(FileTimeValue(ft), 116444736000000000u);
  EXPECT_EQ(FileTimeToUnixMs(MakeFileTime(116444736000000000u)), 0);
  UnixMsToFileTime(-11644473600000, &ft);
  EXPECT_EQ(FileTimeValue(ft), 0u);
  // Truncation toward zero: 1 tick after the epoch is 0 ms, 1 tick before it too.
  EXPECT_EQ(FileTimeToUnixMs(MakeFileTime(116444736000000001u)), 0);
  // 9999 ticks before the epoch is less than one millisecond, so the result is still 0; the next
  // line has the full 10000 ticks and gives -1.
  EXPECT_EQ(FileTimeToUnixMs(MakeFileTime(116444735999990001u)), 0);
  EXPECT_EQ(FileTimeToUnixMs(MakeFileTime(116444735999990000u)), -1);
}

TEST(DateTime, TimesOutsideTheFileTimesAreClampedAndReported) {
  constexpr int64_t kFirst = -11644473600000;                    // 1601-01-01
  // INT64_MAX / 10000 = 922337203685477 whole milliseconds fit into 63 bits of ticks. Counting
  // them from 1970 instead of 1601 gives kLast; one millisecond more is clamped to the same file
  // time and reported as false.
  constexpr int64_t kLast = INT64_MAX / 10000 - 11644473600000;  // the last whole ms
  struct Case {
    int64_t ms;
    bool inside;
    uint64_t fileTime;
  };
  const Case cases[] = {
      {INT64_MAX, false, uint64_t{INT64_MAX / 10000} * 10000},
      {kLast + 1, false, uint64_t{INT64_MAX / 10000} * 10000},
      {kLast, true, uint64_t{INT64_MAX / 10000} * 10000},
      {253402300799999, true, 2650467743999990000u},  // 9999-12-31 23:59:59.999
      {kFirst, true, 0},
      {kFirst - 1, false, 0},
      {INT64_MIN, false, 0},
  };
  for (const Case& c : cases) {
    // Starts nonzero, so the rows that expect 0 prove that the lower clamp really writes the file
    // time.
    FILETIME ft{1, 1};
    EXPECT_EQ(UnixMsToFileTime(c.ms, &ft), c.inside) << c.ms;
    EXPECT_EQ(FileTimeValue(ft), c.fileTime) << c.ms;
  }
  // Splitting such a time is refused and leaves the fields alone; the zone conversions leave it.
  for (int64_t ms : {INT64_MAX, INT64_MIN, kFirst - 1, kLast}) {
    // kLast has a file time, as the table above shows, yet it cannot be split.
    int32_t year = -7;
    EXPECT_NE(SplitUnixMs(ms, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0)
        << ms;
    EXPECT_EQ(year, -7) << ms;
  }
  EXPECT_EQ(UtcMsToLocalMs(INT64_MAX), INT64_MAX);
  EXPECT_EQ(LocalMsToUtcMs(INT64_MIN), INT64_MIN);
}

// The year is kept as an offset from 1980 in seven bits, so 1980 + 127 = 2107 is the last that
// fits. 2108 would need 128, and losing that bit would turn it into 1980.
TEST(DateTime, DOSDatesOutsideTheirSevenYearBitsAreRefused) {
  // Noon UTC, so that no time zone moves the local year.
  struct Case {
    uint16_t year, month, day;
    bool refused;
  };
  const Case cases[] = {
      {1979, 6, 15, true}, {1980, 6, 15, false}, {2024, 3, 5, false}, {2107, 6, 15, false},
      {2108, 2, 10, true}, {2200, 1, 15, true},  {9999, 6, 15, true},
  };
  for (const Case& c : cases) {
    int64_t ms = 0;
    ComposeUnixMs(c.year, c.month, c.day, 12, 0, 0, 0, &ms);
    const uint32_t packed = UnixMsToDOSDateTime(ms);
    // 0 can stand for a refusal because a real date has a month and a day of at least 1. For
    // 2024-03-05 the shifts below give 44, 3 and 5.
    if (c.refused) {
      EXPECT_EQ(packed, 0u) << c.year;
    } else {
      EXPECT_EQ(packed >> 25, c.year - 1980u) << c.year;
      EXPECT_EQ((packed >> 21) & 0xF, c.month) << c.year;
      EXPECT_EQ((packed >> 16) & 0x1F, c.day) << c.year;
    }
  }
  EXPECT_EQ(UnixMsToDOSDateTime(INT64_MAX), 0u);
}

// Plain integer division would give -1 for -1500 and 0 for -1. Here the result is rounded down,
// unlike FileTimeToUnixMs, which truncates toward zero.
TEST(DateTime, UnixSecondsRoundTowardMinusInfinity) {
  EXPECT_EQ(UnixMsToUnixSeconds(-1500), -2);
  EXPECT_EQ(UnixMsToUnixSeconds(-1000), -1);
  EXPECT_EQ(UnixMsToUnixSeconds(-1), -1);
  EXPECT_EQ(UnixMsToUnixSeconds(1999), 1);
}

// Weekdays count from Sunday as 0, so 1970-01-01, a Thursday, has 4. The row for -1 needs rounding
// down in each field: one millisecond before the epoch is 23:59:59.999 of the previous day.
TEST(DateTime, SplitAndComposeAgreeWithTheCalendar) {
  struct Case {
    int64_t ms;
    Fields fields;
  };
  const Case cases[] = {
      {1709647629045, {2024, 3, 5, 14, 7, 9, 45, 2}},
      {0, {1970, 1, 1, 0, 0, 0, 0, 4}},
      {-1, {1969, 12, 31, 23, 59, 59, 999, 3}},
      {-11644473600000, {1601, 1, 1, 0, 0, 0, 0, 1}},
      {2147483648000, {2038, 1, 19, 3, 14, 8, 0, 2}},
      {951782400000, {2000, 2, 29, 0, 0, 0, 0, 2}},
      {253402300799999, {9999, 12, 31, 23, 59, 59, 999, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    Fields f = Split(c.ms);
    EXPECT_EQ(std::memcmp(&f, &c.fields, sizeof f), 0)
        << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":"
        << f.second << "." << f.millisecond << " wd " << f.weekday;
    int64_t composed = 0;
    EXPECT_EQ(ComposeUnixMs(
                  static_cast<uint16_t>(c.fields.year), static_cast<uint16_t>(c.fields.month),
                  static_cast<uint16_t>(c.fields.day), static_cast<uint16_t>(c.fields.hour),
                  static_cast<uint16_t>(c.fields.minute), static_cast<uint16_t>(c.fields.second),
                  static_cast<uint16_t>(c.fields.millisecond), &composed),
              0);
    EXPECT_EQ(composed, c.ms);
  }
}

// The third member of SYSTEMTIME is the weekday and the fourth the day, so the first call is about
// 29 February 2023. The accepted call passes weekday 0 for 2024-02-29, a Thursday, so a wrong
// weekday does not matter.
TEST(DateTime, SystemTimeRefusesFieldsThatNameNoDate) {
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, &ft));
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}, &ft));
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, &ft));
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0}, &ft));
  EXPECT_TRUE(SystemTimeToFileTime(SYSTEMTIME{2024, 2, 0, 29, 23, 59, 59, 999}, &ft));
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(MakeFileTime(uint64_t{1} << 63), &st));
}

// The sum of year, month, day and hour packs the date into one readable number that still fits an
// int. 22:00 plus 3 hours is 25:00, so day, month and year roll over to 2024-01-01 01:00.
TEST(DateTime, AddHoursAndMinutesCrossDayMonthAndYear) {
  int32_t y = 2023, mo = 12, d = 31, h = 22;
  AddHoursToDate(&y, &mo, &d, &h, 3);
  EXPECT_EQ(y * 1000000 + mo * 10000 + d * 100 + h, 2024010101);
  AddHoursToDate(&y, &mo, &d, &h, -2);
  EXPECT_EQ(y * 1000000 + mo * 10000 + d * 100 + h, 2023123123);
  int32_t mi = 50;
  y = 2024, mo = 2, d = 28, h = 23;
  AddMinutesToDate(&y, &mo, &d, &h, &mi, 15);
  EXPECT_EQ(y * 1000000 + mo * 10000 + d * 100 + h, 2024022900);
  EXPECT_EQ(mi, 5);
  // Beyond the 32-bit millisecond range of the product.
  y = 2024, mo = 1, d = 1, h = 0;
  AddHoursToDate(&y, &mo, &d, &h, 24 * 366);
  EXPECT_EQ(y * 1000000 + mo * 10000 + d * 100 + h, 2025010100);
}

TEST(DateTime, DOSDateTimeUnpacksWithoutTheZone) {
  // 2024-03-05 14:07:08: year 44, month 3, day 5, hour 14, minute 7, second 8 / 2.
  const uint32_t packed = (44u << 25) | (3u << 21) | (5u << 16) | (14u << 11) | (7u << 5) | 4u;
  FILETIME ft;
  ASSERT_EQ(DOSDateTimeToFileTime(packed, &ft), 0);
  // The fields are taken as UTC: 14:07:08 stays 14:07:08 whatever the zone of the machine.
  EXPECT_EQ(FileTimeToUnixMs(ft), 1709647628000);
  // Day and month 0 read as 1; seconds field 30 is 60 seconds, which wraps to 0.
  ASSERT_EQ(DOSDateTimeToFileTime((44u << 25) | 30u, &ft), 0);
  EXPECT_EQ(FileTimeToUnixMs(ft), 1704067200000);  // 2024-01-01 00:00:00
  // Month 13 fits its four bits, so the date check has to refuse it, while month 0 above is read
  // as 1.
  EXPECT_EQ(DOSDateTimeToFileTime((44u << 25) | (13u << 21) | (1u << 16), &ft), 87);
}

struct FormatCase {
  const char* pattern;
  const char* expected;
};

// A token counts only at a known length: MMMM, yyy, dddd, ff and fffff are copied as they stand.
// Longer fractions append zeros, so 45 ms becomes 0450 or 045000. Two quotes in a row end one
// literal and start the next, which gives its. A backslash keeps the following quote inside the
// literal, and both are written. An unclosed literal runs to the end.
TEST(DateTime, FormatterWritesEveryToken) {
  // 2024-03-05 14:07:09.045, a Tuesday, zone +05:30.
  const FormatCase cases[] = {
      {"yyyy-MM-ddTHH:mm:ss.fffzzz", "2024-03-05T14:07:09.045+05:30"},
      {"ddd, d MMM yy h:mm tt", "Tue, 5 Mar 24 2:07 PM"},
      {"'at' HH", "at 14"},
      {"MMMM", "MMMM"},
      {"M/d H:m:s", "3/5 14:7:9"},
      {"hh a", "02 PM"},
      {"ffff|ffffff|ff|fffff", "0450|045000|ff|fffff"},
      {"yyyyMMddHHmmss'Z'", "20240305140709Z"},
      {"'it''s'", "its"},
      {"'a\\'b'", "a\\'b"},
      {"'open", "open"},
      {"yyy dddd", "yyy dddd"},
      {"", ""},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    ByteString out("stale");
    EXPECT_EQ(FormatDateTime(out, c.pattern, 2024, 3, 5, 14, 7, 9, 45, 2, 5, 30), 0);
    EXPECT_STREQ(out.CStr(), c.expected);
  }
}

// Midnight is 0 AM and noon 12 PM for h. A zone gets a minus if either part is negative, which
// keeps the sign of 0 hours and -30 minutes. A weekday outside 0 to 6 or a month outside 1 to 12
// leaves the token letters in the output.
TEST(DateTime, FormatterHoursZonesAndRangesAtTheirEdges) {
  struct Case {
    const char* pattern;
    int32_t hour, weekday, month, zoneHours, zoneMinutes;
    const char* expected;
  };
  const Case cases[] = {
      {"h tt", 0, 0, 1, 0, 0, "0 AM"},   {"h tt", 12, 0, 1, 0, 0, "12 PM"},
      {"h tt", 23, 0, 1, 0, 0, "11 PM"}, {"zzz", 0, 0, 1, -5, -30, "-05:30"},
      {"zzz", 0, 0, 1, 0, 0, "+00:00"},  {"zzz", 0, 0, 1, 0, -30, "-00:30"},
      {"ddd", 0, 7, 1, 0, 0, "ddd"},     {"ddd", 0, -1, 1, 0, 0, "ddd"},
      {"MMM", 0, 0, 13, 0, 0, "MMM"},    {"MMM", 0, 0, 0, 0, 0, "MMM"},
      {"MMM", 0, 0, 12, 0, 0, "Dec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ByteString out;
    FormatDateTime(out, c.pattern, 2024, c.month, 1, c.hour, 0, 0, 0, c.weekday, c.zoneHours,
                   c.zoneMinutes);
    EXPECT_STREQ(out.CStr(), c.expected);
  }
}

struct ParseCase {
  const char* text;
  const char* pattern;
  bool ok;
  Fields fields;  // millisecond holds the fraction; -1 marks a field left untouched
  int32_t zoneHours, zoneMinutes;
};

// Fields read before a failing token stay written, as the failing rows show. M refuses a leading
// zero, so 2024-03-9 fails at the month. yy gives 2024 for 24 and 1999 for 99. Fractions are
// stored as the number read, not scaled to milliseconds: .5 gives 5 and .123456 gives 123456.
// Month names must match in case, and text left over after the pattern is a failure.
TEST(DateTime, ParserReadsWholeTextsByThePattern) {
  const int32_t u = -1;
  const ParseCase cases[] = {
      {"Sat, 09 Mar 2024 10:00:00 GMT",
       "ddd, dd MMM yyyy HH:mm:ss zzz",
       true,
       {2024, 3, 9, 10, 0, 0, u, 6},
       0,
       0},
      {"20240309", "yyyyMMdd", true, {2024, 3, 9, u, u, u, u, u}, u, u},
      {"2024-3-09", "yyyy-M-dd", true, {2024, 3, 9, u, u, u, u, u}, u, u},
      {"2024-03-9", "yyyy-M-d", false, {2024, u, u, u, u, u, u, u}, u, u},
      {"11:30 PM", "hh:mm tt", true, {u, u, u, 23, 30, u, u, u}, u, u},
      {"12:30 PM", "hh:mm tt", false, {u, u, u, u, u, u, u, u}, u, u},
      {"09:15 AM", "hh:mm tt", true, {u, u, u, 9, 15, u, u, u}, u, u},
      {"240309101500Z", "yyMMddHHmmss'Z'", true, {2024, 3, 9, 10, 15, 0, u, u}, u, u},
      {"990309101500Z", "yyMMddHHmmssZ", true, {1999, 3, 9, 10, 15, 0, u, u}, u, u},
      {"2024-03-09T10:00:00.123456+05:30",
       "yyyy-MM-ddTHH:mm:ss.ffffffzzz",
       true,
       {2024, 3, 9, 10, 0, 0, 123456, u},
       5,
       30},
      {"2024-03-09T10:00:00.5-0230",
       "yyyy-MM-ddTHH:mm:ss.fzzz",
       true,
       {2024, 3, 9, 10, 0, 0, 5, u},
       -2,
       -30},
      {"2024-03-09 x", "yyyy-MM-dd", false, {2024, 3, 9, u, u, u, u, u}, u, u},
      {"2024-03", "yyyy-MM-dd", false, {2024, 3, u, u, u, u, u, u}, u, u},
      {"2024-13-01", "yyyy-MM-dd", false, {2024, u, u, u, u, u, u, u}, u, u},
      {"2024-00-01", "yyyy-MM-dd", false, {2024, u, u, u, u, u, u, u}, u, u},
      {"2024-01-32", "yyyy-MM-dd", false, {2024, 1, u, u, u, u, u, u}, u, u},
      {"24:00", "HH:mm", false, {u, u, u, u, u, u, u, u}, u, u},
      {"23:60", "HH:mm", false, {u, u, u, 23, u, u, u, u}, u, u},
      {"mar 2024", "MMM yyyy", false, {u, u, u, u, u, u, u, u}, u, u},
      {"'at' 10", "'at' HH", true, {u, u, u, 10, u, u, u, u}, u, u},
      {"at 10", "'at' HH", true, {u, u, u, 10, u, u, u, u}, u, u},
      {"Mon, 4 Mar 2024 08:00:00 UTC",
       "ddd, d MMM yyyy HH:mm:ss zzz",
       true,
       {2024, 3, 4, 8, 0, 0, u, 1},
       0,
       0},
      {"10:00 NZST", "HH:mm zzz", true, {u, u, u, 10, 0, u, u, u}, 12, 0},
      {"10:00 NZDT", "HH:mm zzz", true, {u, u, u, 10, 0, u, u, u}, 13, 0},
      {"10:00 NZ", "HH:mm zzz", true, {u, u, u, 10, 0, u, u, u}, 11, 0},
      {"10:00 XYZ", "HH:mm zzz", false, {u, u, u, 10, 0, u, u, u}, u, u},
      {"10:00 +2400", "HH:mm zzz", false, {u, u, u, 10, 0, u, u, u}, u, u},
      {"10:00 +05", "HH:mm zzz", false, {u, u, u, 10, 0, u, u, u}, u, u},
      {"", "", true, {u, u, u, u, u, u, u, u}, u, u},
      {"x", "", false, {u, u, u, u, u, u, u, u}, u, u},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    Fields f{u, u, u, u, u, u, u, u};
    int32_t zh = u, zm = u;
    EXPECT_EQ(ParseDateTime(c.text, c.pattern, &f.year, &f.month, &f.day, &f.hour, &f.minute,
                            &f.second, &f.millisecond, &f.weekday, &zh, &zm),
              c.ok);
    EXPECT_EQ(f.year, c.fields.year);
    EXPECT_EQ(f.month, c.fields.month);
    EXPECT_EQ(f.day, c.fields.day);
    EXPECT_EQ(f.hour, c.fields.hour);
    EXPECT_EQ(f.minute, c.fields.minute);
    EXPECT_EQ(f.second, c.fields.second);
    EXPECT_EQ(f.millisecond, c.fields.millisecond);
    EXPECT_EQ(f.weekday, c.fields.weekday);
    EXPECT_EQ(zh, c.zoneHours);
    EXPECT_EQ(zm, c.zoneMinutes);
  }
}

// Each output pointer may be null; the text is still matched against the pattern.
// ParseDateTimeNoZone also reads EST for zzz but has no outputs for it.
TEST(DateTime, ParserAcceptsNullFieldsAndDropsTheZone) {
  EXPECT_TRUE(ParseDateTime("Sat, 09 Mar 2024 10:00:00 +0100", "ddd, dd MMM yyyy HH:mm:ss zzz",
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr));
  int32_t year = 0;
  EXPECT_TRUE(ParseDateTimeNoZone("2024 EST", "yyyy zzz", &year, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
  EXPECT_EQ(year, 2024);
}

// Width 0 takes as many digits as there are. No digit at all is then a success with value 0 and
// nothing consumed, but a leading zero is a failure. A fixed width needs that many digits and
// allows leading zeros: 0042 gives 42. Too large a number is clamped to 2147483647 with its 14
// digits consumed.
TEST(DateTime, NumbersOfFixedAndVariableWidth) {
  struct Case {
    const char* text;
    int width;
    bool ok;
    int32_t value;
    int advanced;
  };
  const Case cases[] = {
      {"12x", 2, true, 12, 2},
      {"1x", 2, false, 0, 0},
      {"1", 2, false, 0, 0},
      {"123", 0, true, 123, 3},
      {"0", 0, false, 0, 0},
      {"x", 0, true, 0, 0},
      {"", 0, true, 0, 0},
      {"0042", 4, true, 42, 4},
      {"99999999999999", 0, true, 2147483647, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    int32_t value = 0;
    EXPECT_EQ(ParseDateNumber(p, c.width, &value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(p - c.text, c.advanced);
  }
}

// The longer name wins, so UTC consumes 3 characters where UT consumes 2. GMT+1 stops after GMT.
// For a negative offset both parts are negative: -02:30 gives -2 and -30. A failing row expects
// the two 9s and the pointer unchanged.
TEST(DateTime, ZoneParserReadsOffsetsAndNames) {
  struct Case {
    const char* text;
    bool ok;
    int32_t hours, minutes;
    int advanced;
  };
  const Case cases[] = {
      {"+0530", true, 5, 30, 5}, {"-02:30", true, -2, -30, 6}, {"EST", true, -5, 0, 3},
      {"XYZ", false, 9, 9, 0},   {"+05:3", false, 9, 9, 0},    {"+2360", false, 9, 9, 0},
      {"-00:00", true, 0, 0, 6}, {"UTC", true, 0, 0, 3},       {"UT", true, 0, 0, 2},
      {"GMT+1", true, 0, 0, 3},  {"Z", true, 0, 0, 1},         {"IST", true, 5, 30, 3},
      {"NFT", true, -3, -30, 3}, {"", false, 9, 9, 0},         {"+", false, 9, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    int32_t hours = 9, minutes = 9;
    EXPECT_EQ(ParseTimeZone(p, &hours, &minutes), c.ok);
    EXPECT_EQ(hours, c.hours);
    EXPECT_EQ(minutes, c.minutes);
    EXPECT_EQ(p - c.text, c.advanced);
  }
}

// Parsing a name and formatting the result must give the offset text of its own row. The check for
// the terminating zero catches a name cut short by another that is its prefix, as NZ is of NZST.
TEST(DateTime, EveryZoneRowParsesAsItself) {
  int rows = 0;
  for (const TimeZoneName& row : kTimeZoneNames) {
    SCOPED_TRACE(row.name);
    ++rows;
    const char* p = row.name;
    int32_t hours = 99, minutes = 99;
    ASSERT_TRUE(ParseTimeZone(p, &hours, &minutes));
    EXPECT_EQ(*p, 0);
    // The offset text of the row, written back by the formatter.
    ByteString written;
    FormatDateTime(written, "zzz", 2024, 1, 1, 0, 0, 0, 0, 0, hours, minutes);
    std::string expected = row.offset;
    // With both parts 0 the sign is lost in the numbers, so the formatter can only write a plus.
    if (expected == "-00:00") expected = "+00:00";
    EXPECT_EQ(written.CStr(), expected);
  }
  EXPECT_EQ(rows, 84);
  EXPECT_STREQ(kTimeZoneNames[0].name, "ACDT");
  EXPECT_STREQ(kTimeZoneNames[55].name, "NZ");
  EXPECT_STREQ(kTimeZoneNames[83].name, "Z");
}

// A field holding * asks for the current time. The star stays in place, and a second call returns
// the text of the first; a field that already holds a date is returned as it is.
TEST(DateTime, MailDateIsFixedAtTheFirstCall) {
  ByteString field("*");
  const char* date = FormatRFC1123Date(field);
  // A copy, since the second call could hand back the same buffer, and comparing that with itself
  // would prove nothing.
  std::string first = date;
  int32_t day = 0, hour = 0, minute = 0, second = 0, weekday = 0, year = 0, month = 0;
  int32_t zh = 9, zm = 9;
  EXPECT_TRUE(ParseDateTime(date, "ddd, d MMM yyyy HH:mm:ss zzz", &year, &month, &day, &hour,
                            &minute, &second, nullptr, &weekday, &zh, &zm))
      << first;
  EXPECT_EQ(zh, 0);
  EXPECT_EQ(first.substr(first.size() - 4), " GMT");
  int64_t composed = 0;
  ComposeUnixMs(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                static_cast<uint16_t>(day), static_cast<uint16_t>(hour),
                static_cast<uint16_t>(minute), static_cast<uint16_t>(second), 0, &composed);
  // The text holds whole seconds, so up to 999 ms are lost before any running time is added.
  EXPECT_LE(std::abs(composed - NowUnixMs()), 5000) << first;
  EXPECT_EQ(Split(composed).weekday, weekday);
  EXPECT_EQ(field.CStr()[0], '*');
  EXPECT_EQ(FormatRFC1123Date(field), first);  // the same text again, not a new time

  ByteString given("Mon, 4 Mar 2024 08:00:00 +0000");
  EXPECT_STREQ(FormatRFC1123Date(given), "Mon, 4 Mar 2024 08:00:00 +0000");
  EXPECT_STREQ(given.CStr(), "Mon, 4 Mar 2024 08:00:00 +0000");
}

// The clock is read anew by each call, so values are compared with a margin of 2 seconds or, for
// the year, with >=, which also holds when a new year begins between two calls.
TEST(DateTime, CurrentTimeFunctionsAgree) {
  const int64_t ms = NowUnixMs();
  EXPECT_GT(ms, 1700000000000);  // after November 2023
  EXPECT_LE(NowUnixSeconds() - ms / 1000, 2);
  EXPECT_LE(NowFileTimeMs() - (ms + kUnixEpochInFileTimeMs), 2000);
  Fields now{};
  NowDateFields(&now.year, &now.month, &now.day, &now.hour, &now.minute, &now.second,
                &now.millisecond, &now.weekday);
  EXPECT_GE(now.year, 2023);
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  NowDateTimeFields(&y, &mo, &d, &h, &mi, &s);
  EXPECT_GE(y, now.year);
}

}  // namespace
}  // namespace tavrel

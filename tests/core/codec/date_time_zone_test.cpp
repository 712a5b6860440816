// Local time through the system's time zone. Natively each zone is set here through TZ; under
// Wine the zone is fixed when the process starts, so the test driver runs this suite once per
// zone with TZ set and names the zone in TAVREL_TEST_ZONE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/codec/date_time.h"

namespace tavrel {
namespace {

struct Sample {
  int64_t utcMs;
  const char* local;  // "yyyy-MM-dd HH:mm:ss.fff"
};

struct Zone {
  const char* tz;  // POSIX form, so no zone database is needed
  int32_t standardHours, standardMinutes;
  bool fixedOffset;
  Sample samples[3];
};

const Zone kZones[] = {
    {"UTC0",
     0,
     0,
     true,
     {{1709647629045, "2024-03-05 14:07:09.045"},
      {1719835200000, "2024-07-01 12:00:00.000"},
      {315529200000, "1979-12-31 23:00:00.000"}}},
    {"IST-5:30",
     5,
     30,
     true,
     {{1709647629045, "2024-03-05 19:37:09.045"},
      {1719835200000, "2024-07-01 17:30:00.000"},
      {315529200000, "1980-01-01 04:30:00.000"}}},
    {"CET-1CEST,M3.5.0,M10.5.0/3",
     1,
     0,
     false,
     {{1705320000000, "2024-01-15 13:00:00.000"},
      {1719835200000, "2024-07-01 14:00:00.000"},
      {315529200000, "1980-01-01 00:00:00.000"}}},
};

std::string FormatLocal(int64_t ms) {
  int32_t y, mo, d, h, mi, s, f;
  SplitUnixMs(ms, &y, &mo, &d, &h, &mi, &s, &f, nullptr);
  ByteString out;
  FormatDateTime(out, "yyyy-MM-dd HH:mm:ss.fff", y, mo, d, h, mi, s, f, 0, 0, 0);
  return out.CStr();
}

void CheckZone(const Zone& zone) {
  SCOPED_TRACE(zone.tz);
  int32_t hours = 99, minutes = 99;
  EXPECT_EQ(GetTimeZoneOffset(&hours, &minutes), 0);
  EXPECT_EQ(hours, zone.standardHours);
  EXPECT_EQ(minutes, zone.standardMinutes);
  for (const Sample& sample : zone.samples) {
    const int64_t local = UtcMsToLocalMs(sample.utcMs);
    EXPECT_EQ(FormatLocal(local), sample.local);
    EXPECT_EQ(LocalMsToUtcMs(local), sample.utcMs);

    FILETIME utcFt, localFt, back;
    UnixMsToFileTime(sample.utcMs, &utcFt);
    ASSERT_EQ(UTCFileTimeToLocal(utcFt, &localFt), 0);
    EXPECT_EQ(FileTimeToUnixMs(localFt), local);
    ASSERT_EQ(LocalFileTimeToUTC(localFt, &back), 0);
    EXPECT_EQ(FileTimeToUnixMs(back), sample.utcMs);

    int32_t y, mo, d, h, mi, s, f, wd;
    SplitUnixMs(sample.utcMs, &y, &mo, &d, &h, &mi, &s, &f, &wd);
    EXPECT_EQ(UtcDateFieldsToLocal(&y, &mo, &d, &h, &mi, &s, &f, &wd), 1);
    ByteString fields;
    FormatDateTime(fields, "yyyy-MM-dd HH:mm:ss.fff", y, mo, d, h, mi, s, f, wd, 0, 0);
    EXPECT_STREQ(fields.CStr(), sample.local);

    // DOS dates hold local time from 1980 on.
    const uint32_t dos = UnixMsToDOSDateTime(sample.utcMs);
    if (std::string(sample.local) < "1980") {
      EXPECT_EQ(dos, 0u);
    } else {
      ASSERT_NE(dos, 0u);
      FILETIME unpacked;
      ASSERT_EQ(DOSDateTimeToFileTime(dos, &unpacked), 0);
      EXPECT_EQ(FormatLocal(FileTimeToUnixMs(unpacked)).substr(0, 18),
                std::string(sample.local).substr(0, 18));
      // Back to UTC with the offset in force today: exact only where the offset never changes.
      if (zone.fixedOffset) {
        EXPECT_EQ(DOSDateTimeToUnixMs(dos) / 2000, sample.utcMs / 2000);
      }
    }
  }
}

#ifndef _WIN32
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    const char* old = std::getenv("TZ");
    if (old) old_ = old, hadOld_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTZ() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(DateTimeZone, LocalTimeFollowsTheZone) {
  for (const Zone& zone : kZones) {
    ScopedTZ tz(zone.tz);
    CheckZone(zone);
  }
}
#else
TEST(DateTimeZone, LocalTimeFollowsTheZone) {
  const char* name = std::getenv("TAVREL_TEST_ZONE");
  if (!name) GTEST_SKIP() << "runs once per zone with TZ and TAVREL_TEST_ZONE set by the driver";
  for (const Zone& zone : kZones) {
    if (std::string(zone.tz) == name) return CheckZone(zone);
  }
  FAIL() << "no expectations for the zone " << name;
}
#endif

}  // namespace
}  // namespace tavrel

/*
 * Turns one clock reading into both date texts of a signed request, splitting the time once so
 * that the two cannot fall on different days or minutes.
 */
#include "components/amazonses/portable/aws_request_dates.h"

#include "core/codec/date_time.h"
#include "core/text/format_string.h"

namespace tavrel {

int64_t SystemUTCClock() {
  return NowUnixMs();
}

// If the time cannot be split, neither output is touched.
int MakeRequestDates(int64_t unixMs, ByteString& dateHeader, ByteString& amzDate) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0, weekday = 0;
  if (int r = SplitUnixMs(unixMs, &year, &month, &day, &hour, &minute, &second, &ms, &weekday))
    return r;
  // The names come from fixed English tables, independent of any locale. The remainders keep the
  // indexes inside the tables: month 10 gives 21 % 12 = 9, "Oct".
  if (int r = FormatString(dateHeader, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[weekday % 7],
                           day, kMonths[(month + 11) % 12], year, hour, minute, second))
    return r;
  return FormatString(amzDate, "%i%02i%02iT%02i%02i%02iZ", year, month, day, hour, minute, 0);
}

}  // namespace tavrel

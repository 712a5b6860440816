/*
 * Converts between ASN.1 time content and plain date texts, and formats dates by pattern. Decoding
 * puts the century in front of a two-digit UTCTime year, and encoding drops it again for years
 * before 2050. The formatting functions all end in FormatDateTime and differ in where the fields,
 * the weekday and the zone offset come from. No state is kept between calls.
 */
#include "pki/asn1/asn1_time.h"

#include <cstring>

#include "core/codec/date_time.h"
#include "core/text/text_utils.h"
#include "pki/asn1/asn1_results.h"

namespace tavrel {

int DecodeASN1Time(uint8_t tag, const void* content, int32_t length, ByteString& out) {
  if (tag != kTagUTCTime && tag != kTagGeneralizedTime) return kAsn1Malformed;
  const char* text = static_cast<const char*>(content);
  if (!text || length < 0) length = 0;
  ByteString result;
  int code = 0;
  if (tag == kTagUTCTime) {
    if (length < 2) return kAsn1Malformed;
    // The first digit settles the century: "49..." becomes "2049..." and "50..." becomes
    // "1950...".
    bool before50 = (text[0] < '5') && text[0] >= '0';
    code = result.AppendCStr(before50 ? "20" : "19");
  }
  if (!code) code = result.Append(text, length);
  // Assigned last, so an earlier failure leaves out as it was. Whatever follows the year, such as
  // a trailing Z, passes through as it stands.
  return code ? code : out.AssignString(result);
}

// The text must come without a zone suffix, because the Z is appended unconditionally.
int EncodeASN1Time(const char* timeText, DERBuffer& out) {
  if (!timeText) timeText = "";
  int32_t length = static_cast<int32_t>(std::strlen(timeText));
  int32_t year = 0;
  for (int32_t i = 0; i < 4 && i < length && timeText[i] >= '0' && timeText[i] <= '9'; ++i)
    year = year * 10 + (timeText[i] - '0');
  ByteString content;
  // "20491231235959" loses its century and becomes "491231235959Z" under tag 23; "20500101000000"
  // keeps all four year digits under tag 24.
  bool generalized = year >= 2050;
  int result = generalized ? content.Append(timeText, length)
                           : content.Append(timeText + (length > 2 ? 2 : length),
                                            length > 2 ? length - 2 : 0);
  if (!result) result = content.AppendByte('Z');
  if (result) return result;
  return out.WriteString(content.CStr(), content.Length(),
                         generalized ? kTagGeneralizedTime : kTagUTCTime);
}

namespace {

// Gets the weekday by composing a timestamp for midnight and splitting it again; -1 when a field
// is outside the accepted range.
int32_t WeekdayOf(int32_t year, int32_t month, int32_t day) {
  int64_t ms = 0;
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31) return -1;
  ComposeUnixMs(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                static_cast<uint16_t>(day), 0, 0, 0, 0, &ms);
  int32_t y, mo, d, h, mi, s, msec, weekday = -1;
  SplitUnixMs(ms, &y, &mo, &d, &h, &mi, &s, &msec, &weekday);
  return weekday;
}

}  // namespace

int FormatDateFieldsMs(ByteString& out, const char* pattern, int32_t year, int32_t month,
                       int32_t day, int32_t hour, int32_t minute, int32_t second,
                       int32_t millisecond) {
  out.Clear();
  return FormatDateTime(out, pattern ? pattern : "", year, month, day, hour, minute, second,
                        millisecond, WeekdayOf(year, month, day), 0, 0);
}

int FormatDateFields(ByteString& out, const char* pattern, int32_t year, int32_t month, int32_t day,
                     int32_t hour, int32_t minute, int32_t second) {
  return FormatDateFieldsMs(out, pattern, year, month, day, hour, minute, second, 0);
}

int FormatDateTimeWithZone(ByteString& out, const char* pattern, int32_t year, int32_t month,
                           int32_t day, int32_t hour, int32_t minute, int32_t second,
                           int32_t millisecond) {
  int32_t zoneHours = 0, zoneMinutes = 0;
  // The offset is only handed to the formatter; the fields themselves are not shifted to local
  // time.
  if (pattern && std::strstr(pattern, "zzz")) GetTimeZoneOffset(&zoneHours, &zoneMinutes);
  out.Clear();
  return FormatDateTime(out, pattern ? pattern : "", year, month, day, hour, minute, second,
                        millisecond, WeekdayOf(year, month, day), zoneHours, zoneMinutes);
}

int FormatDaysFromNow(int32_t days, const char* pattern, ByteString& out) {
  // Widened before multiplying: 25 days are already 2,160,000,000 ms, more than 32 signed bits
  // hold. Negative days give a past date.
  int64_t ms = NowUnixMs() + int64_t{days} * 86400000;
  int32_t year, month, day, hour, minute, second, millisecond, weekday;
  int result =
      SplitUnixMs(ms, &year, &month, &day, &hour, &minute, &second, &millisecond, &weekday);
  if (result) return result;
  out.Clear();
  return FormatDateTime(out, pattern ? pattern : "", year, month, day, hour, minute, second, 0,
                        weekday, 0, 0);
}

int ParseDecimalBytes(const void* bytes, int32_t length, int32_t& value) {
  if (!bytes || length < 1) return 0;
  // The copy supplies the terminating NUL that the raw bytes may lack.
  ByteString text(bytes, length);
  value = StrToInt(text.CStr());
  return 1;
}

}  // namespace tavrel

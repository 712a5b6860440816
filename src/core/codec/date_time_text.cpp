// Date texts by pattern, and the date of outgoing mail headers.
#include <cstdio>
#include <cstring>

#include "core/codec/date_time.h"

namespace tavrel {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int AppendNumber(ByteString& out, int32_t value, int width) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%0*d", width, static_cast<int>(value));
  return out.Append(digits, length);
}

// The content of a quoted literal token: without its quotes, backslashes kept.
void LiteralContent(const char* token, int length, const char** content, int* contentLength) {
  *content = token + 1;
  *contentLength = length - 1;
  if (length >= 2 && token[length - 1] == '\'') {
    // A closing quote ends the token unless it is the escaped character of a backslash.
    int backslashes = 0;
    for (int i = length - 2; i >= 1 && token[i] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 0) --*contentLength;
  }
}

// Index of a three-letter abbreviation at text in the list, or -1.
int FindAbbreviation(const char* text, const char* const* list, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::strncmp(text, list[i], 3) == 0) return i;
  }
  return -1;
}

}  // namespace

int CountFormatToken(const char* p) {
  if (!*p) return 0;
  if (*p == '\'') {
    int i = 1;
    while (p[i] && p[i] != '\'') {
      if (p[i] == '\\' && p[i + 1]) ++i;
      ++i;
    }
    return p[i] ? i + 1 : i;
  }
  int i = 1;
  while (p[i] == p[0]) ++i;
  return i;
}

int FormatDateTime(ByteString& out, const char* pattern, int32_t year, int32_t month, int32_t day,
                   int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
                   int32_t weekday, int32_t zoneHours, int32_t zoneMinutes) {
  out.Clear();
  if (!pattern) return 0;
  int result = 0;
  for (const char* p = pattern; *p && result == 0;) {
    const int n = CountFormatToken(p);
    const char c = *p;
    auto is = [&](char ch, int count) { return c == ch && n == count; };
    if (is('y', 2)) {
      result = AppendNumber(out, year % 100, 2);
    } else if (is('y', 4)) {
      result = AppendNumber(out, year, 4);
    } else if (is('M', 1) || is('M', 2)) {
      result = AppendNumber(out, month, n);
    } else if (is('M', 3) && month >= 1 && month <= 12) {
      result = out.AppendCStr(kMonthAbbreviations[month - 1]);
    } else if (is('d', 1) || is('d', 2)) {
      result = AppendNumber(out, day, n);
    } else if (is('d', 3) && weekday >= 0 && weekday <= 6) {
      result = out.AppendCStr(kWeekdayAbbreviations[weekday]);
    } else if (is('h', 1) || is('h', 2)) {
      result = AppendNumber(out, hour > 12 ? hour - 12 : hour, n);
    } else if (is('H', 1) || is('H', 2)) {
      result = AppendNumber(out, hour, n);
    } else if (is('m', 1) || is('m', 2)) {
      result = AppendNumber(out, minute, n);
    } else if (is('s', 1) || is('s', 2)) {
      result = AppendNumber(out, second, n);
    } else if (is('t', 2) || is('a', 1)) {
      result = out.AppendCStr(hour >= 12 ? "PM" : "AM");
    } else if (is('z', 3)) {
      // Either part carries the sign: -00:30 is hours 0 and minutes -30.
      const bool negative = zoneHours < 0 || zoneMinutes < 0;
      result = out.AppendByte(negative ? '-' : '+');
      if (result == 0) result = AppendNumber(out, zoneHours < 0 ? -zoneHours : zoneHours, 2);
      if (result == 0) result = out.AppendByte(':');
      if (result == 0) {
        result = AppendNumber(out, zoneMinutes < 0 ? -zoneMinutes : zoneMinutes, 2);
      }
    } else if (c == 'f' && (n == 3 || n == 4 || n == 6)) {
      result = AppendNumber(out, millisecond, 3);
      if (result == 0 && n > 3) result = out.AppendCStr(n == 4 ? "0" : "000");
    } else if (c == '\'') {
      const char* content;
      int length;
      LiteralContent(p, n, &content, &length);
      result = out.Append(content, length);
    } else {
      result = out.Append(p, n);
    }
    p += n;
  }
  return result;
}

bool ParseDateNumber(const char*& text, int width, int32_t* value) {
  const char* p = text;
  int64_t number = 0;
  if (width > 0) {
    for (int i = 0; i < width; ++i) {
      if (!IsDigit(p[i])) return false;  // also when the text ends early
      number = number * 10 + (p[i] - '0');
    }
    p += width;
  } else {
    if (*p == '0') return false;
    while (IsDigit(*p)) {
      if (number < INT32_MAX) number = number * 10 + (*p - '0');
      ++p;
    }
    if (number > INT32_MAX) number = INT32_MAX;
  }
  *value = static_cast<int32_t>(number);
  text = p;
  return true;
}

bool ParseDateTime(const char* text, const char* pattern, int32_t* year, int32_t* month,
                   int32_t* day, int32_t* hour, int32_t* minute, int32_t* second, int32_t* fraction,
                   int32_t* weekday, int32_t* zoneHours, int32_t* zoneMinutes) {
  if (!text || !pattern) return false;
  const char* t = text;
  int32_t parsedHour = 0;
  // Reads a number of the width into target when it lies in [low, high].
  auto number = [&t](int width, int32_t low, int32_t high, int32_t* target) {
    int32_t value = 0;
    if (!ParseDateNumber(t, width, &value) || value < low || value > high) return false;
    if (target) *target = value;
    return true;
  };
  for (const char* p = pattern; *p;) {
    const int n = CountFormatToken(p);
    const char c = *p;
    auto is = [&](char ch, int count) { return c == ch && n == count; };
    bool ok = true;
    if (is('y', 2)) {
      int32_t value = 0;
      ok = number(2, 0, 99, &value);
      if (ok && year) *year = value < 50 ? value + 2000 : value + 1900;
    } else if (is('y', 4)) {
      ok = number(4, 0, 9999, year);
    } else if (is('M', 1) || is('M', 2)) {
      ok = number(n == 1 ? 0 : 2, 1, 12, month);
    } else if (is('M', 3)) {
      int index = FindAbbreviation(t, kMonthAbbreviations, 12);
      ok = index >= 0;
      if (ok) {
        if (month) *month = index + 1;
        t += 3;
      }
    } else if (is('d', 1) || is('d', 2)) {
      ok = number(n == 1 ? 0 : 2, 1, 31, day);
    } else if (is('d', 3)) {
      int index = FindAbbreviation(t, kWeekdayAbbreviations, 7);
      ok = index >= 0;
      if (ok) {
        if (weekday) *weekday = index;
        t += 3;
      }
    } else if (is('h', 1) || is('h', 2) || is('H', 1) || is('H', 2)) {
      ok = number(n == 1 ? 0 : 2, 0, c == 'h' ? 11 : 23, &parsedHour);
      if (ok && hour) *hour = parsedHour;
    } else if (is('m', 1) || is('m', 2)) {
      ok = number(n == 1 ? 0 : 2, 0, 59, minute);
    } else if (is('s', 1) || is('s', 2)) {
      ok = number(n == 1 ? 0 : 2, 0, 59, second);
    } else if (is('t', 2)) {
      ok = std::strncmp(t, "AM", 2) == 0 || std::strncmp(t, "PM", 2) == 0;
      if (ok) {
        if (t[0] == 'P') {
          parsedHour += 12;
          if (hour) *hour = parsedHour;
        }
        t += 2;
      }
    } else if (is('z', 3)) {
      ok = ParseTimeZone(t, zoneHours, zoneMinutes);
    } else if (c == 'f' && (n <= 4 || n == 6 || n == 9)) {
      ok = number(n, 0, INT32_MAX, fraction);
    } else if (c == '\'') {
      const char* content;
      int length;
      LiteralContent(p, n, &content, &length);
      if (std::strncmp(t, p, static_cast<std::size_t>(n)) == 0) {
        t += n;
      } else if (std::strncmp(t, content, static_cast<std::size_t>(length)) == 0) {
        t += length;
      } else {
        ok = false;
      }
    } else {
      ok = std::strncmp(t, p, static_cast<std::size_t>(n)) == 0;
      if (ok) t += n;
    }
    if (!ok) return false;
    p += n;
  }
  return *t == 0;
}

bool ParseDateTimeNoZone(const char* text, const char* pattern, int32_t* year, int32_t* month,
                         int32_t* day, int32_t* hour, int32_t* minute, int32_t* second,
                         int32_t* fraction, int32_t* weekday) {
  return ParseDateTime(text, pattern, year, month, day, hour, minute, second, fraction, weekday,
                       nullptr, nullptr);
}

const char* FormatRFC1123Date(ByteString& field) {
  if (field.Length() == 1 && field[0] == '*') {
    int32_t year = 0, month = 1, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
    NowDateFields(&year, &month, &day, &hour, &minute, &second, nullptr, &weekday);
    ByteString date;
    if (FormatDateTime(date, "ddd, d MMM yyyy HH:mm:ss 'GMT'", year, month, day, hour, minute,
                       second, 0, weekday, 0, 0) == 0) {
      field.AppendString(date);
    }
  }
  return field.CStr() + (field.Length() > 0 && field[0] == '*' ? 1 : 0);
}

}  // namespace tavrel

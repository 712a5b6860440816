// Zone offsets: numeric forms and the zone names of mail and certificate dates.
#include <cstring>

#include "core/codec/date_time.h"

namespace tavrel {

const TimeZoneName kTimeZoneNames[84] = {
    {"ACDT", "+10:30"}, {"ACST", "+09:30"}, {"ADT", "-03:00"},  {"AEDT", "+11:00"},
    {"AEST", "+10:00"}, {"AHDT", "-09:00"}, {"AHST", "-10:00"}, {"AST", "-04:00"},
    {"AT", "-02:00"},   {"AWDT", "+09:00"}, {"AWST", "+08:00"}, {"BAT", "+03:00"},
    {"BDST", "+02:00"}, {"BET", "-11:00"},  {"BST", "-03:00"},  {"BT", "+03:00"},
    {"BZT2", "-03:00"}, {"CADT", "+10:30"}, {"CAST", "+09:30"}, {"CAT", "-10:00"},
    {"CCT", "+08:00"},  {"CDT", "-05:00"},  {"CED", "+02:00"},  {"CET", "+01:00"},
    {"CEST", "+02:00"}, {"CST", "-06:00"},  {"EAST", "+10:00"}, {"EDT", "-04:00"},
    {"EED", "+03:00"},  {"EET", "+02:00"},  {"EEST", "+03:00"}, {"EST", "-05:00"},
    {"FST", "+02:00"},  {"FWT", "+01:00"},  {"GMT", "+00:00"},  {"GST", "+10:00"},
    {"HDT", "-09:00"},  {"HST", "-10:00"},  {"IDLE", "+12:00"}, {"IDLW", "-12:00"},
    {"IST", "+05:30"},  {"IT", "+03:30"},   {"JST", "+09:00"},  {"JT", "+07:00"},
    {"MDT", "-06:00"},  {"MED", "+02:00"},  {"MET", "+01:00"},  {"MEST", "+02:00"},
    {"MEWT", "+01:00"}, {"MST", "-07:00"},  {"MT", "+08:00"},   {"NDT", "-02:30"},
    {"NFT", "-03:30"},  {"NT", "-11:00"},   {"NST", "+06:30"},  {"NZ", "+11:00"},
    {"NZST", "+12:00"}, {"NZDT", "+13:00"}, {"NZT", "+12:00"},  {"PDT", "-07:00"},
    {"PST", "-08:00"},  {"ROK", "+09:00"},  {"SAD", "+10:00"},  {"SAST", "+09:00"},
    {"SAT", "+09:00"},  {"SDT", "+10:00"},  {"SST", "+02:00"},  {"SWT", "+01:00"},
    {"USZ3", "+04:00"}, {"USZ4", "+05:00"}, {"USZ5", "+06:00"}, {"USZ6", "+07:00"},
    {"UT", "-00:00"},   {"UTC", "-00:00"},  {"UZ10", "+11:00"}, {"WAT", "-01:00"},
    {"WET", "-00:00"},  {"WST", "+08:00"},  {"YDT", "-08:00"},  {"YST", "-09:00"},
    {"ZP4", "+04:00"},  {"ZP5", "+05:00"},  {"ZP6", "+06:00"},  {"Z", "+00:00"},
};

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "+hh:mm" or "+hhmm" (either sign); the number of characters read, 0 when it is no offset.
int ReadOffset(const char* p, int32_t* hours, int32_t* minutes) {
  if (*p != '+' && *p != '-') return 0;
  if (!IsDigit(p[1]) || !IsDigit(p[2])) return 0;
  const int colon = p[3] == ':' ? 1 : 0;
  const char* m = p + 3 + colon;
  if (!IsDigit(m[0]) || !IsDigit(m[1])) return 0;
  int32_t h = (p[1] - '0') * 10 + (p[2] - '0');
  int32_t mm = (m[0] - '0') * 10 + (m[1] - '0');
  if (h > 23 || mm > 59) return 0;
  if (*p == '-') {
    h = -h;
    mm = -mm;
  }
  if (hours) *hours = h;
  if (minutes) *minutes = mm;
  return 5 + colon;
}

}  // namespace

bool ParseTimeZone(const char*& text, int32_t* hours, int32_t* minutes) {
  if (*text == '+' || *text == '-') {
    int used = ReadOffset(text, hours, minutes);
    if (used == 0) return false;
    text += used;
    return true;
  }
  // The longest name wins, so "UTC" and "NZST" are not taken for "UT" and "NZ".
  const TimeZoneName* best = nullptr;
  std::size_t bestLength = 0;
  for (const TimeZoneName& row : kTimeZoneNames) {
    std::size_t length = std::strlen(row.name);
    if (length > bestLength && std::strncmp(text, row.name, length) == 0) {
      best = &row;
      bestLength = length;
    }
  }
  if (!best || ReadOffset(best->offset, hours, minutes) == 0) return false;
  text += bestLength;
  return true;
}

}  // namespace tavrel

#include "docs/json/json_number.h"

#include <cfloat>
#include <charconv>
#include <limits>
#include <system_error>

namespace tavrel {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a number that from_chars found out of range is too large (rather than too small): with
// the value written 0.d... times ten to the power m, m is positive (0.05 has m = -1, 123 m = 3).
// Only values beyond 1e308 or below 1e-323 are out of range, so this rough magnitude decides every
// case.
bool IsTooLarge(const char* p, const char* end) {
  int64_t magnitude = 0;
  bool significant = false;
  bool point = false;
  for (; p < end && (IsDigit(*p) || (*p == '.' && !point)); ++p) {
    if (*p == '.') {
      point = true;
    } else if (*p != '0' || significant) {
      significant = true;
      if (!point) ++magnitude;
    } else if (point) {
      --magnitude;
    }
  }
  if (p + 1 < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t exponent = 0;
    for (; p < end && IsDigit(*p); ++p)
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

// Most numbers of service answers are short: an integer, or a decimal fraction of few digits.
// Up to 19 digits make an integer below 2^64 whose conversion rounds once. With a point, digits
// m below 2^53 and f of them after the point, m and 10^f are exact doubles and m / 10^f is one
// correctly rounded division (where doubles are computed as doubles, not in a wider format).
// False when the text is of another shape; from_chars reads that.
bool ReadShortDecimal(const char* p, const char* end, double& value) {
  if (end - p > 19) return false;
  uint64_t digits = 0;
  const char* point = nullptr;
  for (const char* q = p; q < end; ++q) {
    if (IsDigit(*q)) {
      digits = digits * 10 + static_cast<uint64_t>(*q - '0');
    } else if (*q == '.' && !point) {
      point = q;
    } else {
      return false;
    }
  }
  if (!point) {
    if (p == end) return false;
    value = static_cast<double>(digits);
    return true;
  }
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (end - p == 1 || digits > (uint64_t{1} << 53)) return false;
  value = static_cast<double>(digits) / kPowers[end - point - 1];
  return true;
#else
  return false;
#endif
}

}  // namespace

double JSONNumberValue(const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  const char* p = text;
  const char* end = text + length;
  bool negative = false;
  // from_chars takes a minus sign only; a plus sign (once, and not before a minus) is read here.
  if (*p == '+') {
    ++p;
    if (p == end || *p == '-') return 0;
  } else if (*p == '-') {
    negative = true;
    ++p;
    if (p == end || *p == '-' || *p == '+') return 0;
  }
  double value = 0;
  if (ReadShortDecimal(p, end, value)) return negative ? -value : value;
  const std::from_chars_result result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = IsTooLarge(p, end) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    return 0;  // no digits: no conversion, and no sign either
  }
  return negative ? -value : value;
}

}  // namespace tavrel

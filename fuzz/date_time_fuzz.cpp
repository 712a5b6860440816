// Date texts from servers and certificates through the pattern parser, and patterns through the
// formatter. The first input byte picks a pattern of the library or takes the rest of the
// input as pattern and text, split at the first zero byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/codec/date_time.h"

namespace {

const char* const kPatterns[] = {
    "ddd, dd MMM yyyy HH:mm:ss zzz",
    "ddd, d MMM yyyy HH:mm:ss zzz",
    "yyMMddHHmmss'Z'",
    "yyyyMMddHHmmss'Z'",
    "yyyy-MM-ddTHH:mm:ss.fffzzz",
    "yyyy-M-d h:m:s tt",
    "yyyyMMddHHmmss.fffffffff",
    "'at' HH 'o''clock'",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string pattern;
  std::string text;
  const size_t choice = data[0] % (sizeof kPatterns / sizeof kPatterns[0] + 1);
  if (choice < sizeof kPatterns / sizeof kPatterns[0]) {
    pattern = kPatterns[choice];
    text = input.c_str();
  } else {
    pattern = input.c_str();
    size_t zero = input.find('\0');
    text = zero == std::string::npos ? "" : input.substr(zero + 1).c_str();
  }
  int32_t y, mo, d, h, mi, s, f, wd, zh, zm;
  tavrel::ParseDateTime(text.c_str(), pattern.c_str(), &y, &mo, &d, &h, &mi, &s, &f, &wd, &zh, &zm);
  tavrel::ByteString out;
  tavrel::FormatDateTime(out, pattern.c_str(), 2024, static_cast<int32_t>(size % 14), 5, 14, 7, 9,
                         45, static_cast<int32_t>(size % 9) - 1, -5, -30);
  return 0;
}

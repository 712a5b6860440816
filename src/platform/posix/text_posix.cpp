// lstrcmpA, lstrcmpiA and wvsprintfA on Linux: the system's behaviour for code page 1252 texts.
#include <cstdarg>

#include "platform/text.h"

namespace plat {
namespace {
constexpr int kFormatLimit = 1024;  // wvsprintfA's buffer size, the terminator included
}

int lstrcmpA(const char* a, const char* b) {
  return CompareTextWordSort(a, b, false);
}

int lstrcmpiA(const char* a, const char* b) {
  return CompareTextWordSort(a, b, true);
}

int wvsprintfA(char* buffer, const char* format, va_list args) {
  int length = FormatTextV(buffer, kFormatLimit, format, args);
  return length < kFormatLimit ? length : kFormatLimit - 1;
}

int wsprintfA(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = wvsprintfA(buffer, format, args);
  va_end(args);
  return length;
}

}  // namespace plat

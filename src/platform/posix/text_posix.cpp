// lstrcmpA, lstrcmpiA and wvsprintfA on Linux: the system's behaviour for code page 1252 texts.
#include <locale.h>
#include <wctype.h>
#include <cstdarg>
#include <cstdint>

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

// towupper under a UTF-8 locale of its own, so the process locale (often "C", which knows only
// ASCII) does not decide. Surrogates are left alone, as CharUpperBuffW leaves them.
uint32_t CharUpperBuffW(char16_t* text, uint32_t count) {
  if (!text) return 0;
  static const locale_t utf8 = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const wint_t upper = utf8 ? towupper_l(unit, utf8) : towupper(unit);
    if (upper <= 0xFFFF) text[i] = static_cast<char16_t>(upper);
  }
  return count;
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

// lstrcmpA, lstrcmpiA and wvsprintfA: the system's own.
#include <cstdarg>

#include "platform/text.h"
#include "platform/win32/win.h"

namespace plat {

int lstrcmpA(const char* a, const char* b) {
  return ::lstrcmpA(a ? a : "", b ? b : "");
}

int lstrcmpiA(const char* a, const char* b) {
  return ::lstrcmpiA(a ? a : "", b ? b : "");
}

uint32_t CharUpperBuffW(char16_t* text, uint32_t count) {
  if (!text || !count) return 0;
  return ::CharUpperBuffW(reinterpret_cast<wchar_t*>(text), count);
}

int wvsprintfA(char* buffer, const char* format, va_list args) {
  return ::wvsprintfA(buffer, format, args);
}

int wsprintfA(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = ::wvsprintfA(buffer, format, args);
  va_end(args);
  return length;
}

}  // namespace plat

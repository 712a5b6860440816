// The code-page functions are the system's own on Windows.
#include "platform/codepage.h"
#include "platform/win32/win.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

namespace plat {

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide, int wideCount,
                        char* out, int outSize, const char* defaultChar, bool* usedDefault) {
  BOOL used = FALSE;
  int n = ::WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWCH>(wide), wideCount, out,
                                outSize, defaultChar, usedDefault ? &used : nullptr);
  if (usedDefault) *usedDefault = used != FALSE;
  return n;
}

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int count,
                        char16_t* out, int outCount) {
  return ::MultiByteToWideChar(codePage, flags, text, count, reinterpret_cast<LPWSTR>(out),
                               outCount);
}

uint32_t GetACP() {
  return ::GetACP();
}

bool IsDBCSLeadByte(uint8_t byte) {
  return ::IsDBCSLeadByte(byte) != FALSE;
}

bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
  return ::IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

bool IsValidCodePage(uint32_t codePage) {
  return ::IsValidCodePage(codePage) != FALSE;
}

}  // namespace plat

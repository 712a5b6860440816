// The code-page functions are the system's own on Windows; HZ (52936), which a system may lack,
// is converted by the library over the system's GB2312 page then.
#include "platform/codepage.h"
#include "platform/codepage_hz.h"
#include "platform/win32/win.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

namespace plat {

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide, int wideCount,
                        char* out, int outSize, const char* defaultChar, bool* usedDefault) {
  if (codePage == kCodePageHZ && !::IsValidCodePage(kCodePageHZ)) {
    if (!wide || wideCount == 0 || wideCount < -1 || outSize < 0 || (!out && outSize > 0)) return 0;
    if (usedDefault) *usedDefault = false;
    int count = wideCount;
    if (count == -1)
      for (count = 0; wide[count];) ++count;
    return WideToHz(wide, wideCount == -1 ? count + 1 : count, out, outSize, defaultChar,
                    usedDefault);
  }
  BOOL used = FALSE;
  int n = ::WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWCH>(wide), wideCount, out,
                                outSize, defaultChar, usedDefault ? &used : nullptr);
  if (usedDefault) *usedDefault = used != FALSE;
  return n;
}

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int count,
                        char16_t* out, int outCount) {
  if (codePage == kCodePageHZ && !::IsValidCodePage(kCodePageHZ)) {
    if (!text || count == 0 || count < -1 || outCount < 0 || (!out && outCount > 0)) return 0;
    int length = count;
    if (count == -1)
      for (length = 0; text[length];) ++length;
    return HzToWide(flags, text, count == -1 ? length + 1 : length, out, outCount);
  }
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
  if (codePage == kCodePageHZ && (::IsValidCodePage(20936) || ::IsValidCodePage(936))) return true;
  return ::IsValidCodePage(codePage) != FALSE;
}

}  // namespace plat

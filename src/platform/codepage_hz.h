// HZ (RFC 1843, code page 52936): 7-bit text in which "~{" switches to GB2312 characters written
// as byte pairs without their high bits and "~}" switches back; "~~" is a tilde and "~" before a
// line feed continues the line. Built over the platform's GB2312 page (20936, or GBK where the
// system lacks it), with the conventions of the code-page calls (size queries, U+FFFD or a
// refusal for invalid input, the default character for what HZ cannot write).
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kCodePageHZ = 52936;

int HzToWide(uint32_t flags, const char* text, int length, char16_t* out, int outCount);
int WideToHz(const char16_t* wide, int count, char* out, int outSize, const char* defaultChar,
             bool* usedDefault);

}  // namespace plat

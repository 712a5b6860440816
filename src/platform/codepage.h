// Code-page conversion with the semantics of the Windows calls of the same names: a null output
// (or size 0) asks for the size; a count of -1 means the text is zero-terminated and the
// terminator is converted and counted; invalid input is replaced (U+FFFD, or '?' when encoding),
// not refused; 0 is returned on failure (unknown code page, output too small).
// UTF-16 is char16_t here, never wchar_t.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kCodePageUTF16LE = 1200;
constexpr uint32_t kCodePageUTF8 = 65001;
constexpr uint32_t kCodePageWindows1252 = 1252;
constexpr uint32_t kCodePageLatin1 = 28591;

// Flags with their Windows values: refuse invalid input instead of replacing it.
constexpr uint32_t kMbErrInvalidChars = 0x8;   // MultiByteToWideChar
constexpr uint32_t kWcErrInvalidChars = 0x80;  // WideCharToMultiByte, UTF-8 only

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide, int wideCount,
                        char* out, int outSize, const char* defaultChar, bool* usedDefault);

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int count,
                        char16_t* out, int outCount);

// The ANSI code page of the process.
uint32_t GetACP();

// True when the byte starts a double-byte character in the ANSI code page.
bool IsDBCSLeadByte(uint8_t byte);
// True when the byte starts a double-byte character in the given code page.
bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte);

// True when the code page is known to the conversion functions.
bool IsValidCodePage(uint32_t codePage);

}  // namespace plat

// Text functions with the semantics of their Windows namesakes.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace plat {

// Comparison of zero-terminated texts as lstrcmpA / lstrcmpiA do it (word sort of the user
// locale; null counts as the empty text). Negative, zero or positive.
int lstrcmpA(const char* a, const char* b);
int lstrcmpiA(const char* a, const char* b);

// CharUpperBuffW: upper-cases count UTF-16 units in place by the Unicode case rules (not ASCII
// letters alone) and returns the number of units handled.
uint32_t CharUpperBuffW(char16_t* text, uint32_t count);

// wvsprintfA / wsprintfA: formats into a buffer of at most 1024 bytes (the terminator
// included) and returns the number of bytes written, not counting the terminator.
// Conversions: %d %i %u %x %X %c %s %S %hs %ls %lu %ld %lx %I64d %I64u %I64x %I64X, flags - 0 #,
// width and precision (no '*').
int wvsprintfA(char* buffer, const char* format, va_list args);
int wsprintfA(char* buffer, const char* format, ...);

// The formatter of wvsprintfA (its conversions, flags and quirks) without the 1024-byte limit:
// writes at most size bytes, the terminator included when size > 0, and returns the length of
// the whole result. %S and %ls take char16_t texts, converted to the ANSI code page.
int FormatTextV(char* buffer, int size, const char* format, va_list args);

// The word sort of lstrcmpA / lstrcmpiA for texts in code page 1252, written from what the
// system does: hyphens and apostrophes count only when all else is equal, then letters compare
// by their base letter, accents, then case (lower before upper); punctuation sorts before
// digits and digits before letters. Negative, zero or positive; null is the empty text.
int CompareTextWordSort(const char* a, const char* b, bool ignoreCase);

}  // namespace plat

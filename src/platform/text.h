// Text functions with the semantics of their Windows namesakes.
#pragma once

#include <cstdarg>

namespace plat {

// Comparison of zero-terminated texts as lstrcmpA / lstrcmpiA do it (word sort of the user
// locale; null counts as the empty text). Negative, zero or positive.
int lstrcmpA(const char* a, const char* b);
int lstrcmpiA(const char* a, const char* b);

// wvsprintfA / wsprintfA: formats into a buffer of at most 1024 bytes (the terminator
// included) and returns the number of bytes written, not counting the terminator.
// Conversions: %d %i %u %x %X %c %s %S %hs %ls %lu %ld %lx %I64d %I64u %I64x %I64X, flags - 0 #,
// width and precision (no '*').
int wvsprintfA(char* buffer, const char* format, va_list args);
int wsprintfA(char* buffer, const char* format, ...);

}  // namespace plat

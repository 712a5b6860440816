// Reading the text of a JSON number as a double.
#pragma once

#include <cstdint>

namespace tavrel {

// The value of the longest leading part of the text that forms a decimal number (a sign, digits
// with at most one point, an exponent), correctly rounded, as the C library's strtod reads it in
// the "C" locale: "+1", ".5" and "1." count, "1e5e5" is 1e5, a text without digits is 0, a value
// beyond the range of a double is an infinity and one below half the smallest subnormal a zero,
// both with the sign written. The locale of the host process plays no part.
double JSONNumberValue(const char* text, int32_t length);

}  // namespace tavrel

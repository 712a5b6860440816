// Number-to-text helpers of the engine's error and answer texts.
#pragma once

#include <charconv>
#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel::engine_text {

template <typename T, int N>
int AppendNumber(InlineBuffer<N>& out, T n, int base = 10) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, n, base);
  return out.Append(digits, result.ptr - digits);
}

}  // namespace tavrel::engine_text

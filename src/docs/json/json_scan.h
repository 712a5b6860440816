// Byte scanning shared by the tokenizer's byte steps and its run over whole tokens: the byte
// classes, the search through string bodies and the copy of short texts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "docs/json/json_types.h"

namespace tavrel::json_scan {

struct ClassTable {
  uint8_t of[256];
  constexpr ClassTable() : of() {
    for (int b = 0; b < 256; ++b) {
      uint8_t cls = kCharOther;
      if (b == 9 || b == 10 || b == 12 || b == 13 || b == 32) {
        cls = kCharSpace;
      } else if (b == '+' || b == '-' || b == '.' || (b >= '0' && b <= '9') || b == 'E' ||
                 b == 'e') {
        cls = kCharNumber;
      } else if (b == ',' || b == '/' || b == ']' || b == '}') {
        cls = kCharDelimiter;
      }
      of[b] = cls;
    }
  }
};
inline constexpr ClassTable kClasses;

inline uint8_t ClassOf(uint8_t c) {
  return kClasses.of[c];
}

// The first index from j below end holding a quotation mark or a backslash (end when none),
// a machine word at a time over the long runs of string bodies.
inline int32_t FindStringStop(const uint8_t* data, int32_t j, int32_t end) {
  using Word = std::uintptr_t;
  constexpr int32_t kBytes = static_cast<int32_t>(sizeof(Word));
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101ull);
  constexpr Word kHighs = static_cast<Word>(0x8080808080808080ull);
  while (end - j >= kBytes) {
    Word word;
    std::memcpy(&word, data + j, sizeof word);
    const Word quote = word ^ (kOnes * '"');
    const Word slash = word ^ (kOnes * '\\');
    const Word found = ((quote - kOnes) & ~quote & kHighs) | ((slash - kOnes) & ~slash & kHighs);
    // The lowest flagged byte is always a true match (a borrow only flags bytes above one), so
    // on a little-endian machine its index is the count of trailing zero bits over eight.
    if (found) {
      if constexpr (std::endian::native == std::endian::little) {
        return j + std::countr_zero(found) / 8;
      }
      break;
    }
    j += kBytes;
  }
  while (j < end && data[j] != '"' && data[j] != '\\') ++j;
  return j;
}

// Reads a string body from j: the index of its closing quotation mark, or end when the input
// ends first. `escape` carries the escape in progress between calls: -1 right after a
// backslash, 4..1 over the digits of \u (a quotation mark there counts as a digit). `escaped`
// is set when the body holds a backslash.
inline int32_t ScanStringBody(const uint8_t* data, int32_t j, int32_t end, int32_t& escape,
                              bool& escaped) {
  for (; j < end; ++j) {
    if (escape == 0) {
      j = FindStringStop(data, j, end);
      if (j >= end) break;
    }
    const uint8_t b = data[j];
    if (escape != 0) {
      escape = escape == -1 ? (b == 'u' ? 4 : 0) : escape - 1;
    } else if (b == '\\') {
      escape = -1;
      escaped = true;
    } else {
      break;  // the closing quotation mark
    }
  }
  return j;
}

// Copies n bytes without a library call when n is small, as most names and values are: two
// overlapping moves inside the n bytes cover every length from 4 to 16.
inline void CopyText(char* out, const char* in, int32_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n < 4) {
    for (int32_t i = 0; i < n; ++i) out[i] = in[i];
  } else {
    std::memcpy(out, in, static_cast<size_t>(n));
  }
}

// Whether the bytes spell the lower-case ASCII word in any letter case. A byte or-ed with 0x20
// equals a lower-case letter only when it is that letter in either case.
inline bool IsWordNoCase(const char* data, int32_t length, const char* lower, int32_t lowerLength) {
  if (length != lowerLength) return false;
  for (int32_t i = 0; i < length; ++i) {
    if ((static_cast<uint8_t>(data[i]) | 0x20) != static_cast<uint8_t>(lower[i])) return false;
  }
  return true;
}

// The type of a literal value in any letter case; kJSONAny when the bytes are none.
inline JSONValueType LiteralType(const char* data, int32_t length) {
  if (IsWordNoCase(data, length, "true", 4) || IsWordNoCase(data, length, "false", 5)) {
    return kJSONBool;
  }
  if (IsWordNoCase(data, length, "null", 4)) return kJSONNull;
  return kJSONAny;
}

// The constant text of a literal written the usual way ("true", "false", "null" in lower
// case), or null: the common case told without folding letters.
inline const char* UsualLiteral(const char* data, int32_t length) {
  if (length == 4 && std::memcmp(data, "true", 4) == 0) return "true";
  if (length == 4 && std::memcmp(data, "null", 4) == 0) return "null";
  if (length == 5 && std::memcmp(data, "false", 5) == 0) return "false";
  return nullptr;
}

}  // namespace tavrel::json_scan

/*
 * Turns bytes into hex digits and into hex dump lines, writing straight into memory the caller has
 * already sized. Neither writer checks the room or adds a terminating zero: HexEncodeInto fills
 * exactly 2 * length characters, and HexDumpInto fills exactly what HexDumpLength gives for the
 * same length and prefix length, so those two must change together.
 */
#include "core/codec/hex.h"

#include <array>
#include <bit>
#include <cstring>

namespace tavrel {
namespace {

using DigitPairs = std::array<uint16_t, 256>;

// The two digits of every byte, first digit in the low byte (little-endian memory order).
constexpr DigitPairs MakeDigitPairs(const char* digits) {
  DigitPairs t{};
  for (int v = 0; v < 256; ++v) {
    // For v = 0x3A in lower case, '3' goes into the low byte and 'a' into the high byte: 0x6133,
    // which a little-endian copy stores as "3a".
    t[v] = static_cast<uint16_t>(static_cast<uint8_t>(digits[v >> 4]) |
                                 (static_cast<uint8_t>(digits[v & 15]) << 8));
  }
  return t;
}

constexpr DigitPairs kLower = MakeDigitPairs("0123456789abcdef");
constexpr DigitPairs kUpper = MakeDigitPairs("0123456789ABCDEF");

constexpr int kDumpBytesPerLine = 16;
constexpr int kDumpOffsetWidth = 10;  // "%08X  "
constexpr int kDumpFieldWidth = 67;
constexpr int kDumpCharColumn = 51;

}  // namespace

void HexEncodeInto(char* out, const uint8_t* data, int64_t length, bool upperCase) {
  const DigitPairs& pairs = upperCase ? kUpper : kLower;
  for (int64_t i = 0; i < length; ++i) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + 2 * i, &pairs[data[i]], 2);
    } else {
      out[2 * i] = static_cast<char>(pairs[data[i]] & 0xFF);
      out[2 * i + 1] = static_cast<char>(pairs[data[i]] >> 8);
    }
  }
}

int64_t HexDumpLength(int64_t length, int32_t prefixLength) {
  if (length <= 0) return 0;
  int64_t lines = (length + kDumpBytesPerLine - 1) / kDumpBytesPerLine;
  // For 20 bytes without a prefix: two lines of 77 characters and one CR LF between them, 156 in
  // all.
  return lines * (prefixLength + kDumpOffsetWidth + kDumpFieldWidth) + (lines - 1) * 2;
}

void HexDumpInto(char* out, const uint8_t* data, int64_t length, const char* prefix,
                 int32_t prefixLength) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int64_t start = 0; start < length; start += kDumpBytesPerLine) {
    if (start > 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
    if (prefixLength > 0) {
      std::memcpy(out, prefix, static_cast<std::size_t>(prefixLength));
      out += prefixLength;
    }
    uint32_t offset = static_cast<uint32_t>(start);
    for (int k = 7; k >= 0; --k) *out++ = kDigits[(offset >> (4 * k)) & 15];
    *out++ = ' ';
    *out++ = ' ';
    char* field = out;
    // Blanking the whole field first keeps a short last line at full width and fills the gap
    // between the last digit pair (columns 45 and 46) and the characters (51 to 66).
    std::memset(field, ' ', kDumpFieldWidth);
    int64_t count = length - start < kDumpBytesPerLine ? length - start : kDumpBytesPerLine;
    for (int64_t k = 0; k < count; ++k) {
      uint8_t b = data[start + k];
      field[3 * k] = kDigits[b >> 4];
      field[3 * k + 1] = kDigits[b & 15];
      field[kDumpCharColumn + k] = (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
    }
    out += kDumpFieldWidth;
  }
}

}  // namespace tavrel

#include "platform/codepage_hz.h"

#include "platform/codepage.h"
#include "platform/codepage_output.h"

namespace plat {
namespace {

// GB2312 itself (20936), or, on a system without it, GBK (936), whose pairs of bytes from 0xA1 up
// hold the same characters.
uint32_t GB2312Page() {
  static const uint32_t page = IsValidCodePage(20936) ? 20936 : 936;
  return page;
}

// The character of a GB2312 pair written without its high bits; false when there is none.
bool DecodePair(uint8_t first, uint8_t second, char16_t& unit) {
  if (first < 0x21 || first > 0x7E || second < 0x21 || second > 0x7E) return false;
  const char euc[2] = {static_cast<char>(first | 0x80), static_cast<char>(second | 0x80)};
  return MultiByteToWideChar(GB2312Page(), kMbErrInvalidChars, euc, 2, &unit, 1) == 1;
}

// The GB2312 pair of a character, high bits removed; false when GB2312 has no such character.
bool EncodePair(char16_t unit, uint8_t pair[2]) {
  char euc[4];
  bool missing = false;
  if (WideCharToMultiByte(GB2312Page(), 0, &unit, 1, euc, sizeof euc, nullptr, &missing) != 2 ||
      missing)
    return false;
  const uint8_t first = static_cast<uint8_t>(euc[0]), second = static_cast<uint8_t>(euc[1]);
  if (first < 0xA1 || first > 0xFE || second < 0xA1 || second > 0xFE) return false;
  pair[0] = first & 0x7F;
  pair[1] = second & 0x7F;
  return true;
}

}  // namespace

int HzToWide(uint32_t flags, const char* text, int length, char16_t* out, int outCount) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
  Output<char16_t> sink(out, outCount);
  bool gb = false;
  for (int i = 0; i < length;) {
    const uint8_t c = in[i];
    const int left = length - i;
    bool valid = true;
    int used = 1;
    if (c == '~') {
      const uint8_t next = left > 1 ? in[i + 1] : 0;
      used = 2;
      if (left > 1 && !gb && next == '~') {
        sink.Put(u'~');
      } else if (left > 1 && !gb && next == '{') {
        gb = true;
      } else if (left > 1 && !gb && next == '\n') {
        // a line continued: nothing is written
      } else if (left > 1 && gb && next == '}') {
        gb = false;
      } else {
        valid = false;
      }
    } else if (c & 0x80) {
      valid = false;
    } else if (!gb) {
      sink.Put(static_cast<char16_t>(c));
    } else {
      char16_t unit = 0;
      used = 2;
      if (left > 1 && DecodePair(c, in[i + 1], unit)) {
        sink.Put(unit);
      } else {
        valid = false;
      }
    }
    if (!valid) {
      // One replacement for the first byte of what does not decode; the rest is read again.
      if (flags & kMbErrInvalidChars) return 0;
      sink.Put(0xFFFD);
      used = 1;
    }
    i += used;
  }
  return sink.Result();
}

int WideToHz(const char16_t* wide, int count, char* out, int outSize, const char* defaultChar,
             bool* usedDefault) {
  Output<char> sink(out, outSize);
  bool gb = false;
  auto ascii = [&](char c) {
    if (gb) {
      sink.Put('~');
      sink.Put('}');
      gb = false;
    }
    sink.Put(c);
    if (c == '~') sink.Put('~');
  };
  for (int i = 0; i < count; ++i) {
    const char16_t unit = wide[i];
    if (unit < 0x80) {
      ascii(static_cast<char>(unit));
      continue;
    }
    uint8_t pair[2];
    if (EncodePair(unit, pair)) {
      if (!gb) {
        sink.Put('~');
        sink.Put('{');
        gb = true;
      }
      sink.Put(static_cast<char>(pair[0]));
      sink.Put(static_cast<char>(pair[1]));
      continue;
    }
    // HZ has no such character: one default character, also for a whole surrogate pair.
    if (usedDefault) *usedDefault = true;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF)
      ++i;
    ascii(defaultChar ? *defaultChar : '?');
  }
  if (gb) {
    sink.Put('~');
    sink.Put('}');
  }
  return sink.Result();
}

}  // namespace plat

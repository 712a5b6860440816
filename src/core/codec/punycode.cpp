/*
 * Encodes UTF-16 units as punycode and decodes them again, following the algorithm of RFC 3492 on
 * whole code points held in a CodePoints block. Each non-ASCII character is stored as a
 * variable-length number that says how far to advance through code point values and insert
 * positions. Encoder and decoder must call PunycodeAdapt with the same values after each
 * character, or their digit thresholds drift apart. With a null output both only measure; the size
 * counts characters when encoding and bytes when decoding.
 */
#include "core/codec/punycode.h"

#include "platform/heap.h"

namespace tavrel {
namespace {

constexpr int32_t kBase = 36;
constexpr int32_t kTMin = 1;
constexpr int32_t kTMax = 26;
constexpr int32_t kSkew = 38;
constexpr int32_t kDamp = 700;
constexpr int32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;
constexpr uint32_t kMaxInt = 0x7FFFFFFF;

char EncodeDigit(uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// Code points in a heap block, wiped when they go (they may spell a user's host name).
class CodePoints {
 public:
  // A capacity below 1 still allocates one element, and the destructor wipes by the same rule.
  // Allocation may fail, so callers have to test Data() for null before use.
  explicit CodePoints(int32_t capacity)
      : points_(static_cast<uint32_t*>(
            plat::HeapAlloc(static_cast<size_t>(capacity > 0 ? capacity : 1) * 4))),
        capacity_(capacity) {}
  // The block has one owner; a copy would free it twice.
  CodePoints(const CodePoints&) = delete;
  CodePoints& operator=(const CodePoints&) = delete;
  ~CodePoints() {
    if (!points_) return;
    plat::WipeBytes(points_, static_cast<size_t>(capacity_ > 0 ? capacity_ : 1) * 4);
    plat::HeapFree(points_);
  }
  uint32_t* Data() const { return points_; }

 private:
  uint32_t* points_;
  int32_t capacity_;
};

bool IsHighSurrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The code points of UTF-16 units (a surrogate pair is one); -1 for a lone surrogate, which is
// no character and would give a text that no decoder takes.
int32_t UnitsToCodePoints(const char16_t* units, int32_t count, uint32_t* points) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      // The low unit is consumed by ++i. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      return -1;
    }
    points[n++] = u;
  }
  return n;
}

// Writes the UTF-16 units of the code points while they fit; the count of all units.
int32_t CodePointsToUnits(const uint32_t* points, int32_t count, char16_t* output,
                          int32_t capacity) {
  int32_t written = 0;
  auto put = [&](uint32_t unit) {
    // Units past the capacity are counted but not stored, so a caller learns the full size even
    // from a null output.
    if (written < capacity) output[written] = static_cast<char16_t>(unit);
    ++written;
  };
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = points[i];
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return written;
}

}  // namespace

int PunycodeDigitValue(int character) {
  if (character >= 'a' && character <= 'z') return character - 'a';
  if (character >= 'A' && character <= 'Z') return character - 'A';
  if (character >= '0' && character <= '9') return character - '0' + 26;
  // kBase is one more than the largest digit, which lets the decoder reject other characters with
  // a single comparison.
  return kBase;
}

int32_t PunycodeAdapt(int32_t delta, int32_t numPoints, bool firstTime) {
  // The bias follows the size of the number just coded, so that the next one, likely of similar
  // size, takes few digits. The first delta is damped much harder because it also covers the jump
  // from 128 to the script in use. A delta of 745 with 6 points at first gives 1 and then a bias
  // of 36 / 39 = 0.
  delta = firstTime ? delta / kDamp : delta / 2;
  delta += delta / numPoints;
  int32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

int PunycodeEncode(char* output, int32_t* size, const char16_t* units, int32_t count) {
  const int32_t capacity = output && size ? *size : 0;
  int32_t written = 0;
  auto put = [&](char c) {
    if (written < capacity) output[written] = c;
    ++written;
  };
  if (!units || count <= 0) {
    if (size) *size = 0;
    return 0;
  }
  CodePoints buffer(count);
  if (!buffer.Data()) {
    if (size) *size = 0;
    return -1;
  }
  const uint32_t* codes = buffer.Data();
  count = UnitsToCodePoints(units, count, buffer.Data());
  if (count < 0) {
    if (size) *size = 0;
    return -1;
  }

  int32_t basic = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (codes[i] < 0x80) {
      put(static_cast<char>(codes[i]));
      ++basic;
    }
  }
  if (basic > 0) put('-');

  uint32_t n = kInitialN;
  uint32_t delta = 0;
  int32_t bias = kInitialBias;
  int32_t handled = basic;
  while (handled < count) {
    uint32_t m = 0xFFFFFFFF;
    for (int32_t i = 0; i < count; ++i)
      if (codes[i] >= n && codes[i] < m) m = codes[i];
    uint32_t points = static_cast<uint32_t>(handled) + 1;
    // Moving n up to m passes one full round of insert positions per value. Dividing first keeps
    // delta from exceeding kMaxInt.
    if (m - n > (kMaxInt - delta) / points) {
      if (size) *size = written;
      return -1;
    }
    delta += (m - n) * points;
    n = m;
    for (int32_t i = 0; i < count; ++i) {
      // Code points below n are already in the decoder's text, so each one passed moves the insert
      // position on by one.
      if (codes[i] < n && ++delta > kMaxInt) {
        if (size) *size = written;
        return -1;
      }
      if (codes[i] != n) continue;
      // For "bücher", "bcher-" is written first; delta is (252 - 128) * 6 = 744, plus 1 for the
      // "b". 745 then comes out as the digits 10, 21 and 0, which gives "bcher-kva".
      uint32_t q = delta;
      for (int32_t k = kBase;; k += kBase) {
        int32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        uint32_t ut = static_cast<uint32_t>(t);
        if (q < ut) break;
        put(EncodeDigit(ut + (q - ut) % (kBase - ut)));
        q = (q - ut) / (kBase - ut);
      }
      put(EncodeDigit(q));
      bias = PunycodeAdapt(static_cast<int32_t>(delta), handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  if (size) *size = written;
  return 0;
}

int PunycodeDecode(char16_t* output, int32_t* size, const char* text) {
  // The caller's size is in bytes, the capacity in units. Resetting size at once makes the early
  // returns report an empty result.
  const int32_t capacity = output && size ? *size / 2 : 0;
  if (size) *size = 0;
  if (!text || !*text) return 0;
  int32_t length = 0;
  int32_t delimiter = -1;
  for (; text[length]; ++length)
    if (text[length] == '-') delimiter = length;
  if (length > 0x3FFFFFFF) return -1;

  // Every code point takes at least one character of the text.
  CodePoints buffer(length);
  uint32_t* points = buffer.Data();
  if (!points) return -1;
  int32_t count = 0;
  // A failure also delivers the code points decoded so far and their size, so callers must look at
  // the result before using the output.
  auto finish = [&](int result) {
    const int32_t units = CodePointsToUnits(points, count, output, capacity);
    if (size) *size = units * 2;
    return result;
  };
  int32_t in = 0;
  if (delimiter > 0) {
    for (int32_t j = 0; j < delimiter; ++j) points[count++] = static_cast<uint8_t>(text[j]);
    in = delimiter + 1;
  }

  uint32_t n = kInitialN;
  uint32_t i = 0;
  int32_t bias = kInitialBias;
  while (in < length) {
    uint32_t oldi = i;
    uint32_t w = 1;
    for (int32_t k = kBase;; k += kBase) {
      if (in >= length) return finish(-1);
      uint32_t digit = static_cast<uint32_t>(PunycodeDigitValue(static_cast<uint8_t>(text[in++])));
      if (digit >= static_cast<uint32_t>(kBase)) return finish(-1);
      // Tested by division before the multiplication, so i cannot pass kMaxInt or wrap.
      if (digit > (kMaxInt - i) / w) return finish(-1);
      i += digit * w;
      int32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      uint32_t ut = static_cast<uint32_t>(t);
      if (digit < ut) break;
      if (w > kMaxInt / (kBase - ut)) return finish(-1);
      w *= kBase - ut;
    }
    uint32_t total = static_cast<uint32_t>(count) + 1;
    bias = PunycodeAdapt(static_cast<int32_t>(i - oldi), static_cast<int32_t>(total), oldi == 0);
    if (i / total > kMaxInt - n) return finish(-1);
    // i holds both parts of the step: the quotient advances the code point, the remainder is the
    // position. For "bcher-kva", 745 / 6 = 124 makes n = 252 ("ü"), and the remainder 1 puts it
    // after the "b".
    n += i / total;
    i %= total;
    // Only characters: nothing past U+10FFFF, no surrogate.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || count >= length) return finish(-1);
    for (int32_t j = count; j > static_cast<int32_t>(i); --j) points[j] = points[j - 1];
    points[i] = n;
    ++count;
    // The next number counts from just behind the inserted character.
    ++i;
  }
  return finish(0);
}

}  // namespace tavrel

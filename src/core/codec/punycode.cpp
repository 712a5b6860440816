#include "core/codec/punycode.h"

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

}  // namespace

int PunycodeDigitValue(int character) {
  if (character >= 'a' && character <= 'z') return character - 'a';
  if (character >= 'A' && character <= 'Z') return character - 'A';
  if (character >= '0' && character <= '9') return character - '0' + 26;
  return kBase;
}

int32_t PunycodeAdapt(int32_t delta, int32_t numPoints, bool firstTime) {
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

  int32_t basic = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (units[i] < 0x80) {
      put(static_cast<char>(units[i]));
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
      if (units[i] >= n && units[i] < m) m = units[i];
    uint32_t points = static_cast<uint32_t>(handled) + 1;
    if (m - n > (kMaxInt - delta) / points) {
      if (size) *size = written;
      return -1;
    }
    delta += (m - n) * points;
    n = m;
    for (int32_t i = 0; i < count; ++i) {
      if (units[i] < n && ++delta > kMaxInt) {
        if (size) *size = written;
        return -1;
      }
      if (units[i] != n) continue;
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
  const int32_t capacity = output && size ? *size / 2 : 0;
  if (size) *size = 0;
  if (!text || !*text) return 0;
  int32_t length = 0;
  int32_t delimiter = -1;
  for (; text[length]; ++length)
    if (text[length] == '-') delimiter = length;

  // The units decoded so far; only the first capacity of them are stored. An insertion moves
  // the stored units after its place up by one, so every unit lands where the full text has it.
  int32_t count = 0;
  auto insert = [&](int32_t at, char16_t unit) {
    if (at < capacity) {
      int32_t last = count < capacity ? count : capacity - 1;
      for (int32_t j = last; j > at; --j) output[j] = output[j - 1];
      output[at] = unit;
    }
    ++count;
  };
  int32_t in = 0;
  if (delimiter > 0) {
    for (int32_t j = 0; j < delimiter; ++j)
      insert(count, static_cast<char16_t>(static_cast<uint8_t>(text[j])));
    in = delimiter + 1;
  }

  uint32_t n = kInitialN;
  uint32_t i = 0;
  int32_t bias = kInitialBias;
  auto fail = [&] {
    if (size) *size = count * 2;
    return -1;
  };
  while (in < length) {
    uint32_t oldi = i;
    uint32_t w = 1;
    for (int32_t k = kBase;; k += kBase) {
      if (in >= length) return fail();
      uint32_t digit = static_cast<uint32_t>(PunycodeDigitValue(static_cast<uint8_t>(text[in++])));
      if (digit >= static_cast<uint32_t>(kBase)) return fail();
      if (digit > (kMaxInt - i) / w) return fail();
      i += digit * w;
      int32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      uint32_t ut = static_cast<uint32_t>(t);
      if (digit < ut) break;
      if (w > kMaxInt / (kBase - ut)) return fail();
      w *= kBase - ut;
    }
    uint32_t points = static_cast<uint32_t>(count) + 1;
    bias = PunycodeAdapt(static_cast<int32_t>(i - oldi), static_cast<int32_t>(points), oldi == 0);
    if (i / points > kMaxInt - n) return fail();
    n += i / points;
    i %= points;
    // The result is a 16-bit unit; a larger value cannot be one.
    if (n > 0xFFFF || count >= 0x3FFFFFFF) return fail();
    insert(static_cast<int32_t>(i), static_cast<char16_t>(n));
    ++i;
  }
  if (size) *size = count * 2;
  return 0;
}

}  // namespace tavrel

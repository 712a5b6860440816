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

}  // namespace tavrel

// The AES S-boxes and round tables, computed at compile time from the field arithmetic.
#pragma once

#include <array>
#include <cstdint>

namespace tavrel::aes_tables {

// Multiplies in GF(2^8) by shift and add: a doubles on each turn, and 0x1B folds the bit shifted
// out back into the byte. Mul(0x80, 2) gives 0x1B.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

struct Tables {
  std::array<uint8_t, 256> sbox{};
  std::array<uint8_t, 256> inv{};
  std::array<std::array<uint32_t, 256>, 4> te{};
  std::array<std::array<uint32_t, 256>, 4> td{};
};

constexpr uint32_t Ror8(uint32_t v) { return (v >> 8) | (v << 24); }

constexpr Tables Make() {
  Tables t{};
  // Powers of the generator 3 give the multiplicative inverses.
  std::array<uint8_t, 256> exp{};
  std::array<uint8_t, 256> log{};
  uint8_t g = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = g;
    log[g] = static_cast<uint8_t>(i);
    // Times 3 is g XOR 2g; 255 steps reach each nonzero byte once.
    g = static_cast<uint8_t>(g ^ ((g << 1) ^ ((g & 0x80) ? 0x1B : 0)));
  }
  for (int x = 0; x < 256; ++x) {
    // The inverse of 3^n is 3^(255 - n). For x = 1 the log is 0, and the modulo brings index 255
    // back to 0. Zero has no inverse and maps to itself.
    uint8_t inverse = x ? exp[(255 - log[x]) % 255] : 0;
    uint8_t s = inverse;
    uint8_t r = s;
    for (int i = 0; i < 4; ++i) {
      r = static_cast<uint8_t>((r << 1) | (r >> 7));
      s ^= r;
    }
    s ^= 0x63;
    t.sbox[x] = s;
    t.inv[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x];
    // For x = 0, s is 0x63 and te[0][0] is 0xC66363A5; the other three tables hold it rotated
    // right by one more byte each.
    uint32_t e = (uint32_t{Mul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | Mul(s, 3);
    uint8_t v = t.inv[x];
    uint32_t d = (uint32_t{Mul(v, 14)} << 24) | (uint32_t{Mul(v, 9)} << 16) |
                 (uint32_t{Mul(v, 13)} << 8) | Mul(v, 11);
    for (int k = 0; k < 4; ++k) {
      t.te[k][x] = e;
      t.td[k][x] = d;
      e = Ror8(e);
      d = Ror8(d);
    }
  }
  return t;
}

inline constexpr Tables kTables = Make();

}  // namespace tavrel::aes_tables

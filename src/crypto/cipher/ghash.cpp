/*
 * Multiplies 16-byte blocks by a fixed GHASH key value, with carry-less multiply instructions or
 * with lookup tables. Init picks the path once and prepares only that path's data; Multiply and
 * UpdateBlocks then follow the stored flag, so Init has to run before them.
 */
#include "crypto/cipher/ghash.h"

#include "crypto/cipher/cipher_bytes.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

// The reduction of the four bits shifted out at each step of Shoup's method.
constexpr uint64_t kLast4[16] = {0x0000, 0x1C20, 0x3840, 0x2460, 0x7080, 0x6CA0, 0x48C0, 0x54E0,
                                 0xE100, 0xFD20, 0xD940, 0xC560, 0x9180, 0x8DA0, 0xA9C0, 0xB5E0};

}  // namespace

GHashKey::~GHashKey() {
  Wipe(hl_, sizeof hl_);
  Wipe(hh_, sizeof hh_);
  Wipe(powers_, sizeof powers_);
}

void GHashKey::Init(const uint8_t h[16]) {
  hardware_ = ghash_clmul::Available();
  if (hardware_) {
    ghash_clmul::Powers(h, powers_);
    return;
  }
  uint64_t vh = Load64BE(h), vl = Load64BE(h + 8);
  hl_[8] = vl;
  hh_[8] = vh;
  hl_[0] = hh_[0] = 0;
  // H halved three times (H times x, x^2, x^3 in the reflected order).
  for (int i = 4; i > 0; i >>= 1) {
    // In the reflected order the lowest bit is the highest power, so a 1 shifted out on the right
    // returns as 0xE1 in the top byte.
    uint32_t t = static_cast<uint32_t>(vl & 1) * 0xE1000000u;
    vl = (vh << 63) | (vl >> 1);
    vh = (vh >> 1) ^ (uint64_t{t} << 32);
    hl_[i] = vl;
    hh_[i] = vh;
  }
  for (int i = 2; i <= 8; i *= 2) {
    for (int j = 1; j < i; ++j) {
      // Multiplication is linear over XOR, so the other entries are sums: entry 5 is entry 4 XOR
      // entry 1.
      hh_[i + j] = hh_[i] ^ hh_[j];
      hl_[i + j] = hl_[i] ^ hl_[j];
    }
  }
}

void GHashKey::Multiply(uint8_t x[16]) const {
  if (hardware_) {
    ghash_clmul::Multiply(powers_, x);
    return;
  }
  uint8_t lo = x[15] & 0xF;
  uint64_t zh = hh_[lo], zl = hl_[lo];
  for (int i = 15; i >= 0; --i) {
    lo = x[i] & 0xF;
    uint8_t hi = (x[i] >> 4) & 0xF;
    // The low nibble of byte 15 already seeded z, so 32 nibbles need only 31 shifts.
    if (i != 15) {
      uint8_t rem = zl & 0xF;
      zl = (zh << 60) | (zl >> 4);
      zh = (zh >> 4) ^ (kLast4[rem] << 48);
      zh ^= hh_[lo];
      zl ^= hl_[lo];
    }
    uint8_t rem = zl & 0xF;
    zl = (zh << 60) | (zl >> 4);
    zh = (zh >> 4) ^ (kLast4[rem] << 48);
    zh ^= hh_[hi];
    zl ^= hl_[hi];
  }
  Store64BE(x, zh);
  Store64BE(x + 8, zl);
}

void GHashKey::UpdateBlocks(uint8_t x[16], const uint8_t* data, size_t blocks) const {
  if (hardware_) {
    ghash_clmul::UpdateBlocks(powers_, x, data, blocks);
    return;
  }
  for (size_t n = 0; n < blocks; ++n) {
    XorBytes(x, x, data + 16 * n, 16);
    Multiply(x);
  }
}

}  // namespace tavrel

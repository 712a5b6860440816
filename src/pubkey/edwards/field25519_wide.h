// The field of p = 2^255 - 19 on five unsigned 51-bit limbs with 128-bit products, for builds
// whose compiler has a 128-bit integer: the limb kernels that Field25519 and the X25519 ladder
// share there. Products take limbs below 2^54 (their column sums then stay below 2^115, so the
// carries fit 64 bits) and return limbs below 2^52; nothing branches on the values.
#pragma once

#include <cstdint>

#if defined(__SIZEOF_INT128__)

#include "crypto/hash/hash_bytes.h"

namespace tavrel::wide25519 {

using u128 = unsigned __int128;
constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

// The carry chain of five 128-bit column sums into limbs below 2^52 (2^255 folds back as 19).
inline void Carry(uint64_t h[5], u128 r[5]) {
  r[1] += static_cast<uint64_t>(r[0] >> 51);
  h[0] = static_cast<uint64_t>(r[0]) & kMask51;
  r[2] += static_cast<uint64_t>(r[1] >> 51);
  h[1] = static_cast<uint64_t>(r[1]) & kMask51;
  r[3] += static_cast<uint64_t>(r[2] >> 51);
  h[2] = static_cast<uint64_t>(r[2]) & kMask51;
  r[4] += static_cast<uint64_t>(r[3] >> 51);
  h[3] = static_cast<uint64_t>(r[3]) & kMask51;
  const u128 top = u128(h[0]) + (r[4] >> 51) * 19;
  h[4] = static_cast<uint64_t>(r[4]) & kMask51;
  h[0] = static_cast<uint64_t>(top) & kMask51;
  h[1] += static_cast<uint64_t>(top >> 51);
}

// The same on 64-bit limbs below 2^63: one pass, limbs below 2^52 again.
inline void CarryShort(uint64_t h[5]) {
  const uint64_t c0 = h[0] >> 51, c1 = h[1] >> 51, c2 = h[2] >> 51, c3 = h[3] >> 51,
                 c4 = h[4] >> 51;
  h[0] = (h[0] & kMask51) + 19 * c4;
  h[1] = (h[1] & kMask51) + c0;
  h[2] = (h[2] & kMask51) + c1;
  h[3] = (h[3] & kMask51) + c2;
  h[4] = (h[4] & kMask51) + c3;
}

inline void Mul(uint64_t h[5], const uint64_t a[5], const uint64_t b[5]) {
  const uint64_t b1 = 19 * b[1], b2 = 19 * b[2], b3 = 19 * b[3], b4 = 19 * b[4];
  u128 r[5];
  r[0] = u128(a[0]) * b[0] + u128(a[1]) * b4 + u128(a[2]) * b3 + u128(a[3]) * b2 + u128(a[4]) * b1;
  r[1] =
      u128(a[0]) * b[1] + u128(a[1]) * b[0] + u128(a[2]) * b4 + u128(a[3]) * b3 + u128(a[4]) * b2;
  r[2] =
      u128(a[0]) * b[2] + u128(a[1]) * b[1] + u128(a[2]) * b[0] + u128(a[3]) * b4 + u128(a[4]) * b3;
  r[3] = u128(a[0]) * b[3] + u128(a[1]) * b[2] + u128(a[2]) * b[1] + u128(a[3]) * b[0] +
         u128(a[4]) * b4;
  r[4] = u128(a[0]) * b[4] + u128(a[1]) * b[3] + u128(a[2]) * b[2] + u128(a[3]) * b[1] +
         u128(a[4]) * b[0];
  Carry(h, r);
}

inline void Square(uint64_t h[5], const uint64_t a[5]) {
  const uint64_t d0 = 2 * a[0], d1 = 2 * a[1], a3_19 = 19 * a[3], a4_19 = 19 * a[4];
  u128 r[5];
  r[0] = u128(a[0]) * a[0] + u128(d1) * a4_19 + u128(2 * a[2]) * a3_19;
  r[1] = u128(d0) * a[1] + u128(2 * a[2]) * a4_19 + u128(a[3]) * a3_19;
  r[2] = u128(d0) * a[2] + u128(a[1]) * a[1] + u128(2 * a[3]) * a4_19;
  r[3] = u128(d0) * a[3] + u128(d1) * a[2] + u128(a[4]) * a4_19;
  r[4] = u128(d0) * a[4] + u128(d1) * a[3] + u128(a[2]) * a[2];
  Carry(h, r);
}

inline void MulSmall(uint64_t h[5], const uint64_t f[5], uint64_t k) {
  u128 r[5];
  for (int i = 0; i < 5; ++i) r[i] = u128(f[i]) * k;
  Carry(h, r);
}

inline void CondSwap(uint64_t f[5], uint64_t g[5], uint64_t b) {
  const uint64_t mask = 0 - (b & 1);
  for (int i = 0; i < 5; ++i) {
    const uint64_t x = (f[i] ^ g[i]) & mask;
    f[i] ^= x;
    g[i] ^= x;
  }
}

// 32 bytes little-endian, bit 255 dropped; values from p up stay as they are (not canonical).
inline void FromBytes(uint64_t h[5], const uint8_t s[32]) {
  const uint64_t w0 = hashbytes::LoadLE64(s), w1 = hashbytes::LoadLE64(s + 8),
                 w2 = hashbytes::LoadLE64(s + 16), w3 = hashbytes::LoadLE64(s + 24);
  h[0] = w0 & kMask51;
  h[1] = ((w0 >> 51) | (w1 << 13)) & kMask51;
  h[2] = ((w1 >> 38) | (w2 << 26)) & kMask51;
  h[3] = ((w2 >> 25) | (w3 << 39)) & kMask51;
  h[4] = (w3 >> 12) & kMask51;
}

// The canonical residue of limbs below 2^63.
inline void ToBytes(uint8_t s[32], const uint64_t f[5]) {
  uint64_t t[5];
  for (int i = 0; i < 5; ++i) t[i] = f[i];
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 4; ++i) {
      t[i + 1] += t[i] >> 51;
      t[i] &= kMask51;
    }
    t[0] += 19 * (t[4] >> 51);
    t[4] &= kMask51;
  }
  // Now below 2^255 + 19 * small; q = 1 exactly when the value is at least p.
  uint64_t q = (t[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (t[i] + q) >> 51;
  t[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    t[i + 1] += t[i] >> 51;
    t[i] &= kMask51;
  }
  t[4] &= kMask51;
  hashbytes::StoreLE64(s, t[0] | (t[1] << 51));
  hashbytes::StoreLE64(s + 8, (t[1] >> 13) | (t[2] << 38));
  hashbytes::StoreLE64(s + 16, (t[2] >> 26) | (t[3] << 25));
  hashbytes::StoreLE64(s + 24, (t[3] >> 39) | (t[4] << 12));
}

}  // namespace tavrel::wide25519

#endif

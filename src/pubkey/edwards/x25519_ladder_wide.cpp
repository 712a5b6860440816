// The X25519 ladder on five 51-bit limbs with 128-bit products, for builds whose compiler has a
// 128-bit integer (the 64-bit native build). Same ladder, same constant-time shape, about twice
// the speed of the ten-limb field there.
#include "pubkey/edwards/x25519.h"

#if defined(__SIZEOF_INT128__)

#include "crypto/hash/hash_bytes.h"

namespace tavrel {
namespace {

using u128 = unsigned __int128;
constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

struct Fe {
  uint64_t v[5];
};

inline void Carry(Fe& h, u128 r[5]) {
  r[1] += static_cast<uint64_t>(r[0] >> 51);
  h.v[0] = static_cast<uint64_t>(r[0]) & kMask51;
  r[2] += static_cast<uint64_t>(r[1] >> 51);
  h.v[1] = static_cast<uint64_t>(r[1]) & kMask51;
  r[3] += static_cast<uint64_t>(r[2] >> 51);
  h.v[2] = static_cast<uint64_t>(r[2]) & kMask51;
  r[4] += static_cast<uint64_t>(r[3] >> 51);
  h.v[3] = static_cast<uint64_t>(r[3]) & kMask51;
  const u128 top = u128(h.v[0]) + (r[4] >> 51) * 19;  // 2^255 = 19
  h.v[4] = static_cast<uint64_t>(r[4]) & kMask51;
  h.v[0] = static_cast<uint64_t>(top) & kMask51;
  h.v[1] += static_cast<uint64_t>(top >> 51);
}

inline void Mul(Fe& h, const Fe& f, const Fe& g) {
  const uint64_t* a = f.v;
  const uint64_t* b = g.v;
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

inline void Square(Fe& h, const Fe& f) {
  const uint64_t* a = f.v;
  const uint64_t d0 = 2 * a[0], d1 = 2 * a[1], a3_19 = 19 * a[3], a4_19 = 19 * a[4];
  u128 r[5];
  r[0] = u128(a[0]) * a[0] + u128(d1) * a4_19 + u128(2 * a[2]) * a3_19;
  r[1] = u128(d0) * a[1] + u128(2 * a[2]) * a4_19 + u128(a[3]) * a3_19;
  r[2] = u128(d0) * a[2] + u128(a[1]) * a[1] + u128(2 * a[3]) * a4_19;
  r[3] = u128(d0) * a[3] + u128(d1) * a[2] + u128(a[4]) * a4_19;
  r[4] = u128(d0) * a[4] + u128(d1) * a[3] + u128(a[2]) * a[2];
  Carry(h, r);
}

inline void Add(Fe& h, const Fe& f, const Fe& g) {
  for (int i = 0; i < 5; ++i) h.v[i] = f.v[i] + g.v[i];
}

// f - g + 2p; g is always a product here, so its limbs stay below those of 2p.
inline void Sub(Fe& h, const Fe& f, const Fe& g) {
  h.v[0] = f.v[0] + 0xFFFFFFFFFFFDA - g.v[0];
  for (int i = 1; i < 5; ++i) h.v[i] = f.v[i] + 0xFFFFFFFFFFFFE - g.v[i];
}

inline void MulSmall(Fe& h, const Fe& f, uint64_t k) {
  u128 r[5];
  for (int i = 0; i < 5; ++i) r[i] = u128(f.v[i]) * k;
  Carry(h, r);
}

inline void CondSwap(Fe& f, Fe& g, uint64_t b) {
  const uint64_t mask = 0 - b;
  for (int i = 0; i < 5; ++i) {
    const uint64_t x = (f.v[i] ^ g.v[i]) & mask;
    f.v[i] ^= x;
    g.v[i] ^= x;
  }
}

void SquareTimes(Fe& h, const Fe& f, int n) {
  Square(h, f);
  for (int i = 1; i < n; ++i) Square(h, h);
}

void Invert(Fe& out, const Fe& z) {
  Fe t0, t1, t2, t3, z11;
  Square(t0, z);
  SquareTimes(t1, t0, 2);
  Mul(t1, z, t1);
  Mul(z11, t0, t1);
  Square(t0, z11);
  Mul(t1, t1, t0);  // 2^5 - 1
  SquareTimes(t2, t1, 5);
  Mul(t1, t2, t1);  // 2^10 - 1
  SquareTimes(t2, t1, 10);
  Mul(t2, t2, t1);  // 2^20 - 1
  SquareTimes(t3, t2, 20);
  Mul(t2, t3, t2);  // 2^40 - 1
  SquareTimes(t2, t2, 10);
  Mul(t1, t2, t1);  // 2^50 - 1
  SquareTimes(t2, t1, 50);
  Mul(t2, t2, t1);  // 2^100 - 1
  SquareTimes(t3, t2, 100);
  Mul(t2, t3, t2);  // 2^200 - 1
  SquareTimes(t2, t2, 50);
  Mul(t1, t2, t1);  // 2^250 - 1
  SquareTimes(t1, t1, 5);
  Mul(out, t1, z11);  // 2^255 - 21
}

void FromBytes(Fe& h, const uint8_t s[32]) {
  const uint64_t w0 = hashbytes::LoadLE64(s), w1 = hashbytes::LoadLE64(s + 8),
                 w2 = hashbytes::LoadLE64(s + 16), w3 = hashbytes::LoadLE64(s + 24);
  h.v[0] = w0 & kMask51;
  h.v[1] = ((w0 >> 51) | (w1 << 13)) & kMask51;
  h.v[2] = ((w1 >> 38) | (w2 << 26)) & kMask51;
  h.v[3] = ((w2 >> 25) | (w3 << 39)) & kMask51;
  h.v[4] = (w3 >> 12) & kMask51;  // bit 255 dropped
}

void ToBytes(uint8_t s[32], const Fe& f) {
  uint64_t t[5];
  for (int i = 0; i < 5; ++i) t[i] = f.v[i];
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

}  // namespace

void X25519LadderWide(const uint8_t k[32], const uint8_t u[32], uint8_t output[32]) {
  Fe x1, x2, z2, x3, z3, a, b, aa, bb, e, c, d, da, cb;
  FromBytes(x1, u);
  x2 = {{1, 0, 0, 0, 0}};
  z2 = {{0, 0, 0, 0, 0}};
  x3 = x1;
  z3 = {{1, 0, 0, 0, 0}};
  uint64_t swap = 0;
  for (int t = 254; t >= 0; --t) {
    const uint64_t bit = (k[t >> 3] >> (t & 7)) & 1;
    swap ^= bit;
    CondSwap(x2, x3, swap);
    CondSwap(z2, z3, swap);
    swap = bit;
    Add(a, x2, z2);
    Sub(b, x2, z2);
    Add(c, x3, z3);
    Sub(d, x3, z3);
    Square(aa, a);
    Square(bb, b);
    Mul(da, d, a);
    Mul(cb, c, b);
    Sub(e, aa, bb);
    Add(x3, da, cb);
    Square(x3, x3);
    Sub(z3, da, cb);
    Square(z3, z3);
    Mul(z3, z3, x1);
    Mul(x2, aa, bb);
    MulSmall(z2, e, 121666);
    Add(z2, z2, bb);
    Mul(z2, z2, e);
  }
  CondSwap(x2, x3, swap);
  CondSwap(z2, z3, swap);
  Invert(z2, z2);
  Mul(x2, x2, z2);
  ToBytes(output, x2);
}

}  // namespace tavrel

#endif

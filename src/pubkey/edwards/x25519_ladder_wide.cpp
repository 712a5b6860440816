// The X25519 ladder on five 51-bit limbs with 128-bit products, for builds whose compiler has a
// 128-bit integer (the 64-bit build): the kernels of field25519_wide.h inline, and sums and
// differences left uncarried where the ladder's bounds allow. Same ladder, same constant-time
// shape as the portable one.
#include "pubkey/edwards/x25519.h"

#if defined(__SIZEOF_INT128__)

#include "platform/cpu_features.h"
#include "pubkey/edwards/field25519.h"
#include "pubkey/edwards/field25519_wide.h"

namespace tavrel {
namespace {

using Fe = Field25519;

inline void Mul(Fe& h, const Fe& f, const Fe& g) {
  wide25519::Mul(h.v, f.v, g.v);
}

inline void Square(Fe& h, const Fe& f) {
  wide25519::Square(h.v, f.v);
}

inline void Add(Fe& h, const Fe& f, const Fe& g) {
  for (int i = 0; i < 5; ++i) h.v[i] = f.v[i] + g.v[i];
}

// f - g + 2p; g is always a product here, so its limbs stay below those of 2p.
inline void Sub(Fe& h, const Fe& f, const Fe& g) {
  h.v[0] = f.v[0] + 0xFFFFFFFFFFFDA - g.v[0];
  for (int i = 1; i < 5; ++i) h.v[i] = f.v[i] + 0xFFFFFFFFFFFFE - g.v[i];
}

inline void CondSwap(Fe& f, Fe& g, uint64_t b) {
  wide25519::CondSwap(f.v, g.v, b);
}

// h = f^(2^count) for count >= 1.
inline void SquareTimes(Fe& h, const Fe& f, int count) {
  Square(h, f);
  for (int i = 1; i < count; ++i) Square(h, h);
}

// 1 / f = f^(p - 2) by the usual chain (254 squares, 11 products), inline so that the BMI2 copy
// of the ladder gets it compiled alike.
inline void Invert(Fe& h, const Fe& f) {
  Fe z2, z9, z11, z5, z10, z20, z50, z100, t;
  Square(z2, f);
  SquareTimes(t, z2, 2);
  Mul(z9, t, f);
  Mul(z11, z9, z2);
  Square(t, z11);
  Mul(z5, t, z9);  // 2^5 - 1
  SquareTimes(t, z5, 5);
  Mul(z10, t, z5);  // 2^10 - 1
  SquareTimes(t, z10, 10);
  Mul(z20, t, z10);  // 2^20 - 1
  SquareTimes(t, z20, 20);
  Mul(t, t, z20);  // 2^40 - 1
  SquareTimes(t, t, 10);
  Mul(z50, t, z10);  // 2^50 - 1
  SquareTimes(t, z50, 50);
  Mul(z100, t, z50);  // 2^100 - 1
  SquareTimes(t, z100, 100);
  Mul(t, t, z100);  // 2^200 - 1
  SquareTimes(t, t, 50);
  Mul(t, t, z50);  // 2^250 - 1
  SquareTimes(t, t, 5);
  Mul(h, t, z11);  // 2^255 - 21 = p - 2
}

// The ladder's body, inlined twice: once for the baseline and once compiled for BMI2, whose
// MULX leaves the flags alone and takes any destination, so the 128-bit column sums schedule
// with fewer moves.
__attribute__((always_inline)) inline void LadderBody(const uint8_t k[32], const uint8_t u[32],
                                                      uint8_t output[32]) {
  Fe x1, x2, z2, x3, z3, a, b, aa, bb, e, c, d, da, cb;
  wide25519::FromBytes(x1.v, u);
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
    wide25519::MulSmall(z2.v, e.v, 121666);
    Add(z2, z2, bb);
    Mul(z2, z2, e);
  }
  CondSwap(x2, x3, swap);
  CondSwap(z2, z3, swap);
  Invert(z2, z2);
  Mul(x2, x2, z2);
  wide25519::ToBytes(output, x2.v);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("bmi2"))) void LadderBmi2(const uint8_t k[32], const uint8_t u[32],
                                                uint8_t output[32]) {
  LadderBody(k, u, output);
}
#endif

void LadderBaseline(const uint8_t k[32], const uint8_t u[32], uint8_t output[32]) {
  LadderBody(k, u, output);
}

}  // namespace

void X25519LadderWide(const uint8_t k[32], const uint8_t u[32], uint8_t output[32]) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (ActiveCpuFeatures().bmi2) return LadderBmi2(k, u, output);
#endif
  LadderBaseline(k, u, output);
}

}  // namespace tavrel

#endif

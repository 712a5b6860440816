// The group law of short Weierstrass curves: binary and constant-time scalar multiplication,
// Jacobian and affine formulas, the curve equation and the square root of a compressed point.
#include "pubkey/ec/ec_point.h"

#include "pubkey/ec/ec_secret_scalar.h"

#include <cstring>
#include <new>

#include "platform/cpu_features.h"
#include "platform/once.h"
#include "pubkey/constant_time.h"
#include "pubkey/ec/comb_select_avx2.h"
#include "pubkey/ec/compact_field.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/prime_field.h"

namespace tavrel {

namespace {

using Fe = FixedBigInteger;

// The field operations of one routine with their scratch numbers; the first failing code is
// kept and later products are skipped (the outputs are then undefined).
class FieldCalc {
 public:
  FieldCalc(const Fe& p, uint32_t reductionId) : p_(p), reductionId_(reductionId) {}
  void Mul(const Fe& a, const Fe& b, Fe& out) {
    if (!code_) code_ = FpMul(a, b, p_, s1_, s2_, reductionId_, out);
  }
  void Sqr(const Fe& a, Fe& out) { Mul(a, a, out); }
  void Add(const Fe& a, const Fe& b, Fe& out) { FpAdd(a, b, p_, out); }
  void Sub(const Fe& a, const Fe& b, Fe& out) { FpSub(a, b, p_, out); }
  const Fe& p() const { return p_; }
  int code() const { return code_; }

 private:
  const Fe& p_;
  uint32_t reductionId_;
  Fe s1_, s2_;
  int code_ = 0;
};

void FieldCopy(const Fe& a, const Fe& p, Fe& out) {
  a.Copy(out);
  out.count = p.count;
}

// The curve in Montgomery form: a, 3b and which doubling serves it.
struct CurveForm {
  CompactField f;
  CompactElement a, b, b3;
  bool aZero = false;
  bool aMinusThree = false;

  int Init(const Fe& p, const Fe& aValue, const Fe* bValue) {
    if (int e = f.Init(p)) return e;
    f.ToMontgomery(aValue, a);
    Fe three, sum;
    FieldSmall(3, p, three);
    FpAdd(aValue, three, p, sum);
    aMinusThree = FieldIsZero(sum, p);
    aZero = FieldIsZero(aValue, p);
    if (bValue) {
      f.ToMontgomery(*bValue, b);
      f.Add(b, b, b3);
      f.Add(b3, b, b3);
    }
    return 0;
  }
};

// Jacobian points of the public routines; infinity is a flag.
struct Jacobian {
  CompactElement X, Y, Z;
  bool infinity = true;
};

void JacobianDouble(const CurveForm& c, const Jacobian& pt, Jacobian& out) {
  if (pt.infinity) {
    out.infinity = true;
    return;
  }
  const CompactField& f = c.f;
  CompactElement m, t, u;
  if (c.aMinusThree) {
    // M = 3 (X - Z^2)(X + Z^2)
    f.Sqr(pt.Z, t);
    f.Sub(pt.X, t, u);
    f.Add(pt.X, t, t);
    f.Mul(u, t, m);
    f.Add(m, m, u);
    f.Add(u, m, m);
  } else {
    // M = 3 X^2 + a Z^4
    f.Sqr(pt.X, t);
    f.Add(t, t, m);
    f.Add(m, t, m);
    if (!c.aZero) {
      f.Sqr(pt.Z, t);
      f.Sqr(t, t);
      f.Mul(c.a, t, t);
      f.Add(m, t, m);
    }
  }
  // S = 4 X Y^2, X3 = M^2 - 2S, Y3 = M (S - X3) - 8 Y^4, Z3 = 2 Y Z.
  CompactElement yy, s, x3, y3, z3;
  f.Sqr(pt.Y, yy);
  f.Mul(pt.X, yy, s);
  f.Add(s, s, s);
  f.Add(s, s, s);
  f.Sqr(m, x3);
  f.Sub(x3, s, x3);
  f.Sub(x3, s, x3);
  f.Sub(s, x3, t);
  f.Mul(m, t, y3);
  f.Sqr(yy, t);
  f.Add(t, t, t);
  f.Add(t, t, t);
  f.Add(t, t, t);
  f.Sub(y3, t, y3);
  f.Mul(pt.Y, pt.Z, z3);
  f.Add(z3, z3, z3);
  out.X = x3;
  out.Y = y3;
  out.Z = z3;
  out.infinity = false;
}

void JacobianAddMixed(const CurveForm& c, const Jacobian& p1, const CompactElement& x2,
                      const CompactElement& y2, bool p2Infinity, Jacobian& out) {
  const CompactField& f = c.f;
  if (p2Infinity) {
    out = p1;
    return;
  }
  if (p1.infinity) {
    out.X = x2;
    out.Y = y2;
    f.One(out.Z);
    out.infinity = false;
    return;
  }
  CompactElement zz, u2, s2, h, r;
  f.Sqr(p1.Z, zz);
  f.Mul(x2, zz, u2);
  f.Mul(zz, p1.Z, s2);
  f.Mul(y2, s2, s2);
  f.Sub(u2, p1.X, h);
  f.Sub(s2, p1.Y, r);
  if (f.IsZero(h)) {
    if (!f.IsZero(r)) {
      out.infinity = true;
      return;
    }
    Jacobian start;
    start.X = x2;
    start.Y = y2;
    f.One(start.Z);
    start.infinity = false;
    JacobianDouble(c, start, out);
    return;
  }
  CompactElement hh, hhh, v, x3, y3, z3;
  f.Mul(p1.Z, h, z3);
  f.Sqr(h, hh);
  f.Mul(hh, h, hhh);
  f.Mul(p1.X, hh, v);
  f.Sqr(r, x3);
  f.Sub(x3, v, x3);
  f.Sub(x3, v, x3);
  f.Sub(x3, hhh, x3);
  f.Sub(v, x3, v);
  f.Mul(r, v, y3);
  f.Mul(p1.Y, hhh, v);
  f.Sub(y3, v, y3);
  out.X = x3;
  out.Y = y3;
  out.Z = z3;
  out.infinity = false;
}

// p1 + p2 in Jacobian coordinates, any inputs (public values: it branches on them).
void JacobianAdd(const CurveForm& c, const Jacobian& p1, const Jacobian& p2, Jacobian& out) {
  if (p2.infinity) {
    out = p1;
    return;
  }
  if (p1.infinity) {
    out = p2;
    return;
  }
  const CompactField& f = c.f;
  CompactElement z1z1, z2z2, u1, u2, s1, s2, h, r;
  f.Sqr(p1.Z, z1z1);
  f.Sqr(p2.Z, z2z2);
  f.Mul(p1.X, z2z2, u1);
  f.Mul(p2.X, z1z1, u2);
  f.Mul(p1.Y, p2.Z, s1);
  f.Mul(s1, z2z2, s1);
  f.Mul(p2.Y, p1.Z, s2);
  f.Mul(s2, z1z1, s2);
  f.Sub(u2, u1, h);
  f.Sub(s2, s1, r);
  if (f.IsZero(h)) {
    if (f.IsZero(r)) {
      JacobianDouble(c, p1, out);
    } else {
      out.infinity = true;
    }
    return;
  }
  CompactElement hh, hhh, v, x3, y3, z3;
  f.Sqr(h, hh);
  f.Mul(hh, h, hhh);
  f.Mul(u1, hh, v);
  f.Sqr(r, x3);
  f.Sub(x3, hhh, x3);
  f.Sub(x3, v, x3);
  f.Sub(x3, v, x3);
  f.Sub(v, x3, v);
  f.Mul(r, v, y3);
  f.Mul(s1, hhh, v);
  f.Sub(y3, v, y3);
  f.Mul(p1.Z, p2.Z, z3);
  f.Mul(z3, h, z3);
  out.X = x3;
  out.Y = y3;
  out.Z = z3;
  out.infinity = false;
}

// The width-w NAF of a public k: digits[i] odd in (-2^(w-1), 2^(w-1)) or zero; returns the
// digit count.
int32_t WindowNAF(const Fe& k, int32_t w, int8_t* digits, int32_t capacity) {
  uint32_t words[FixedBigInteger::kCapacity + 1] = {};
  const int32_t count = k.count < 0 ? 0 : k.count;
  std::memcpy(words, k.words, static_cast<size_t>(count) * 4);
  const int32_t bits = 32 * count;
  const uint32_t window = 1u << w, mask = window - 1;
  int32_t length = 0;
  for (int32_t i = 0; i <= bits && i < capacity; ++i) {
    int32_t digit = 0;
    if (words[i / 32] >> (i % 32) & 1) {
      // The low w bits from bit i.
      uint32_t low = words[i / 32] >> (i % 32);
      if (i % 32 + w > 32 && i / 32 + 1 <= count) low |= words[i / 32 + 1] << (32 - i % 32);
      low &= mask;
      digit = low >= window / 2 ? static_cast<int32_t>(low) - static_cast<int32_t>(window)
                                : static_cast<int32_t>(low);
      // k -= digit (at bit i): clears the low w bits or carries into the ones above.
      if (digit > 0) {
        uint64_t borrow = static_cast<uint64_t>(digit) << (i % 32);
        for (int32_t j = i / 32; j <= count && borrow; ++j) {
          const uint64_t v = static_cast<uint64_t>(words[j]) - (borrow & 0xffffffffu);
          words[j] = static_cast<uint32_t>(v);
          borrow = (borrow >> 32) + ((v >> 32) & 1);
        }
      } else {
        uint64_t carry = static_cast<uint64_t>(-digit) << (i % 32);
        for (int32_t j = i / 32; j <= count && carry; ++j) {
          const uint64_t v = static_cast<uint64_t>(words[j]) + (carry & 0xffffffffu);
          words[j] = static_cast<uint32_t>(v);
          carry = (carry >> 32) + (v >> 32);
        }
      }
    }
    digits[i] = static_cast<int8_t>(digit);
    if (digit) length = i + 1;
  }
  return length;
}

constexpr int32_t kBaseNafWidth = 7;   // odd multiples 1 G .. 63 G, built once
constexpr int32_t kPointNafWidth = 5;  // odd multiples 1 Q .. 15 Q, per call
constexpr int32_t kBaseOdd = 1 << (kBaseNafWidth - 2);
constexpr int32_t kPointOdd = 1 << (kPointNafWidth - 2);

// The odd multiples of one curve's G in affine form (Montgomery coordinates).
struct BaseOddMultiples {
  CompactElement x[kBaseOdd], y[kBaseOdd];
  bool ready = false;
};

// x = X / Z^2, y = Y / Z^3 (Z not zero).
void JacobianToAffine(const CurveForm& c, const Jacobian& pt, const Fe& p, EcAffinePoint& out) {
  const CompactField& f = c.f;
  CompactElement z, zz, x, y;
  f.Invert(pt.Z, z);
  f.Sqr(z, zz);
  f.Mul(pt.X, zz, x);
  f.Mul(zz, z, zz);
  f.Mul(pt.Y, zz, y);
  f.FromMontgomery(x, out.x);
  f.FromMontgomery(y, out.y);
  out.x.count = p.count;
  out.y.count = p.count;
}

void LoadJacobian(const CurveForm& c, const EcJacobianPoint& in, Jacobian& out) {
  out.infinity = in.IsInfinity();
  if (out.infinity) return;
  c.f.ToMontgomery(in.X, out.X);
  c.f.ToMontgomery(in.Y, out.Y);
  c.f.ToMontgomery(in.Z, out.Z);
}

void StoreJacobian(const CurveForm& c, const Jacobian& in, const Fe& p, EcJacobianPoint& out) {
  if (in.infinity) {
    FieldZero(p, out.X);
    out.X.count = 0;
    FieldOne(p, out.Y);
    FieldZero(p, out.Z);
    return;
  }
  c.f.FromMontgomery(in.X, out.X);
  c.f.FromMontgomery(in.Y, out.Y);
  c.f.FromMontgomery(in.Z, out.Z);
}

// Homogeneous projective points of the constant-time multiplication; (0 : 1 : 0) is infinity.
struct Projective {
  CompactElement X, Y, Z;
};

// The products both complete additions begin with: t0 = X1 X2, t1 = Y1 Y2, t2 = Z1 Z2 and the
// cross sums xy = X1 Y2 + X2 Y1, xz = X1 Z2 + X2 Z1, yz = Y1 Z2 + Y2 Z1 (one product each).
struct CrossTerms {
  CompactElement t0, t1, t2, xy, xz, yz;
};

void CrossProducts(const CompactField& f, const Projective& p1, const Projective& p2,
                   CrossTerms& t) {
  CompactElement u, v;
  f.Mul(p1.X, p2.X, t.t0);
  f.Mul(p1.Y, p2.Y, t.t1);
  f.Mul(p1.Z, p2.Z, t.t2);
  f.Add(p1.X, p1.Y, u);
  f.Add(p2.X, p2.Y, v);
  f.Mul(u, v, t.xy);
  f.Add(t.t0, t.t1, u);
  f.Sub(t.xy, u, t.xy);
  f.Add(p1.X, p1.Z, u);
  f.Add(p2.X, p2.Z, v);
  f.Mul(u, v, t.xz);
  f.Add(t.t0, t.t2, u);
  f.Sub(t.xz, u, t.xz);
  f.Add(p1.Y, p1.Z, u);
  f.Add(p2.Y, p2.Z, v);
  f.Mul(u, v, t.yz);
  f.Add(t.t1, t.t2, u);
  f.Sub(t.yz, u, t.yz);
}

// The products of an addition of a projective p1 and an affine (x2, y2), Z2 = 1: X2 Z1 and Y2 Z1
// in place of the two cross products with Z2, and t2 = Z1 (one product fewer).
void CrossProductsMixed(const CompactField& f, const Projective& p1, const CompactElement& x2,
                        const CompactElement& y2, CrossTerms& t) {
  CompactElement u, v;
  f.Mul(p1.X, x2, t.t0);
  f.Mul(p1.Y, y2, t.t1);
  t.t2 = p1.Z;
  f.Add(p1.X, p1.Y, u);
  f.Add(x2, y2, v);
  f.Mul(u, v, t.xy);
  f.Add(t.t0, t.t1, u);
  f.Sub(t.xy, u, t.xy);
  f.Mul(x2, p1.Z, t.xz);
  f.Add(t.xz, p1.X, t.xz);
  f.Mul(y2, p1.Z, t.yz);
  f.Add(t.yz, p1.Y, t.yz);
}

// Complete addition for a = -3 (Renes, Costello and Batina 2016, algorithms 4 and 5) from its
// products: three products by a fewer than the general one below.
void CompleteAddAm3Tail(const CurveForm& c, const CrossTerms& t, Projective& out) {
  const CompactField& f = c.f;
  CompactElement t0 = t.t0, t1 = t.t1, t2 = t.t2, t3 = t.xy, t4 = t.yz, y3 = t.xz, x3, z3;
  f.Mul(c.b, t2, z3);
  f.Sub(y3, z3, x3);
  f.Add(x3, x3, z3);
  f.Add(x3, z3, x3);
  f.Sub(t1, x3, z3);
  f.Add(t1, x3, x3);
  f.Mul(c.b, y3, y3);
  f.Add(t2, t2, t1);
  f.Add(t1, t2, t2);
  f.Sub(y3, t2, y3);
  f.Sub(y3, t0, y3);
  f.Add(y3, y3, t1);
  f.Add(t1, y3, y3);
  f.Add(t0, t0, t1);
  f.Add(t1, t0, t0);
  f.Sub(t0, t2, t0);
  f.Mul(t4, y3, t1);
  f.Mul(t0, y3, t2);
  f.Mul(x3, z3, y3);
  f.Add(y3, t2, y3);
  f.Mul(t3, x3, x3);
  f.Sub(x3, t1, x3);
  f.Mul(t4, z3, z3);
  f.Mul(t3, t0, t1);
  f.Add(z3, t1, z3);
  out.X = x3;
  out.Y = y3;
  out.Z = z3;
}

// Complete addition for prime-order short Weierstrass curves with any a (Renes, Costello and
// Batina 2016, algorithms 1 and 2) from its products: one formula for every pair of inputs, the
// identity and equal points included, so nothing branches on the points.
void CompleteAddTail(const CurveForm& c, const CrossTerms& t, Projective& out) {
  if (c.aMinusThree) return CompleteAddAm3Tail(c, t, out);
  const CompactField& f = c.f;
  const CompactElement& a = c.a;
  const CompactElement& b3 = c.b3;
  CompactElement t0 = t.t0, t1 = t.t1, t2 = t.t2, t3 = t.xy, t4 = t.xz, t5 = t.yz, x3, y3, z3;
  f.Mul(a, t4, z3);
  f.Mul(b3, t2, x3);
  f.Add(x3, z3, z3);
  f.Sub(t1, z3, x3);
  f.Add(t1, z3, z3);
  f.Mul(x3, z3, y3);
  f.Add(t0, t0, t1);
  f.Add(t1, t0, t1);
  f.Mul(a, t2, t2);
  f.Mul(b3, t4, t4);
  f.Add(t1, t2, t1);
  f.Sub(t0, t2, t2);
  f.Mul(a, t2, t2);
  f.Add(t4, t2, t4);
  f.Mul(t1, t4, t0);
  f.Add(y3, t0, y3);
  f.Mul(t5, t4, t0);
  f.Mul(t3, x3, x3);
  f.Sub(x3, t0, x3);
  f.Mul(t3, t1, t0);
  f.Mul(t5, z3, z3);
  f.Add(z3, t0, z3);
  out.X = x3;
  out.Y = y3;
  out.Z = z3;
}

void CompleteAdd(const CurveForm& c, const Projective& p1, const Projective& p2, Projective& out) {
  CrossTerms t;
  CrossProducts(c.f, p1, p2, t);
  CompleteAddTail(c, t, out);
}

// p1 + (x2, y2) for an affine point that is not the identity (p1 may be).
void CompleteAddMixed(const CurveForm& c, const Projective& p1, const CompactElement& x2,
                      const CompactElement& y2, Projective& out) {
  CrossTerms t;
  CrossProductsMixed(c.f, p1, x2, y2, t);
  CompleteAddTail(c, t, out);
}

// The variable-base ladder: signed 5-bit digits over 0 .. 16 times the point.
constexpr int32_t kLadderBits = 5;
constexpr uint32_t kLadderEntries = (1u << (kLadderBits - 1)) + 1;

// 2 P for a = -3 without exceptions (their algorithm 6): cheaper than adding P to itself.
void CompleteDoubleAm3(const CurveForm& c, const Projective& pt, Projective& out) {
  const CompactField& f = c.f;
  CompactElement t0, t1, t2, t3, x3, y3, z3;
  f.Sqr(pt.X, t0);
  f.Sqr(pt.Y, t1);
  f.Sqr(pt.Z, t2);
  f.Mul(pt.X, pt.Y, t3);
  f.Add(t3, t3, t3);
  f.Mul(pt.X, pt.Z, z3);
  f.Add(z3, z3, z3);
  f.Mul(c.b, t2, y3);
  f.Sub(y3, z3, y3);
  f.Add(y3, y3, x3);
  f.Add(x3, y3, y3);
  f.Sub(t1, y3, x3);
  f.Add(t1, y3, y3);
  f.Mul(x3, y3, y3);
  f.Mul(x3, t3, x3);
  f.Add(t2, t2, t3);
  f.Add(t2, t3, t2);
  f.Mul(c.b, z3, z3);
  f.Sub(z3, t2, z3);
  f.Sub(z3, t0, z3);
  f.Add(z3, z3, t3);
  f.Add(z3, t3, z3);
  f.Add(t0, t0, t3);
  f.Add(t3, t0, t0);
  f.Sub(t0, t2, t0);
  f.Mul(t0, z3, t0);
  f.Add(y3, t0, y3);
  f.Mul(pt.Y, pt.Z, t0);
  f.Add(t0, t0, t0);
  f.Mul(t0, z3, z3);
  f.Sub(x3, z3, x3);
  f.Mul(t0, t1, z3);
  f.Add(z3, z3, z3);
  f.Add(z3, z3, z3);
  out.X = x3;
  out.Y = y3;
  out.Z = z3;
}

void CompleteDouble(const CurveForm& c, const Projective& pt, Projective& out) {
  if (c.aMinusThree) return CompleteDoubleAm3(c, pt, out);
  CompleteAdd(c, pt, pt, out);
}

// 2 P in Jacobian form for a = -3 (Bernstein and Lange, dbl-2001-b: 3 products, 5 squares):
// without exceptions on a prime-order curve, where no point has order 2, and (1 : 1 : 0), the
// identity, stays itself. Cheaper than the complete doubling, so the variable-base ladder
// doubles in this form.
void JacobianDoubleAm3(const CompactField& f, Projective& pt) {
  CompactElement delta, gamma, beta, alpha, t, u;
  f.Sqr(pt.Z, delta);
  f.Sqr(pt.Y, gamma);
  f.Mul(pt.X, gamma, beta);
  f.Sub(pt.X, delta, t);
  f.Add(pt.X, delta, u);
  f.Mul(t, u, alpha);
  f.Add(alpha, alpha, t);
  f.Add(alpha, t, alpha);  // 3 (X - delta)(X + delta)
  f.Add(pt.Y, pt.Z, t);
  f.Sqr(t, t);
  f.Sub(t, gamma, t);
  f.Sub(t, delta, pt.Z);  // (Y + Z)^2 - gamma - delta = 2 Y Z
  f.Add(beta, beta, beta);
  f.Add(beta, beta, beta);  // 4 beta
  f.Sqr(alpha, pt.X);
  f.Sub(pt.X, beta, pt.X);
  f.Sub(pt.X, beta, pt.X);  // alpha^2 - 8 beta
  f.Sub(beta, pt.X, t);
  f.Mul(alpha, t, pt.Y);
  f.Sqr(gamma, u);
  f.Add(u, u, u);
  f.Add(u, u, u);
  f.Add(u, u, u);
  f.Sub(pt.Y, u, pt.Y);  // alpha (4 beta - X3) - 8 gamma^2
}

// Jacobian (X : Y : Z), x = X / Z^2, to projective (X Z : Y : Z^3); (1 : 1 : 0) becomes
// (0 : 1 : 0).
void JacobianToProjective(const CompactField& f, Projective& pt) {
  CompactElement zz;
  f.Sqr(pt.Z, zz);
  f.Mul(pt.X, pt.Z, pt.X);
  f.Mul(zz, pt.Z, pt.Z);
}

// Projective (X : Y : Z) to Jacobian (X Z : Y Z^2 : Z); the identity (Z = 0) becomes (1 : 1 : 0)
// by masks, not (0 : 0 : 0), from which no doubling would come back.
void ProjectiveToJacobian(const CompactField& f, Projective& pt) {
  CompactElement zz, one;
  f.Sqr(pt.Z, zz);
  f.Mul(pt.X, pt.Z, pt.X);
  f.Mul(pt.Y, zz, pt.Y);
  f.One(one);
  const CompactLimb identity = f.ZeroMask(pt.Z);
  for (int32_t w = 0; w < f.Limbs(); ++w) {
    pt.X.w[w] = (one.w[w] & identity) | (pt.X.w[w] & ~identity);
    pt.Y.w[w] = (one.w[w] & identity) | (pt.Y.w[w] & ~identity);
  }
}

// Reads every entry of a table of Count and keeps the one at index by masks, gathering in local
// limbs (N > 0: a limb count known at compile time, else n).
template <int32_t N, uint32_t Count>
void SelectLimbs(const Projective* table, uint32_t index, int32_t n, Projective& out) {
  const int32_t limbs = N > 0 ? N : n;
  CompactLimb x[kCompactLimbs] = {}, y[kCompactLimbs] = {}, z[kCompactLimbs] = {};
  for (uint32_t i = 0; i < Count; ++i) {
    const uint32_t diff = i ^ index;
    const CompactLimb mask = ct::MaskFromBit<CompactLimb>(((diff | (0u - diff)) >> 31) ^ 1);
    for (int32_t w = 0; w < limbs; ++w) {
      x[w] |= table[i].X.w[w] & mask;
      y[w] |= table[i].Y.w[w] & mask;
      z[w] |= table[i].Z.w[w] & mask;
    }
  }
  std::memcpy(out.X.w, x, sizeof x);
  std::memcpy(out.Y.w, y, sizeof y);
  std::memcpy(out.Z.w, z, sizeof z);
}

template <uint32_t Count>
void SelectEntry(const Projective* table, uint32_t index, int32_t n, Projective& out) {
  if (n == compact::kP256Limbs)
    return SelectLimbs<compact::kP256Limbs, Count>(table, index, n, out);
  SelectLimbs<0, Count>(table, index, n, out);
}

// The base-point comb: signed 6-bit digits, so a row holds 1 to 32 times its unit (affine; the
// digit 0 adds nothing).
constexpr int32_t kCombBits = 6;
constexpr uint32_t kCombEntries = 1u << (kCombBits - 1);

// Windows of a scalar of count words: 6 per window, one more for the last carry.
template <int32_t Bits>
int32_t BoothWindows(int32_t count) {
  return 32 * count / Bits + 1;
}

int32_t CombWindows(int32_t count) {
  return BoothWindows<kCombBits>(count);
}

// The Booth-recoded digit of window w from the Bits + 1 bits of k starting at bit Bits w - 1:
// bit 0 the sign, the rest the magnitude (0 to 2^(Bits - 1)). Only positions steer the code,
// never k's bits.
template <int32_t Bits>
uint32_t BoothDigit(const Fe& k, int32_t w) {
  const int32_t low = Bits * w - 1;
  uint32_t in = 0;
  for (int32_t i = 0; i <= Bits; ++i) {
    const int32_t bit = low + i;
    if (bit >= 0 && bit / 32 < k.count) in |= ((k.words[bit / 32] >> (bit % 32)) & 1u) << i;
  }
  const uint32_t negative = 0u - (in >> Bits);  // all ones when the top bit is set
  uint32_t d = (1u << (Bits + 1)) - in - 1;
  d = (d & negative) | (in & ~negative);
  d = (d >> 1) + (d & 1);
  return (d << 1) + (negative & 1);
}

uint32_t CombDigit(const Fe& k, int32_t w) {
  return BoothDigit<kCombBits>(k, w);
}

// Projective to affine through one inversion; infinity when Z is zero (a public outcome).
void ProjectiveToAffine(const CurveForm& c, const Projective& pt, const Fe& p, EcAffinePoint& out) {
  const CompactField& f = c.f;
  if (PublicVerdict(static_cast<uint32_t>(f.ZeroMask(pt.Z)))) {
    FieldZero(p, out.x);
    out.x.count = 0;
    FieldZero(p, out.y);
    return;
  }
  CompactElement zInverse, x, y;
  f.Invert(pt.Z, zInverse);
  f.Mul(pt.X, zInverse, x);
  f.Mul(pt.Y, zInverse, y);
  f.FromMontgomery(x, out.x);
  f.FromMontgomery(y, out.y);
  out.x.count = p.count;
  out.y.count = p.count;
}

// The multiples d 64^w G (d = 1 .. 32) of one curve's base point in affine form, built once per
// process: x and y of an entry as n limbs each, packed, so that a row is read in few lines.
struct BaseTable {
  int32_t windows = 0;
  int32_t limbs = 0;
  CompactLimb* entries = nullptr;  // windows x 32 x 2 limbs
};

int32_t CurveTableIndex(const ECCurve& curve) {
  for (int32_t i = 0; i < kNamedCurveCount; ++i) {
    const ECCurve& entry = NamedCurveTableEntry(i);
    if (entry.namedId == curve.namedId && entry.p.Equals(curve.p) && entry.gx.Equals(curve.gx))
      return i;
  }
  return -1;
}

// The affine x and y of the projective points of one row, by one inversion (Montgomery's trick).
void StoreAffineRow(const CompactField& f, const Projective* points, CompactLimb* row) {
  const int32_t n = f.Limbs();
  CompactElement prefix[kCombEntries], inverse, zInverse, x, y;
  prefix[0] = points[0].Z;
  for (uint32_t d = 1; d < kCombEntries; ++d) f.Mul(prefix[d - 1], points[d].Z, prefix[d]);
  f.Invert(prefix[kCombEntries - 1], inverse);
  for (uint32_t d = kCombEntries; d-- > 0;) {
    if (d > 0) {
      f.Mul(inverse, prefix[d - 1], zInverse);
      f.Mul(inverse, points[d].Z, inverse);
    } else {
      zInverse = inverse;
    }
    f.Mul(points[d].X, zInverse, x);
    f.Mul(points[d].Y, zInverse, y);
    std::memcpy(row + 2 * n * d, x.w, sizeof(CompactLimb) * static_cast<size_t>(n));
    std::memcpy(row + 2 * n * d + n, y.w, sizeof(CompactLimb) * static_cast<size_t>(n));
  }
}

const BaseTable* BaseTableFor(int32_t index, const CurveForm& c, const EcAffinePoint& g,
                              int32_t windows) {
  static plat::OnceFlag once[kNamedCurveCount];
  static BaseTable tables[kNamedCurveCount];
  plat::CallOnce(once[index], [&] {
    BaseTable& table = tables[index];
    const CompactField& f = c.f;
    const int32_t n = f.Limbs();
    const size_t rowLimbs = 2u * kCombEntries * static_cast<size_t>(n);
    CompactLimb* entries = new (std::nothrow) CompactLimb[static_cast<size_t>(windows) * rowLimbs];
    if (!entries) return;
    Projective unit, row[kCombEntries];
    f.ToMontgomery(g.x, unit.X);
    f.ToMontgomery(g.y, unit.Y);
    f.One(unit.Z);
    for (int32_t w = 0; w < windows; ++w) {
      row[0] = unit;
      for (uint32_t d = 1; d < kCombEntries; ++d) CompleteAdd(c, row[d - 1], unit, row[d]);
      StoreAffineRow(f, row, entries + static_cast<size_t>(w) * rowLimbs);
      // The next window's unit: 64 times this one.
      CompleteDouble(c, row[kCombEntries - 1], unit);
    }
    table.windows = windows;
    table.limbs = n;
    table.entries = entries;
  });
  const BaseTable& table = tables[index];
  return table.entries && table.windows == windows ? &table : nullptr;
}

// The entry index (1 .. 32; 0 selects none, both values zero) of a row by masks.
template <int32_t N>
void SelectAffine(const CompactLimb* row, uint32_t index, int32_t n, CompactElement& x,
                  CompactElement& y) {
  const int32_t limbs = N > 0 ? N : n;
  CompactLimb ax[kCompactLimbs] = {}, ay[kCompactLimbs] = {};
  for (uint32_t i = 0; i < kCombEntries; ++i) {
    const uint32_t diff = (i + 1) ^ index;
    const CompactLimb mask = ct::MaskFromBit<CompactLimb>(((diff | (0u - diff)) >> 31) ^ 1);
    const CompactLimb* entry = row + 2 * limbs * static_cast<int32_t>(i);
    for (int32_t w = 0; w < limbs; ++w) {
      ax[w] |= entry[w] & mask;
      ay[w] |= entry[limbs + w] & mask;
    }
  }
  std::memcpy(x.w, ax, sizeof ax);
  std::memcpy(y.w, ay, sizeof ay);
}

// The comb over the precomputed rows: one mixed complete addition per window, no doubling. A
// zero digit selects no entry; the sum is then computed all the same and dropped by masks.
template <int32_t N>
void CombMultiply(const CurveForm& c, const BaseTable& table, const Fe& k, Projective& acc) {
  const CompactField& f = c.f;
  const int32_t n = f.Limbs();
  const size_t rowLimbs = 2u * kCombEntries * static_cast<size_t>(n);
  f.Zero(acc.X);
  f.One(acc.Y);
  f.Zero(acc.Z);
  CompactElement x, y, minusY, zero;
  f.Zero(zero);
  f.Zero(x);
  f.Zero(y);
  Projective sum;
  // 256-bit fields (64-byte entries) read their rows on AVX2 where the processor has it.
  const bool wideSelect = n * static_cast<int32_t>(sizeof(CompactLimb)) == 32 &&
                          CombSelectAvx2Built() && ActiveCpuFeatures().avx2;
  for (int32_t w = 0; w < table.windows; ++w) {
    const uint32_t digit = CombDigit(k, w);
    const uint32_t magnitude = digit >> 1;
    const CompactLimb* row = table.entries + static_cast<size_t>(w) * rowLimbs;
    if (wideSelect) {
      CombSelect64Avx2(row, kCombEntries, magnitude, x.w, y.w);
    } else {
      SelectAffine<N>(row, magnitude, n, x, y);
    }
    f.Sub(zero, y, minusY);
    const CompactLimb negate = ct::MaskFromBit<CompactLimb>(digit & 1);
    for (int32_t i = 0; i < n; ++i) y.w[i] = (minusY.w[i] & negate) | (y.w[i] & ~negate);
    CompleteAddMixed(c, acc, x, y, sum);
    const CompactLimb keep =
        ct::MaskFromBit<CompactLimb>(((magnitude | (0u - magnitude)) >> 31) ^ 1);
    for (int32_t i = 0; i < n; ++i) {
      acc.X.w[i] = (acc.X.w[i] & keep) | (sum.X.w[i] & ~keep);
      acc.Y.w[i] = (acc.Y.w[i] & keep) | (sum.Y.w[i] & ~keep);
      acc.Z.w[i] = (acc.Z.w[i] & keep) | (sum.Z.w[i] & ~keep);
    }
  }
  std::memset(&x, 0, sizeof(x));
  std::memset(&y, 0, sizeof(y));
  std::memset(&minusY, 0, sizeof(minusY));
  std::memset(&sum, 0, sizeof(sum));
}

}  // namespace

void EcpSetInfinity(const FixedBigInteger& p, EcAffinePoint& out) {
  FieldZero(p, out.x);
  out.x.count = 0;
  FieldZero(p, out.y);
}

int EcpDouble(const EcJacobianPoint& point, const FixedBigInteger& p, const FixedBigInteger& a,
              uint32_t reductionId, EcJacobianPoint& out) {
  (void)reductionId;
  CurveForm c;
  if (int e = c.Init(p, a, nullptr)) return e;
  c.aMinusThree = false;
  Jacobian j;
  LoadJacobian(c, point, j);
  JacobianDouble(c, j, j);
  StoreJacobian(c, j, p, out);
  return 0;
}

int EcpDoubleAm3(const EcJacobianPoint& point, const FixedBigInteger& p, uint32_t reductionId,
                 EcJacobianPoint& out) {
  (void)reductionId;
  CurveForm c;
  Fe minusThree, three;
  FieldZero(p, minusThree);
  FieldSmall(3, p, three);
  FpSub(minusThree, three, p, minusThree);
  if (int e = c.Init(p, minusThree, nullptr)) return e;
  Jacobian j;
  LoadJacobian(c, point, j);
  JacobianDouble(c, j, j);
  StoreJacobian(c, j, p, out);
  return 0;
}

int EcpAddMixed(const EcJacobianPoint& p1, const EcAffinePoint& p2, const FixedBigInteger& p,
                const FixedBigInteger& a, uint32_t reductionId, EcJacobianPoint& out) {
  (void)reductionId;
  CurveForm c;
  if (int e = c.Init(p, a, nullptr)) return e;
  Jacobian j;
  LoadJacobian(c, p1, j);
  CompactElement x2, y2;
  const bool infinity = p2.IsInfinity();
  if (!infinity) {
    c.f.ToMontgomery(p2.x, x2);
    c.f.ToMontgomery(p2.y, y2);
  }
  JacobianAddMixed(c, j, x2, y2, infinity, j);
  StoreJacobian(c, j, p, out);
  return 0;
}

int EcpToAffine(const EcJacobianPoint& point, const FixedBigInteger& p, uint32_t reductionId,
                EcAffinePoint& out) {
  (void)reductionId;
  Fe zero;
  FieldZero(p, zero);
  CurveForm c;
  if (int e = c.Init(p, zero, nullptr)) return e;
  Jacobian j;
  LoadJacobian(c, point, j);
  JacobianToAffine(c, j, p, out);
  return 0;
}

int EcpMultiply(const EcAffinePoint& point, const FixedBigInteger& p, const FixedBigInteger& a,
                const FixedBigInteger& k, uint32_t reductionId, EcAffinePoint& out) {
  (void)reductionId;
  if (point.IsInfinity()) {
    EcpSetInfinity(p, out);
    return 0;
  }
  CurveForm c;
  if (int e = c.Init(p, a, nullptr)) return e;
  CompactElement x, y;
  c.f.ToMontgomery(point.x, x);
  c.f.ToMontgomery(point.y, y);
  Jacobian r;
  for (int32_t i = k.BitLength() - 1; i >= 1; --i) {
    if (k.TestBit(i)) JacobianAddMixed(c, r, x, y, false, r);
    JacobianDouble(c, r, r);
  }
  if (k.TestBit(0)) JacobianAddMixed(c, r, x, y, false, r);
  if (r.infinity || c.f.IsZero(r.Z)) {
    EcpSetInfinity(p, out);
    return 0;
  }
  JacobianToAffine(c, r, p, out);
  return 0;
}

int EcpMultiplySecret(const EcAffinePoint& point, const FixedBigInteger& p,
                      const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& k,
                      uint32_t reductionId, EcAffinePoint& out) {
  (void)reductionId;
  if (k.count < 0 || k.count > FixedBigInteger::kCapacity) return kResultFixedOverflow;
  if (point.IsInfinity()) {
    EcpSetInfinity(p, out);
    return 0;
  }
  CurveForm c;
  if (int e = c.Init(p, a, &b)) return e;
  const CompactField& f = c.f;
  const int32_t n = f.Limbs();

  // 0 .. 16 times the point for signed 5-bit digits.
  Projective table[kLadderEntries];
  f.Zero(table[0].X);
  f.One(table[0].Y);
  f.Zero(table[0].Z);
  f.ToMontgomery(point.x, table[1].X);
  f.ToMontgomery(point.y, table[1].Y);
  f.One(table[1].Z);
  for (uint32_t i = 2; i < kLadderEntries; ++i) CompleteAdd(c, table[i - 1], table[1], table[i]);

  Projective acc, entry;
  acc = table[0];
  const int32_t windows = BoothWindows<kLadderBits>(k.count);
  if (c.aMinusThree) {
    // The doublings in Jacobian form, the additions complete in projective form.
    f.One(acc.X);
    f.One(acc.Y);
    f.Zero(acc.Z);
  }
  CompactElement zero, minusY;
  f.Zero(zero);
  for (int32_t w = windows - 1; w >= 0; --w) {
    const uint32_t digit = BoothDigit<kLadderBits>(k, w);
    SelectEntry<kLadderEntries>(table, digit >> 1, n, entry);
    f.Sub(zero, entry.Y, minusY);
    const CompactLimb negate = ct::MaskFromBit<CompactLimb>(digit & 1);
    for (int32_t i = 0; i < n; ++i)
      entry.Y.w[i] = (minusY.w[i] & negate) | (entry.Y.w[i] & ~negate);
    if (c.aMinusThree) {
      for (int32_t d = 0; d < kLadderBits; ++d) JacobianDoubleAm3(f, acc);
      JacobianToProjective(f, acc);
      CompleteAdd(c, acc, entry, acc);
      ProjectiveToJacobian(f, acc);
      continue;
    }
    for (int32_t d = 0; d < kLadderBits; ++d) CompleteDouble(c, acc, acc);
    CompleteAdd(c, acc, entry, acc);
  }
  if (c.aMinusThree) JacobianToProjective(f, acc);
  std::memset(&minusY, 0, sizeof(minusY));
  std::memset(table, 0, sizeof(table));
  std::memset(&entry, 0, sizeof(entry));

  // The result's being infinity is public (it happens only for a multiple of the order).
  ProjectiveToAffine(c, acc, p, out);
  return 0;
}

int EcpMultiplyBaseSecret(const ECCurve& curve, const FixedBigInteger& k, EcAffinePoint& out) {
  FixedBigInteger p, a, b;
  EcAffinePoint g;
  if (int e = FixedBigInteger::FromByteString(curve.p, nullptr, p)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.a, &p, a)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.b, &p, b)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.gx, &p, g.x)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.gy, &p, g.y)) return e;
  if (k.count < 0 || k.count > FixedBigInteger::kCapacity) return kResultFixedOverflow;
  const int32_t index = CurveTableIndex(curve);
  CurveForm c;
  if (index < 0 || c.Init(p, a, &b) != 0)
    return EcpMultiplySecret(g, p, a, b, k, curve.reductionId, out);
  const int32_t windows = CombWindows(k.count);
  const BaseTable* table = BaseTableFor(index, c, g, windows);
  if (!table) return EcpMultiplySecret(g, p, a, b, k, curve.reductionId, out);
  Projective acc;
  if (c.f.Limbs() == compact::kP256Limbs) {
    CombMultiply<compact::kP256Limbs>(c, *table, k, acc);
  } else {
    CombMultiply<0>(c, *table, k, acc);
  }
  ProjectiveToAffine(c, acc, p, out);
  std::memset(&acc, 0, sizeof(acc));
  return 0;
}

namespace {

// u1 G + u2 Q in Jacobian form (r, with c and p the curve's field), or, off the table curves and
// for Q at infinity, in affine form (affine, isAffine set).
int TwoMultiples(const ECCurve& curve, const FixedBigInteger& u1, const EcAffinePoint& q,
                 const FixedBigInteger& u2, CurveForm& c, Fe& p, Jacobian& r, EcAffinePoint& affine,
                 bool& isAffine) {
  isAffine = false;
  FixedBigInteger a, b;
  EcAffinePoint g;
  if (int e = FixedBigInteger::FromByteString(curve.p, nullptr, p)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.a, &p, a)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.b, &p, b)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.gx, &p, g.x)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.gy, &p, g.y)) return e;
  if (int e = c.Init(p, a, &b)) return e;
  const CompactField& f = c.f;
  const int32_t index = CurveTableIndex(curve);
  if (index < 0 || q.IsInfinity()) {
    isAffine = true;
    EcAffinePoint a1, a2;
    if (int e = EcpMultiply(g, p, a, u1, curve.reductionId, a1)) return e;
    if (int e = EcpMultiply(q, p, a, u2, curve.reductionId, a2)) return e;
    return EcpAddAffine(a1, a2, p, a, curve.reductionId, affine);
  }
  static plat::OnceFlag once[kNamedCurveCount];
  static BaseOddMultiples bases[kNamedCurveCount];
  BaseOddMultiples& base = bases[index];
  plat::CallOnce(once[index], [&] {
    Jacobian unit, twice, current;
    f.ToMontgomery(g.x, unit.X);
    f.ToMontgomery(g.y, unit.Y);
    f.One(unit.Z);
    unit.infinity = false;
    JacobianDouble(c, unit, twice);
    current = unit;
    for (int32_t i = 0; i < kBaseOdd; ++i) {
      CompactElement z, zz;
      f.Invert(current.Z, z);
      f.Sqr(z, zz);
      f.Mul(current.X, zz, base.x[i]);
      f.Mul(zz, z, zz);
      f.Mul(current.Y, zz, base.y[i]);
      JacobianAdd(c, current, twice, current);
    }
    base.ready = true;
  });
  if (!base.ready) return kResultFixedOverflow;

  Jacobian points[kPointOdd], twice;
  f.ToMontgomery(q.x, points[0].X);
  f.ToMontgomery(q.y, points[0].Y);
  f.One(points[0].Z);
  points[0].infinity = false;
  JacobianDouble(c, points[0], twice);
  for (int32_t i = 1; i < kPointOdd; ++i) JacobianAdd(c, points[i - 1], twice, points[i]);

  int8_t d1[32 * kCompactWords + 2] = {}, d2[32 * kCompactWords + 2] = {};
  if (u1.count > kCompactWords || u2.count > kCompactWords) return kResultFixedOverflow;
  const int32_t n1 = WindowNAF(u1, kBaseNafWidth, d1, static_cast<int32_t>(sizeof d1));
  const int32_t n2 = WindowNAF(u2, kPointNafWidth, d2, static_cast<int32_t>(sizeof d2));
  r = Jacobian();
  CompactElement zero, negY;
  f.Zero(zero);
  for (int32_t i = (n1 > n2 ? n1 : n2) - 1; i >= 0; --i) {
    JacobianDouble(c, r, r);
    if (d2[i]) {
      const int32_t digit = d2[i] > 0 ? d2[i] : -d2[i];
      Jacobian term = points[digit / 2];
      if (d2[i] < 0) f.Sub(zero, term.Y, term.Y);
      JacobianAdd(c, r, term, r);
    }
    if (d1[i]) {
      const int32_t digit = d1[i] > 0 ? d1[i] : -d1[i];
      const CompactElement* y = &base.y[digit / 2];
      if (d1[i] < 0) {
        f.Sub(zero, *y, negY);
        y = &negY;
      }
      JacobianAddMixed(c, r, base.x[digit / 2], *y, false, r);
    }
  }
  return 0;
}

}  // namespace

int EcpMultiplyTwo(const ECCurve& curve, const FixedBigInteger& u1, const EcAffinePoint& q,
                   const FixedBigInteger& u2, EcAffinePoint& out) {
  CurveForm c;
  Fe p;
  Jacobian r;
  bool isAffine = false;
  if (int e = TwoMultiples(curve, u1, q, u2, c, p, r, out, isAffine)) return e;
  if (isAffine) return 0;
  if (r.infinity || c.f.IsZero(r.Z)) {
    EcpSetInfinity(p, out);
    return 0;
  }
  JacobianToAffine(c, r, p, out);
  return 0;
}

int EcpMultiplyTwoMatchesX(const ECCurve& curve, const FixedBigInteger& u1, const EcAffinePoint& q,
                           const FixedBigInteger& u2, const FixedBigInteger& r,
                           const FixedBigInteger& n, int32_t& match) {
  match = 0;
  CurveForm c;
  Fe p;
  Jacobian sum;
  EcAffinePoint affine;
  bool isAffine = false;
  if (int e = TwoMultiples(curve, u1, q, u2, c, p, sum, affine, isAffine)) return e;
  if (isAffine) {
    if (affine.IsInfinity()) return 0;
    Fe v, rr;
    affine.x.Normalize();
    if (int e = Fe::Mod(affine.x, n, v)) return e;
    v.Normalize();
    r.Copy(rr);
    rr.Normalize();
    match = Fe::Equals(v, rr) ? 1 : 0;
    return 0;
  }
  const CompactField& f = c.f;
  if (sum.infinity || f.IsZero(sum.Z)) return 0;
  // x mod n = r for an x below p exactly when x is r or r + n: X = x Z^2 for one of them.
  CompactElement zz, candidate;
  f.Sqr(sum.Z, zz);
  Fe x, rn;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      r.Copy(x);
    } else {
      r.Copy(rn);
      rn.count = p.count;
      if (FixedBigInteger::Add(rn, n, x)) return 0;
    }
    x.Normalize();
    if (!Fe::IsGreater(p, x)) return 0;
    x.count = p.count;
    f.ToMontgomery(x, candidate);
    f.Mul(candidate, zz, candidate);
    if (f.Equal(candidate, sum.X)) {
      match = 1;
      return 0;
    }
  }
  return 0;
}

int EcpDoubleAffine(const EcAffinePoint& point, const FixedBigInteger& p, const FixedBigInteger& a,
                    uint32_t reductionId, EcAffinePoint& out) {
  if (point.IsInfinity() || FieldIsZero(point.y, p)) {
    EcpSetInfinity(p, out);
    return 0;
  }
  FieldCalc f(p, reductionId);
  Fe num, den, lambda, x3, y3, t;
  f.Sqr(point.x, t);
  f.Add(t, t, num);
  f.Add(num, t, num);
  f.Add(num, a, num);
  f.Add(point.y, point.y, den);
  if (f.code()) return f.code();
  if (int e = FpDiv(num, den, p, lambda)) return e;
  f.Sqr(lambda, x3);
  f.Sub(x3, point.x, x3);
  f.Sub(x3, point.x, x3);
  f.Sub(point.x, x3, t);
  f.Mul(lambda, t, y3);
  f.Sub(y3, point.y, y3);
  FieldCopy(x3, p, out.x);
  FieldCopy(y3, p, out.y);
  return f.code();
}

int EcpAddAffine(const EcAffinePoint& p1, const EcAffinePoint& p2, const FixedBigInteger& p,
                 const FixedBigInteger& a, uint32_t reductionId, EcAffinePoint& out) {
  if (p1.IsInfinity() || p2.IsInfinity()) {
    const EcAffinePoint& other = p1.IsInfinity() ? p2 : p1;
    if (other.IsInfinity()) {
      EcpSetInfinity(p, out);
    } else if (&other != &out) {
      FieldCopy(other.x, p, out.x);
      FieldCopy(other.y, p, out.y);
    }
    return 0;
  }
  if (FieldCompare(p1.x, p2.x, p) == 0) {
    if (FieldCompare(p1.y, p2.y, p) == 0) return EcpDoubleAffine(p1, p, a, reductionId, out);
    EcpSetInfinity(p, out);
    return 0;
  }
  FieldCalc f(p, reductionId);
  Fe num, den, lambda, x3, y3, t;
  f.Sub(p2.y, p1.y, num);
  f.Sub(p2.x, p1.x, den);
  if (int e = FpDiv(num, den, p, lambda)) return e;
  f.Sqr(lambda, x3);
  f.Sub(x3, p1.x, x3);
  f.Sub(x3, p2.x, x3);
  f.Sub(p1.x, x3, t);
  f.Mul(lambda, t, y3);
  f.Sub(y3, p1.y, y3);
  FieldCopy(x3, p, out.x);
  FieldCopy(y3, p, out.y);
  return f.code();
}

namespace {

// x^3 + a x + b.
int CurveRightSide(const Fe& x, const Fe& a, const Fe& b, FieldCalc& f, Fe& out) {
  Fe t, ax;
  f.Sqr(x, t);
  f.Mul(t, x, t);
  f.Mul(a, x, ax);
  f.Add(t, ax, t);
  f.Add(t, b, out);
  return f.code();
}

}  // namespace

int EcpIsOnCurve(const FixedBigInteger& x, const FixedBigInteger& y, const FixedBigInteger& a,
                 const FixedBigInteger& b, const FixedBigInteger& p, uint32_t reductionId,
                 bool& onCurve) {
  onCurve = false;
  FieldCalc f(p, reductionId);
  Fe left, right;
  f.Sqr(y, left);
  if (int e = CurveRightSide(x, a, b, f, right)) return e;
  onCurve = FieldCompare(left, right, p) == 0;
  return 0;
}

int EcpRecoverY(uint32_t parityBit, const FixedBigInteger& x, const FixedBigInteger& a,
                const FixedBigInteger& b, const FixedBigInteger& p, uint32_t reductionId,
                int32_t& found, FixedBigInteger& y) {
  found = 0;
  FieldCalc f(p, reductionId);
  Fe alpha, beta;
  if (int e = CurveRightSide(x, a, b, f, alpha)) return e;
  int32_t rootFound = 0;
  if (int e = FpSqrt(alpha, p, reductionId, rootFound, beta)) return e;
  if (!rootFound) return 0;
  beta.count = p.count;
  if ((beta.words[0] & 1) != (parityBit & 1)) {
    Fe zero;
    FieldZero(p, zero);
    FpSub(zero, beta, p, beta);
  }
  FieldCopy(beta, p, y);
  found = 1;
  return 0;
}

}  // namespace tavrel

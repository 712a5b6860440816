// The group law of short Weierstrass curves: binary and constant-time scalar multiplication,
// Jacobian and affine formulas, the curve equation and the square root of a compressed point.
#include "pubkey/ec/ec_point.h"

#include "pubkey/ec/ec_secret_scalar.h"

#include <cstring>
#include <new>

#include "platform/once.h"
#include "pubkey/constant_time.h"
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
  CompactElement a, b3;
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
      CompactElement b;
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

// Complete addition for prime-order short Weierstrass curves with any a (Renes, Costello and
// Batina 2016, algorithm 1): one formula for every pair of inputs, the identity and equal
// points included, so nothing branches on the points.
void CompleteAdd(const CurveForm& c, const Projective& p1, const Projective& p2, Projective& out) {
  const CompactField& f = c.f;
  const CompactElement& a = c.a;
  const CompactElement& b3 = c.b3;
  CompactElement t0, t1, t2, t3, t4, t5, x3, y3, z3;
  f.Mul(p1.X, p2.X, t0);
  f.Mul(p1.Y, p2.Y, t1);
  f.Mul(p1.Z, p2.Z, t2);
  f.Add(p1.X, p1.Y, t3);
  f.Add(p2.X, p2.Y, t4);
  f.Mul(t3, t4, t3);
  f.Add(t0, t1, t4);
  f.Sub(t3, t4, t3);
  f.Add(p1.X, p1.Z, t4);
  f.Add(p2.X, p2.Z, t5);
  f.Mul(t4, t5, t4);
  f.Add(t0, t2, t5);
  f.Sub(t4, t5, t4);
  f.Add(p1.Y, p1.Z, t5);
  f.Add(p2.Y, p2.Z, x3);
  f.Mul(t5, x3, t5);
  f.Add(t1, t2, x3);
  f.Sub(t5, x3, t5);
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

constexpr int32_t kWindowBits = 4;
constexpr int32_t kTableSize = 1 << kWindowBits;

// Reads every entry and keeps the one at index by masks.
void SelectEntry(const Projective* table, uint32_t index, int32_t n, Projective& out) {
  std::memset(&out, 0, sizeof(out));
  for (uint32_t i = 0; i < kTableSize; ++i) {
    const uint32_t diff = i ^ index;
    const CompactLimb mask = ct::MaskFromBit<CompactLimb>(((diff | (0u - diff)) >> 31) ^ 1);
    for (int32_t w = 0; w < n; ++w) {
      out.X.w[w] |= table[i].X.w[w] & mask;
      out.Y.w[w] |= table[i].Y.w[w] & mask;
      out.Z.w[w] |= table[i].Z.w[w] & mask;
    }
  }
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

// The multiples d 16^w G (d = 0 .. 15) of one curve's base point, built once per process.
struct BaseTable {
  int32_t windows = 0;
  Projective* entries = nullptr;  // windows x 16
};

int32_t CurveTableIndex(const ECCurve& curve) {
  for (int32_t i = 0; i < kNamedCurveCount; ++i) {
    const ECCurve& entry = NamedCurveTableEntry(i);
    if (entry.namedId == curve.namedId && entry.p.Equals(curve.p) && entry.gx.Equals(curve.gx))
      return i;
  }
  return -1;
}

const BaseTable* BaseTableFor(int32_t index, const CurveForm& c, const EcAffinePoint& g,
                              int32_t windows) {
  static plat::OnceFlag once[kNamedCurveCount];
  static BaseTable tables[kNamedCurveCount];
  plat::CallOnce(once[index], [&] {
    BaseTable& table = tables[index];
    Projective* entries = new (std::nothrow) Projective[static_cast<size_t>(windows) * kTableSize];
    if (!entries) return;
    const CompactField& f = c.f;
    Projective unit;
    f.ToMontgomery(g.x, unit.X);
    f.ToMontgomery(g.y, unit.Y);
    f.One(unit.Z);
    for (int32_t w = 0; w < windows; ++w) {
      Projective* row = entries + static_cast<size_t>(w) * kTableSize;
      f.Zero(row[0].X);
      f.One(row[0].Y);
      f.Zero(row[0].Z);
      row[1] = unit;
      for (int32_t d = 2; d < kTableSize; ++d) CompleteAdd(c, row[d - 1], unit, row[d]);
      // The next window's unit: 16 times this one.
      CompleteAdd(c, row[kTableSize - 1], unit, unit);
    }
    table.windows = windows;
    table.entries = entries;
  });
  const BaseTable& table = tables[index];
  return table.entries && table.windows == windows ? &table : nullptr;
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

  Projective table[kTableSize];
  f.Zero(table[0].X);
  f.One(table[0].Y);
  f.Zero(table[0].Z);
  f.ToMontgomery(point.x, table[1].X);
  f.ToMontgomery(point.y, table[1].Y);
  f.One(table[1].Z);
  for (int32_t i = 2; i < kTableSize; ++i) CompleteAdd(c, table[i - 1], table[1], table[i]);

  Projective acc, entry;
  acc = table[0];
  const int32_t windows = (32 * k.count + kWindowBits - 1) / kWindowBits;
  for (int32_t w = windows - 1; w >= 0; --w) {
    for (int32_t d = 0; d < kWindowBits; ++d) CompleteAdd(c, acc, acc, acc);
    const int32_t bit = w * kWindowBits;
    const uint32_t digit = (k.words[bit / 32] >> (bit % 32)) & (kTableSize - 1);
    SelectEntry(table, digit, n, entry);
    CompleteAdd(c, acc, entry, acc);
  }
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
  const int32_t windows = (32 * k.count + kWindowBits - 1) / kWindowBits;
  const BaseTable* table = BaseTableFor(index, c, g, windows);
  if (!table) return EcpMultiplySecret(g, p, a, b, k, curve.reductionId, out);
  // A comb over the precomputed rows: one complete addition per window, no doubling.
  Projective acc, entry;
  acc = table->entries[0];
  for (int32_t w = 0; w < windows; ++w) {
    const int32_t bit = w * kWindowBits;
    const uint32_t digit = (k.words[bit / 32] >> (bit % 32)) & (kTableSize - 1);
    SelectEntry(table->entries + static_cast<size_t>(w) * kTableSize, digit, c.f.Limbs(), entry);
    CompleteAdd(c, acc, entry, acc);
  }
  std::memset(&entry, 0, sizeof(entry));
  ProjectiveToAffine(c, acc, p, out);
  std::memset(&acc, 0, sizeof(acc));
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

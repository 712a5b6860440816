/*
 * Does point arithmetic on Ed448 and on a twisted curve with parameter d - 1, which ToTwisted maps
 * into. Extended points store T and U with T U = X Y / Z, so a formula can leave its last two
 * factors unmultiplied. The base point and both of its tables are built on first use under once
 * flags and only read afterwards. ScalarMultBaseWindow stays on Ed448 and reads whole table rows
 * under masks; ScalarMultBaseComb and ScalarMultVar work on the twisted curve and index their
 * tables directly by scalar bits. The window method returns 0 on success, but the comb method
 * returns 1.
 */
#include "pubkey/edwards/point448.h"

#include "platform/once.h"
#include "pubkey/edwards/edwards_codes.h"

namespace tavrel {
namespace {

using F = Field448;

// Both are stored as magnitudes because MulWord takes an unsigned word. The minus sign enters
// through a Negate or by exchanging an Add and a Sub, as in AddEd448.
constexpr uint64_t kEdwardsD = 39081;   // d = -39081 on Ed448
constexpr uint64_t kTwistedD2 = 78164;  // 2 d' = -78164 on the twisted curve

// The affine coordinates of the Ed448 base point (RFC 8032 section 5.2), little-endian.
const uint8_t kBaseX[56] = {0x5e, 0xc0, 0x0c, 0xc7, 0x2b, 0xa8, 0x26, 0x26, 0x8e, 0x93, 0x00, 0x8b,
                            0xe1, 0x80, 0x3b, 0x43, 0x11, 0x65, 0xb6, 0x2a, 0xf7, 0x1a, 0xae, 0x12,
                            0x64, 0xa4, 0xd3, 0xa3, 0x24, 0xe3, 0x6d, 0xea, 0x67, 0x17, 0x0f, 0x47,
                            0x70, 0x65, 0x14, 0x9e, 0xda, 0x36, 0xbf, 0x22, 0xa6, 0x15, 0x1d, 0x22,
                            0xed, 0x0d, 0xed, 0x6b, 0xc6, 0x70, 0x19, 0x4f};
const uint8_t kBaseY[56] = {0x14, 0xfa, 0x30, 0xf2, 0x5b, 0x79, 0x08, 0x98, 0xad, 0xc8, 0xd7, 0x4e,
                            0x2c, 0x13, 0xbd, 0xfd, 0xc4, 0x39, 0x7c, 0xe6, 0x1c, 0xff, 0xd3, 0x3a,
                            0xd7, 0xc2, 0xa0, 0x05, 0x1e, 0x9c, 0x78, 0x87, 0x40, 0x98, 0xa3, 0x6c,
                            0x73, 0x73, 0xea, 0x4b, 0x62, 0xc7, 0xc9, 0x56, 0x37, 0x20, 0x76, 0x88,
                            0x24, 0xbc, 0xb6, 0x6e, 0x71, 0x46, 0x3f, 0x69};

// The base point on Ed448 and its image on the twisted curve.
struct BasePoints {
  Point448Extended ed448;
  Point448Extended twisted;
};
BasePoints g_base;
plat::OnceFlag g_baseOnce;

const BasePoints& Base() {
  plat::CallOnce(g_baseOnce, [] {
    F x, y;
    F::Decode(x, kBaseX, 56);
    F::Decode(y, kBaseY, 56);
    Point448::FromAffine(g_base.ed448, x, y);
    Point448::ToTwisted(g_base.twisted, g_base.ed448);
  });
  return g_base;
}

// The fixed-base window table: entry 8 j + k is (k + 1) 256^j B for j = 0..55, k = 0..7 (143,360
// bytes), and 2^448 B for the carry out of the top digit. Static storage rather than the heap:
// a heap failure at first use would otherwise leave Ed448 signing unusable for the whole
// process, since the table is built only once.
constexpr int kWindowRows = 56;
Point448Extended WindowTable448[kWindowRows * 8];
Point448Extended WindowTop448;
plat::OnceFlag g_windowOnce;

// At the start of row j unit is 256^j B. Each row adds unit seven times, then eight doublings move
// on to the next row, so after 56 rows unit is 2^448 B. The first addition of a row adds a point
// to itself, which the complete formula in AddEd448 allows.
const Point448Extended* BuiltWindowTable() {
  plat::CallOnce(g_windowOnce, [] {
    Point448Extended unit = Base().ed448;
    for (int j = 0; j < kWindowRows; ++j) {
      Point448Extended* row = WindowTable448 + 8 * j;
      row[0] = unit;
      for (int k = 1; k < 8; ++k) Point448::AddEd448(row[k], row[k - 1], unit);
      for (int d = 0; d < 8; ++d) Point448::DoubleEd448(unit, unit);
    }
    WindowTop448 = unit;  // 256^56 B
  });
  return WindowTable448;
}

// Entry 8j + u: [sum over m < 3 of (2 u_m - 1) 2^(14 (4j + m)) + 2^(14 (4j + 3))] T(B).
Point448Addend CombTable448[64];
plat::OnceFlag g_combOnce;

// teeth[t] holds 2^(14 t) T(B). Each entry starts from the fourth tooth of its group and adds or
// subtracts the other three by the bits of u: u = 5 gives tooth 3 + tooth 2 - tooth 1 + tooth 0.
const Point448Addend* BuiltCombTable() {
  plat::CallOnce(g_combOnce, [] {
    Point448ProjAddend teeth[32];
    Point448Extended p = Base().twisted;
    for (int t = 0; t < 32; ++t) {
      Point448::ToProjAddend(teeth[t], p);
      for (int k = 0; k < 14; ++k) Point448::DoubleTwisted(p, p);
    }
    Point448Extended sums[64];
    F zs[64], inverses[64];
    for (int j = 0; j < 8; ++j) {
      for (int u = 0; u < 8; ++u) {
        Point448Extended& s = sums[8 * j + u];
        Point448::FromProjAddend(s, teeth[4 * j + 3]);
        for (int m = 0; m < 3; ++m) {
          if ((u >> m) & 1) {
            Point448::AddProjAddend(s, teeth[4 * j + m]);
          } else {
            Point448::SubProjAddend(s, teeth[4 * j + m]);
          }
        }
        zs[8 * j + u] = s.Z;
      }
    }
    // One shared inversion makes all 64 entries affine. A single Z of zero would turn every
    // inverse into zero, and the two arrays must stay separate because BatchInvert does not allow
    // overlap.
    F::BatchInvert(inverses, zs, 64);
    for (int e = 0; e < 64; ++e) {
      F x, y, xy;
      F::Mul(x, sums[e].X, inverses[e]);
      F::Mul(y, sums[e].Y, inverses[e]);
      F::Sub(CombTable448[e].yMinusX, y, x);
      F::Add(CombTable448[e].yPlusX, y, x);
      F::Mul(xy, x, y);
      F::MulWord(xy, xy, kTwistedD2);
      F::Negate(CombTable448[e].td, xy);
    }
  });
  return CombTable448;
}

// The shared tail of the twisted additions: A = (Y1 - X1) m, B = (Y1 + X1) n, C the T term,
// D the Z term.
void FinishTwistedAdd(Point448Extended& p, const F& a, const F& b, const F& c, const F& d) {
  F e, f, g, h;
  F::Sub(e, b, a);
  F::Sub(f, d, c);
  F::Add(g, d, c);
  F::Add(h, b, a);
  F::Mul(p.X, e, f);
  F::Mul(p.Y, g, h);
  F::Mul(p.Z, f, g);
  // X Y / Z = (e f)(g h) / (f g) = e h, so storing e and h spares a multiplication until an
  // addition needs the product.
  p.T = e;
  p.U = h;
}

// z2 points to the addend's doubled Z, or is null for an affine addend, where the Z term is 2 Z1.
// The products go to locals first, so p can be both input and result.
void TwistedAdd(Point448Extended& p, const F& minus, const F& plus, const F& td, const F* z2) {
  F a, b, c, d, t;
  F::Sub(t, p.Y, p.X);
  F::Mul(a, t, minus);
  F::Add(t, p.Y, p.X);
  F::Mul(b, t, plus);
  F::Mul(t, p.T, p.U);
  F::Mul(c, t, td);
  if (z2) {
    F::Mul(d, p.Z, *z2);
  } else {
    F::Add(d, p.Z, p.Z);
  }
  FinishTwistedAdd(p, a, b, c, d);
}

// The negative of (x, y) is (-x, y), so y - x and y + x trade places and the T term changes sign.
void TwistedSub(Point448Extended& p, const F& minus, const F& plus, const F& td, const F* z2) {
  F neg;
  F::Negate(neg, td);
  TwistedAdd(p, plus, minus, neg, z2);
}

uint32_t ScalarBit(const uint32_t* words, int i) {
  return (words[i / 32] >> (i % 32)) & 1;
}

}  // namespace

void Point448::SetIdentity(Point448Extended& p) {
  F::Zero(p.X);
  F::One(p.Y);
  F::One(p.Z);
  F::Zero(p.T);
  F::Zero(p.U);
}

void Point448::ClearAddend(Point448Addend& a) {
  F::Zero(a.yMinusX);
  F::Zero(a.yPlusX);
  F::Zero(a.td);
}

// Does not check that (x, y) lies on a curve; Decode has already established that when it calls
// this.
void Point448::FromAffine(Point448Extended& p, const Field448& x, const Field448& y) {
  p.X = x;
  p.Y = y;
  F::One(p.Z);
  p.T = x;
  p.U = y;
}

int Point448::Encode(uint8_t* bytes, int32_t length, const Point448Extended& p) {
  if (length < 57) return kEdwardsBadLength;
  F zInv, x, y;
  F::Invert(zInv, p.Z);
  F::Mul(x, p.X, zInv);
  F::Mul(y, p.Y, zInv);
  int result = F::Encode(bytes, 56, y);
  if (result) return result;
  bytes[56] = static_cast<uint8_t>(F::LowBit(x) << 7);
  return 0;
}

// Rebuilds x from x^2 = (y^2 - 1) / (d y^2 - 1). p is written only at the end, so a rejected
// encoding leaves it unchanged.
int Point448::Decode(Point448Extended& p, const uint8_t* bytes, int32_t length) {
  if (length < 57) return 0;
  if (bytes[56] & 0x7F) return 0;
  F y, yy, num, den, xx, x, check;
  if (!F::Decode(y, bytes, 56)) return 0;
  F::Square(yy, y);
  num = yy;
  F::SubSmall(num, 1);  // y^2 - 1
  F::MulWord(den, yy, kEdwardsD);
  F::AddSmall(den, 1);
  F::Negate(den, den);  // d y^2 - 1
  F::Invert(den, den);
  F::Mul(xx, num, den);
  // Since p = 3 (mod 4), xx^((p-3)/4) times xx is a square root of xx if there is one. For a
  // non-square the result squares to -xx, which the check below detects.
  F::PowP34(x, xx);
  F::Mul(x, x, xx);
  F::Square(check, x);
  F::Sub(check, check, xx);
  if (!F::IsZero(check)) return 0;
  const uint32_t sign = bytes[56] >> 7;
  if (sign && F::IsZero(x)) return 0;  // x = 0 has no negative encoding
  // p is odd, so negating a nonzero x flips its low bit. The mask is all ones exactly when that
  // bit differs from the sign bit.
  F::CondNegate(x, 0u - (F::LowBit(x) ^ sign));
  FromAffine(p, x, y);
  return 1;
}

// d is not a square in this field, which makes the formula complete: it also holds for the
// identity, equal points and opposite points. r may alias p or q because it is written only after
// the last read of both.
void Point448::AddEd448(Point448Extended& r, const Point448Extended& p, const Point448Extended& q) {
  F a, b, c, d, e, f, g, h, t1, t2;
  F::Mul(a, p.X, q.X);
  F::Mul(b, p.Y, q.Y);
  F::Mul(t1, p.T, p.U);
  F::Mul(t2, q.T, q.U);
  F::Mul(c, t1, t2);
  F::MulWord(c, c, kEdwardsD);  // -d T1 T2
  F::Mul(d, p.Z, q.Z);
  F::Add(t1, p.X, p.Y);
  F::Add(t2, q.X, q.Y);
  F::Mul(e, t1, t2);
  F::Sub(e, e, a);
  F::Sub(e, e, b);
  F::Add(f, d, c);  // D - d T1 T2
  F::Sub(g, d, c);  // D + d T1 T2
  F::Sub(h, b, a);
  F::Mul(r.X, e, f);
  F::Mul(r.Y, g, h);
  F::Mul(r.Z, f, g);
  r.T = e;
  r.U = h;
}

// T and U are not read, as the curve equation replaces the term with d by X^2 + Y^2. r may be p
// itself.
void Point448::DoubleEd448(Point448Extended& r, const Point448Extended& p) {
  F a, b, c, e, f, g, h;
  F::Square(a, p.X);
  F::Square(b, p.Y);
  F::Square(c, p.Z);
  F::Add(c, c, c);
  F::Add(e, p.X, p.Y);
  F::Square(e, e);
  F::Sub(e, e, a);
  F::Sub(e, e, b);
  F::Add(g, a, b);
  F::Sub(f, g, c);
  F::Sub(h, a, b);
  F::Mul(r.X, e, f);
  F::Mul(r.Y, g, h);
  F::Mul(r.Z, f, g);
  r.T = e;
  r.U = h;
}

// Computes x' = x / sqrt(1 - x^2) and y' = y / sqrt(1 - x^2). If 1 - x^2 is not a square, the
// power gives a root for the negated value instead and the image generally misses the curve, which
// IsOnTwisted can tell.
void Point448::ToTwisted(Point448Extended& r, const Point448Extended& p) {
  F zMinusY, zMinusX, a, w, t, i;
  F::Sub(zMinusY, p.Z, p.Y);
  F::Sub(zMinusX, p.Z, p.X);
  F::Mul(a, zMinusY, zMinusX);
  F::Mul(a, a, p.Y);
  F::Square(w, p.Z);
  F::Square(t, p.X);
  F::Sub(t, w, t);  // Z^2 - X^2
  F::Square(w, a);
  F::Mul(w, w, t);
  F::PowP34(i, w);  // 1 / sqrt(a^2 (Z^2 - X^2)), up to sign
  // The factor a cancels except for the sign: i is itself a square, so whether a is one decides
  // which of the two roots t becomes.
  F::Mul(t, a, i);
  F::Mul(r.X, p.X, t);
  F::Mul(r.Y, p.Y, t);
  // The identity (Z = Y) maps to (0, 1): a is zero there and so is y'.
  F::AddSmall(r.Y, F::IsZero(zMinusY) & 1);
  F::One(r.Z);
  r.T = r.X;
  r.U = r.Y;
}

int Point448::IsOnTwisted(const Point448Extended& p) {
  // -X^2 Z^2 + Y^2 Z^2 = Z^4 - 39082 X^2 Y^2
  F xx, yy, zz, l, r, t;
  F::Square(xx, p.X);
  F::Square(yy, p.Y);
  F::Square(zz, p.Z);
  F::Sub(l, yy, xx);
  F::Mul(l, l, zz);
  F::Square(r, zz);
  F::Mul(t, xx, yy);
  F::MulWord(t, t, 39082);
  F::Sub(r, r, t);
  F::Sub(l, l, r);
  // Z = 0 needs its own test, because the equation would then hold for any record with X or Y
  // zero. T and U are not checked.
  return static_cast<int>(F::IsZero(l) & ~F::IsZero(p.Z) & 1);
}

void Point448::DoubleTwisted(Point448Extended& r, const Point448Extended& p) {
  F a, b, c, e, f, g, h;
  F::Square(a, p.X);
  F::Square(b, p.Y);
  F::Square(c, p.Z);
  F::Add(c, c, c);
  F::Add(e, p.X, p.Y);
  F::Square(e, e);
  F::Sub(e, e, a);
  F::Sub(e, e, b);
  F::Sub(g, b, a);  // -A + B
  F::Sub(f, g, c);
  F::Add(h, a, b);
  // Y = g h and Z = f g, so y = h / f. Both f and h carry the opposite sign of the usual form, and
  // the signs cancel.
  F::Negate(h, h);  // -A - B
  F::Mul(r.X, e, f);
  F::Mul(r.Y, g, h);
  F::Mul(r.Z, f, g);
  r.T = e;
  r.U = h;
}

void Point448::AddAddend(Point448Extended& p, const Point448Addend& a) {
  TwistedAdd(p, a.yMinusX, a.yPlusX, a.td, nullptr);
}

void Point448::SubAddend(Point448Extended& p, const Point448Addend& a) {
  TwistedSub(p, a.yMinusX, a.yPlusX, a.td, nullptr);
}

void Point448::AddProjAddend(Point448Extended& p, const Point448ProjAddend& a) {
  TwistedAdd(p, a.YMinusX, a.YPlusX, a.TD, &a.Z2);
}

void Point448::SubProjAddend(Point448Extended& p, const Point448ProjAddend& a) {
  TwistedSub(p, a.YMinusX, a.YPlusX, a.TD, &a.Z2);
}

void Point448::ToProjAddend(Point448ProjAddend& a, const Point448Extended& p) {
  F t;
  F::Sub(a.YMinusX, p.Y, p.X);
  F::Add(a.YPlusX, p.Y, p.X);
  F::Mul(t, p.T, p.U);
  F::MulWord(t, t, kTwistedD2);
  F::Negate(a.TD, t);
  F::Add(a.Z2, p.Z, p.Z);
}

void Point448::FromProjAddend(Point448Extended& p, const Point448ProjAddend& a) {
  // (Y+X) - (Y-X) = 2X, (Y+X) + (Y-X) = 2Y over 2Z; scaled by 2Z for the T U split.
  F x, y;
  F::Sub(x, a.YPlusX, a.YMinusX);
  F::Add(y, a.YPlusX, a.YMinusX);
  // With x = 2X, y = 2Y and Z2 = 2Z, the record is (4XZ, 4YZ, 4Z^2). Then X Y / Z = 4XY, which
  // equals x y, so T and U need no multiplication.
  F::Mul(p.X, x, a.Z2);
  F::Mul(p.Y, y, a.Z2);
  F::Square(p.Z, a.Z2);
  p.T = x;
  p.U = y;
}

void Point448::FromAddend(Point448Extended& p, const Point448Addend& a) {
  F x, y;
  F::Sub(x, a.yPlusX, a.yMinusX);  // 2x
  F::Add(y, a.yPlusX, a.yMinusX);  // 2y
  // Scaled so that Z = 4: (4x)(4y) / 4 = 4xy, which is T U for T = 2x and U = 2y.
  F::Add(p.X, x, x);
  F::Add(p.Y, y, y);
  F::Zero(p.Z);
  p.Z.limb[0] = 4;
  p.T = x;
  p.U = y;
}

void Point448::CondNegateProjAddend(Point448ProjAddend& a, uint32_t mask) {
  F::CondSwap(a.YMinusX, a.YPlusX, mask & 1);
  F::CondNegate(a.TD, mask);
}

int Point448::EqualTwisted(const Point448Extended& p, const Point448Extended& q) {
  // A degenerate record (Z = 0, as doubling an off-curve image gives) equals nothing.
  if (F::IsZero(p.Z) | F::IsZero(q.Z)) return 0;
  F l, r;
  // Cross-multiplying by the other point's Z compares X/Z and then Y/Z without an inversion.
  F::Mul(l, p.X, q.Z);
  F::Mul(r, q.X, p.Z);
  F::Sub(l, l, r);
  const uint32_t xEqual = F::IsZero(l);
  F::Mul(l, p.Y, q.Z);
  F::Mul(r, q.Y, p.Z);
  F::Sub(l, l, r);
  return static_cast<int>(xEqual & F::IsZero(l) & 1);
}

namespace {

// digit 256^row B (digit in -8..8) from a row of the window table, every entry read.
void SelectWindowEntry(Point448Extended& entry, const Point448Extended* row, int32_t digit) {
  const uint32_t negative = 0u - (static_cast<uint32_t>(digit) >> 31);
  // Two's complement negation under the mask: for -3, the flipped bits give 2, and subtracting all
  // ones adds 1 to make 3.
  const uint32_t magnitude = (static_cast<uint32_t>(digit) ^ negative) - negative;
  Point448::SetIdentity(entry);
  for (uint32_t k = 0; k < 8; ++k) {
    const uint32_t diff = magnitude ^ (k + 1);
    // For a nonzero diff, either it or its negative has the top bit set, so equal is 1 only at
    // diff = 0. Digit 0 matches no entry and leaves the identity.
    const uint32_t equal = ((diff | (0u - diff)) >> 31) ^ 1;
    F::CondMove(entry.X, row[k].X, 0u - equal);
    F::CondMove(entry.Y, row[k].Y, 0u - equal);
    F::CondMove(entry.Z, row[k].Z, 0u - equal);
    F::CondMove(entry.T, row[k].T, 0u - equal);
    F::CondMove(entry.U, row[k].U, 0u - equal);
  }
  // -(x, y) = (-x, y): X and T change sign.
  F::CondNegate(entry.X, negative);
  F::CondNegate(entry.T, negative);
}

}  // namespace

int Point448::ScalarMultBaseWindow(Point448Extended& p, const uint32_t* words, int count) {
  if (count != 14) return kEdwardsBadLength;
  const Point448Extended* table = BuiltWindowTable();
  // Signed radix-16 digits in -8..7, the last carry a digit of its own (0 or 1, times 2^448).
  int32_t digits[112];
  for (int i = 0; i < 112; ++i)
    digits[i] = static_cast<int32_t>((words[i / 8] >> (4 * (i % 8))) & 15);
  int32_t carry = 0;
  // A digit of 15 becomes -1 with carry 1, and 7 stays 7 unless a carry makes it 8, which becomes
  // -8 with carry 1.
  for (int i = 0; i < 112; ++i) {
    digits[i] += carry;
    carry = (digits[i] + 8) >> 4;
    digits[i] -= carry * 16;
  }
  // The odd digits first, times 16 by four doublings, then the even ones: every row serves two
  // digits, and each addition is complete.
  Point448Extended acc, entry;
  SetIdentity(acc);
  for (int j = 0; j < kWindowRows; ++j) {
    SelectWindowEntry(entry, table + 8 * j, digits[2 * j + 1]);
    AddEd448(acc, acc, entry);
  }
  for (int d = 0; d < 4; ++d) DoubleEd448(acc, acc);
  for (int j = 0; j < kWindowRows; ++j) {
    SelectWindowEntry(entry, table + 8 * j, digits[2 * j]);
    AddEd448(acc, acc, entry);
  }
  SetIdentity(entry);
  // The carry weighs 2^448. The mask picks WindowTop448 or leaves the identity, so the final
  // addition is done either way.
  const uint32_t top = 0u - static_cast<uint32_t>(carry);
  F::CondMove(entry.X, WindowTop448.X, top);
  F::CondMove(entry.Y, WindowTop448.Y, top);
  F::CondMove(entry.Z, WindowTop448.Z, top);
  F::CondMove(entry.T, WindowTop448.T, top);
  F::CondMove(entry.U, WindowTop448.U, top);
  AddEd448(p, acc, entry);
  // Clearing through volatile pointers keeps the compiler from dropping stores to locals that are
  // not read again.
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&entry);
  for (size_t i = 0; i < sizeof entry; ++i) wipe[i] = 0;
  wipe = reinterpret_cast<volatile uint8_t*>(digits);
  for (size_t i = 0; i < sizeof digits; ++i) wipe[i] = 0;
  return 0;
}

// Returns 0 with p untouched if CombRecode refuses the scalar. Otherwise the 448 recoded bits are
// read as signs, a 1 for plus and a 0 for minus, in 14 columns with one doubling between columns.
int Point448::ScalarMultBaseComb(Point448Extended& p, const uint32_t* words, int bits) {
  uint32_t s[14];
  if (!Scalar448::CombRecode(s, words, bits)) return 0;
  const Point448Addend* table = BuiltCombTable();
  bool first = true;
  for (int i = 13; i >= 0; --i) {
    if (!first) DoubleTwisted(p, p);
    for (int j = 0; j < 8; ++j) {
      uint32_t v = 0;
      // Gathers the bits of column i for the four teeth of group j. The highest position is 13 +
      // 14 * 31 = 447, the last bit of s.
      for (int m = 0; m < 4; ++m) v |= ScalarBit(s, i + 14 * (4 * j + m)) << m;
      const bool positive = v & 8;
      // The table stores only sums with a positive fourth tooth. Others are the negative of the
      // complementary entry: v = 5 means + - + - from tooth 0 up, so entry 2, which is - + - +, is
      // subtracted.
      const Point448Addend& entry = table[8 * j + (positive ? (v & 7) : ((v ^ 7) & 7))];
      // The first entry becomes the accumulator itself, negated by hand if needed, so no addition
      // to the identity is spent.
      if (first) {
        Point448Addend start = entry;
        if (!positive) {
          start.yMinusX = entry.yPlusX;
          start.yPlusX = entry.yMinusX;
          F::Negate(start.td, entry.td);
        }
        FromAddend(p, start);
        first = false;
      } else if (positive) {
        AddAddend(p, entry);
      } else {
        SubAddend(p, entry);
      }
    }
  }
  return 1;
}

void Point448::ScalarMultVar(Point448Extended& p, const uint32_t k[14]) {
  uint32_t s[14];
  Scalar448::HalveAdjusted(s, k, 14, GetScalarAdjustments448().window);
  auto window = [&s](int pos) {
    uint32_t w = 0;
    for (int b = 0; b < 5 && pos + b < 448; ++b) w |= ScalarBit(s, pos + b) << b;
    return w;
  };
  Point448ProjAddend table[16];  // P, 3P, ..., 31P
  Point448Extended twice, cur = p;
  DoubleTwisted(twice, p);
  Point448ProjAddend twiceAddend;
  ToProjAddend(twiceAddend, twice);
  ToProjAddend(table[0], cur);
  // cur grows by 2P each time, so table[i] = (2i + 1)P. p is read here and must not be overwritten
  // before the table is complete.
  for (int i = 1; i < 16; ++i) {
    AddProjAddend(cur, twiceAddend);
    ToProjAddend(table[i], cur);
  }
  // Only bits 445 to 447 remain for the top window, so w is at most 7 and its digit 2w - 31 is
  // negative. That is why the entry is negated without a test.
  uint32_t w = window(445);
  Point448ProjAddend start = table[15 - w];
  CondNegateProjAddend(start, ~0u);
  FromProjAddend(p, start);
  for (int pos = 440; pos >= 0; pos -= 5) {
    for (int d = 0; d < 5; ++d) DoubleTwisted(p, p);
    w = window(pos);
    // A window w stands for the odd digit 2w - 31: w = 20 adds table[4] = 9P, and w = 3 subtracts
    // table[12] = 25P. No digit is zero, so each window costs one addition.
    if (w & 16) {
      AddProjAddend(p, table[w & 15]);
    } else {
      SubProjAddend(p, table[15 - (w & 15)]);
    }
  }
}

}  // namespace tavrel

/*
 * Adds, doubles, encodes and multiplies points of edwards25519 by passing them between forms: an
 * addition or doubling yields a completed point, which ToProjective or ToExtended multiplies out
 * for the next step. Doublings read only X, Y and Z, while additions also need the extended T, so
 * the cheaper projective form is used where a doubling follows. ScalarMultBase adds masked picks
 * from BaseTable25519, and DoubleScalarMultVartime runs two digit strings through one chain of
 * doublings.
 */
#include "pubkey/edwards/point25519.h"

#include "pubkey/edwards/edwards_codes.h"

namespace tavrel {
namespace {

using F = Field25519;

// 1 when a equals b, without a branch.
inline uint32_t EqualMask(uint32_t a, uint32_t b) {
  // Equal inputs give 0 - 1, whose top bit is set. For small unequal inputs it stays clear: 3 and
  // 5 give 6 - 1 = 5, hence 0.
  return ((a ^ b) - 1) >> 31;
}

}  // namespace

void Point25519::SetIdentity(Point25519Projective& p) {
  F::Zero(p.X);
  F::One(p.Y);
  F::One(p.Z);
}

void Point25519::SetIdentity(Point25519Extended& p) {
  F::Zero(p.X);
  F::One(p.Y);
  F::One(p.Z);
  F::Zero(p.T);
}

void Point25519::SetIdentity(Point25519Precomputed& p) {
  F::One(p.yPlusX);
  F::One(p.yMinusX);
  F::Zero(p.xy2d);
}

void Point25519::ToProjective(Point25519Projective& r, const Point25519Completed& p) {
  F::Mul(r.X, p.X, p.T);
  F::Mul(r.Y, p.Y, p.Z);
  F::Mul(r.Z, p.Z, p.T);
}

void Point25519::ToProjective(Point25519Projective& r, const Point25519Extended& p) {
  r.X = p.X;
  r.Y = p.Y;
  r.Z = p.Z;
}

void Point25519::ToExtended(Point25519Extended& r, const Point25519Completed& p) {
  F::Mul(r.X, p.X, p.T);
  F::Mul(r.Y, p.Y, p.Z);
  F::Mul(r.Z, p.Z, p.T);
  // x y = X Y / (Z T), and the new Z is Z T, so the extended T is just X Y.
  F::Mul(r.T, p.X, p.Y);
}

void Point25519::ToCached(Point25519Cached& r, const Point25519Extended& p) {
  F::Add(r.YPlusX, p.Y, p.X);
  F::Sub(r.YMinusX, p.Y, p.X);
  r.Z = p.Z;
  F::Mul(r.T2d, p.T, kCurve25519D2);
}

// The curve equation lets y^2 - x^2 stand for 1 + d x^2 y^2, so neither d nor T is needed.
void Point25519::DoubleProjective(Point25519Completed& r, const Point25519Projective& p) {
  F t0;
  F::Square(r.X, p.X);        // XX
  F::Square(r.Z, p.Y);        // YY
  F::SquareDouble(r.T, p.Z);  // 2 ZZ
  F::Add(r.Y, p.X, p.Y);
  F::Square(t0, r.Y);     // (X + Y)^2
  F::Add(r.Y, r.Z, r.X);  // YY + XX
  // Y must be formed before this line, which overwrites YY; X still holds XX until the next one.
  F::Sub(r.Z, r.Z, r.X);  // YY - XX
  F::Sub(r.X, t0, r.Y);   // 2XY
  F::Sub(r.T, r.T, r.Z);
}

void Point25519::DoubleExtended(Point25519Completed& r, const Point25519Extended& p) {
  Point25519Projective q;
  ToProjective(q, p);
  DoubleProjective(r, q);
}

namespace {

// The shared body of the four additions: (Y1 + X1) times one addend half, (Y1 - X1) times the
// other, and the T and Z terms; `negate` exchanges the halves and the sign of the T term.
inline void AddTerms(Point25519Completed& r, const Point25519Extended& p, const F& plus,
                     const F& minus, const F& t2d, const F& z2, bool negate) {
  F t0;
  F::Add(r.X, p.Y, p.X);
  F::Sub(r.Y, p.Y, p.X);
  F::Mul(r.Z, r.X, negate ? minus : plus);
  F::Mul(r.Y, r.Y, negate ? plus : minus);
  F::Mul(r.T, t2d, p.T);
  F::Add(t0, z2, z2);
  // Without negate, the difference is 2(X1 Y2 + Y1 X2) and the sum 2(Y1 Y2 + X1 X2). Z keeps the
  // first product until both are formed.
  F::Sub(r.X, r.Z, r.Y);
  F::Add(r.Y, r.Z, r.Y);
  if (negate) {
    F::Sub(r.Z, t0, r.T);
    F::Add(r.T, t0, r.T);
  } else {
    F::Add(r.Z, t0, r.T);
    F::Sub(r.T, t0, r.T);
  }
}

}  // namespace

void Point25519::AddCached(Point25519Completed& r, const Point25519Extended& p,
                           const Point25519Cached& q) {
  F zz;
  F::Mul(zz, p.Z, q.Z);
  AddTerms(r, p, q.YPlusX, q.YMinusX, q.T2d, zz, false);
}

void Point25519::SubCached(Point25519Completed& r, const Point25519Extended& p,
                           const Point25519Cached& q) {
  F zz;
  F::Mul(zz, p.Z, q.Z);
  AddTerms(r, p, q.YPlusX, q.YMinusX, q.T2d, zz, true);
}

// An affine addend has Z2 = 1, so p.Z stands in for the product Z1 Z2 that AddCached has to
// compute.
void Point25519::AddPrecomputed(Point25519Completed& r, const Point25519Extended& p,
                                const Point25519Precomputed& q) {
  AddTerms(r, p, q.yPlusX, q.yMinusX, q.xy2d, p.Z, false);
}

void Point25519::SubPrecomputed(Point25519Completed& r, const Point25519Extended& p,
                                const Point25519Precomputed& q) {
  AddTerms(r, p, q.yPlusX, q.yMinusX, q.xy2d, p.Z, true);
}

int Point25519::EncodeProjective(uint8_t* bytes, int32_t length, const Point25519Projective& p) {
  if (length != 32) return kEdwardsBadLength;
  F recip, x, y;
  F::Invert(recip, p.Z);
  F::Mul(x, p.X, recip);
  F::Mul(y, p.Y, recip);
  F::ToBytes32(bytes, y);
  bytes[31] ^= static_cast<uint8_t>(F::IsNegative(x) << 7);
  return 0;
}

int Point25519::EncodeExtended(uint8_t* bytes, int32_t length, const Point25519Extended& p) {
  if (length < 32) return kEdwardsBadLength;
  Point25519Projective q;
  ToProjective(q, p);
  return EncodeProjective(bytes, 32, q);
}

// Solves the curve equation for x^2 = u/v and finds the root without an inversion. p is filled
// along the way, so its contents mean nothing after a return of 0.
int Point25519::DecodeNegated(Point25519Extended& p, const uint8_t* bytes, int32_t length) {
  if (length != 32) return 0;
  F u, v, v3, vxx, check;
  F::FromBytes(p.Y, bytes, 32);
  // Only the canonical encoding of y is a point encoding.
  uint8_t canonical[32];
  F::ToBytes32(canonical, p.Y);
  // Bit 255 belongs to x and is masked off. An encoded y of p + 1 would come back as 1 and differ
  // from the input.
  uint8_t diff = canonical[31] ^ (bytes[31] & 0x7F);
  for (int i = 0; i < 31; ++i) diff |= canonical[i] ^ bytes[i];
  if (diff) return 0;

  F::One(p.Z);
  F::Square(u, p.Y);
  F::Mul(v, u, kCurve25519D);
  F::Sub(u, u, p.Z);  // y^2 - 1
  F::Add(v, v, p.Z);  // d y^2 + 1

  F::Square(v3, v);
  F::Mul(v3, v3, v);  // v^3
  F::Square(p.X, v3);
  F::Mul(p.X, p.X, v);
  F::Mul(p.X, p.X, u);  // u v^7
  F::PowP58(p.X, p.X);
  F::Mul(p.X, p.X, v3);
  F::Mul(p.X, p.X, u);  // u v^3 (u v^7)^((p-5)/8)

  // Now v x^2 is u, -u or neither. In the second case a factor sqrt(-1) flips the sign of the
  // square; in the third u/v has no root.
  F::Square(vxx, p.X);
  F::Mul(vxx, vxx, v);
  F::Sub(check, vxx, u);
  if (F::IsNonZero(check)) {
    F::Add(check, vxx, u);
    if (F::IsNonZero(check)) return 0;
    F::Mul(p.X, p.X, kCurve25519SqrtM1);
  }
  const int sign = bytes[31] >> 7;
  // x = 0 has one encoding only, the one without the sign bit.
  if (sign && !F::IsNonZero(p.X)) return 0;
  // Negating when the parities agree leaves x with the opposite sign, which gives -P.
  if (F::IsNegative(p.X) == sign) F::Negate(p.X, p.X);
  F::Mul(p.T, p.X, p.Y);
  return 1;
}

void Point25519::CondMovePrecomputed(Point25519Precomputed& r, const Point25519Precomputed& p,
                                     uint32_t b) {
  F::CondMove(r.yPlusX, p.yPlusX, b);
  F::CondMove(r.yMinusX, p.yMinusX, b);
  F::CondMove(r.xy2d, p.xy2d, b);
}

void Point25519::SelectBase(Point25519Precomputed& r, int row, int8_t digit) {
  const uint32_t negative = static_cast<uint8_t>(digit) >> 7;
  // For digit -3 this is -3 - 2(-3) = 3. Digit 0 matches no entry below, so r stays the identity.
  const uint32_t magnitude = static_cast<uint32_t>(digit - ((-negative & digit) * 2));
  SetIdentity(r);
  for (uint32_t k = 1; k <= 8; ++k) {
    CondMovePrecomputed(r, BaseTable25519[row][k - 1], EqualMask(magnitude, k));
  }
  Point25519Precomputed minus;
  minus.yPlusX = r.yMinusX;
  minus.yMinusX = r.yPlusX;
  F::Negate(minus.xy2d, r.xy2d);
  CondMovePrecomputed(r, minus, negative);
}

int Point25519::ScalarMultBase(Point25519Extended& r, const uint8_t* scalar, int32_t length) {
  if (length < 32) return kEdwardsBadLength;
  int8_t e[64];
  for (int i = 0; i < 32; ++i) {
    e[2 * i] = static_cast<int8_t>(scalar[i] & 15);
    e[2 * i + 1] = static_cast<int8_t>(scalar[i] >> 4);
  }
  int8_t carry = 0;
  // Turns nibbles 0..15 into digits -8..7, since a row holds only eight multiples: 9 becomes -7
  // with carry 1.
  for (int i = 0; i < 63; ++i) {
    e[i] = static_cast<int8_t>(e[i] + carry);
    carry = static_cast<int8_t>((e[i] + 8) >> 4);
    e[i] = static_cast<int8_t>(e[i] - carry * 16);
  }
  // The top digit keeps its carry unsplit: with byte 31 at most 127 it reaches at most 7 + 1 = 8,
  // the last entry of a row.
  e[63] = static_cast<int8_t>(e[63] + carry);

  Point25519Completed sum;
  Point25519Projective s;
  Point25519Precomputed t;
  SetIdentity(r);
  // Digit i weighs 16^i, for odd i 16 times the weight of its row. Summing the odd digits first
  // and doubling four times lets 32 rows serve 64 digits.
  for (int i = 1; i < 64; i += 2) {
    SelectBase(t, i / 2, e[i]);
    AddPrecomputed(sum, r, t);
    ToExtended(r, sum);
  }
  DoubleExtended(sum, r);
  ToProjective(s, sum);
  DoubleProjective(sum, s);
  ToProjective(s, sum);
  DoubleProjective(sum, s);
  ToProjective(s, sum);
  DoubleProjective(sum, s);
  ToExtended(r, sum);
  for (int i = 0; i < 64; i += 2) {
    SelectBase(t, i / 2, e[i]);
    AddPrecomputed(sum, r, t);
    ToExtended(r, sum);
  }
  for (int8_t& x : e) *reinterpret_cast<volatile int8_t*>(&x) = 0;
  return 0;
}

void Point25519::DoubleScalarMultVartime(Point25519Projective& r, const uint8_t a[32],
                                         const Point25519Extended& A, const uint8_t b[32]) {
  int8_t aDigits[256], bDigits[256];
  Scalar25519::Slide(aDigits, a);
  Scalar25519::Slide(bDigits, b);

  Point25519Cached table[8];  // A, 3A, ..., 15A
  Point25519Completed t;
  Point25519Extended u, a2;
  ToCached(table[0], A);
  DoubleExtended(t, A);
  ToExtended(a2, t);
  for (int i = 0; i < 7; ++i) {
    AddCached(t, a2, table[i]);
    ToExtended(u, t);
    ToCached(table[i + 1], u);
  }

  SetIdentity(r);
  // Skips positions where both digits are 0. If all are, i ends at -1 and r remains the identity.
  int i = 255;
  while (i >= 0 && !aDigits[i] && !bDigits[i]) --i;
  for (; i >= 0; --i) {
    DoubleProjective(t, r);
    if (aDigits[i] > 0) {
      ToExtended(u, t);
      // Truncation turns an odd digit into its index: 5 / 2 = 2 selects 5A.
      AddCached(t, u, table[aDigits[i] / 2]);
    } else if (aDigits[i] < 0) {
      ToExtended(u, t);
      SubCached(t, u, table[-aDigits[i] / 2]);
    }
    if (bDigits[i] > 0) {
      ToExtended(u, t);
      AddPrecomputed(t, u, OddMultiples25519[bDigits[i] / 2]);
    } else if (bDigits[i] < 0) {
      ToExtended(u, t);
      SubPrecomputed(t, u, OddMultiples25519[-bDigits[i] / 2]);
    }
    ToProjective(r, t);
  }
}

}  // namespace tavrel

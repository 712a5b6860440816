// Points of edwards25519 (-x^2 + y^2 = 1 + d x^2 y^2) in the five forms the formulas use, the
// group operations, the point encoding and the two scalar multiplications. Every operation works
// on caller-owned records; the only global data are the constant tables.
#pragma once

#include <cstdint>

#include "pubkey/edwards/field25519.h"

namespace tavrel {

struct Point25519Projective {  // x = X/Z, y = Y/Z
  Field25519 X, Y, Z;
};

struct Point25519Extended {  // additionally T = XY/Z
  Field25519 X, Y, Z, T;
};

struct Point25519Completed {  // x = X/Z, y = Y/T: the output of an addition or doubling
  Field25519 X, Y, Z, T;
};

struct Point25519Precomputed {  // affine addend
  Field25519 yPlusX, yMinusX, xy2d;
};

struct Point25519Cached {  // projective addend
  Field25519 YPlusX, YMinusX, Z, T2d;
};

// 32 rows of 8 entries: row i, entry j holds (j + 1) 256^i B.
extern const Point25519Precomputed BaseTable25519[32][8];
// B, 3B, 5B, ..., 15B.
extern const Point25519Precomputed OddMultiples25519[8];

struct Point25519 {
  static void SetIdentity(Point25519Projective& p);
  static void SetIdentity(Point25519Extended& p);
  static void SetIdentity(Point25519Precomputed& p);

  static void ToProjective(Point25519Projective& r, const Point25519Completed& p);
  static void ToProjective(Point25519Projective& r, const Point25519Extended& p);
  static void ToExtended(Point25519Extended& r, const Point25519Completed& p);
  static void ToCached(Point25519Cached& r, const Point25519Extended& p);

  static void DoubleProjective(Point25519Completed& r, const Point25519Projective& p);
  static void DoubleExtended(Point25519Completed& r, const Point25519Extended& p);
  static void AddCached(Point25519Completed& r, const Point25519Extended& p,
                        const Point25519Cached& q);
  static void SubCached(Point25519Completed& r, const Point25519Extended& p,
                        const Point25519Cached& q);
  static void AddPrecomputed(Point25519Completed& r, const Point25519Extended& p,
                             const Point25519Precomputed& q);
  static void SubPrecomputed(Point25519Completed& r, const Point25519Extended& p,
                             const Point25519Precomputed& q);

  // The 32-byte encoding: canonical y with the low bit of x in bit 255. EncodeExtended needs at
  // least 32 bytes, EncodeProjective exactly 32; else 0x90001.
  static int EncodeExtended(uint8_t* bytes, int32_t length, const Point25519Extended& p);
  static int EncodeProjective(uint8_t* bytes, int32_t length, const Point25519Projective& p);
  // Decodes a canonical 32-byte encoding into the NEGATED point -P. 1 on success; 0 when the
  // length is not 32, y is not below p, x^2 has no root, or x = 0 carries the sign bit.
  static int DecodeNegated(Point25519Extended& p, const uint8_t* bytes, int32_t length);

  // digit 256^row B as an addend, digit in -8..8; reads the whole row whatever the digit.
  static void SelectBase(Point25519Precomputed& r, int row, int8_t digit);
  static void CondMovePrecomputed(Point25519Precomputed& r, const Point25519Precomputed& p,
                                  uint32_t b);
  // [a]B for a 32-byte scalar whose byte 31 is at most 127, in constant time; 0x90001 when
  // length < 32.
  static int ScalarMultBase(Point25519Extended& r, const uint8_t* scalar, int32_t length);
  // [a]A + [b]B for public 32-byte scalars, in variable time.
  static void DoubleScalarMultVartime(Point25519Projective& r, const uint8_t a[32],
                                      const Point25519Extended& A, const uint8_t b[32]);
};

struct Scalar25519 {
  // 256 signed digits (odd in -15..15, or 0) of a 32-byte scalar, for the sliding window.
  static void Slide(int8_t digits[256], const uint8_t scalar[32]);
  // Replaces the first 32 bytes of a 64-byte little-endian value by the value modulo L;
  // 0x90001 when length < 64.
  static int Reduce(uint8_t* buffer, int32_t length);
  // s = (a b + c) mod L for 32-byte values; 0x90001 when any length is below 32.
  static int MulAdd(uint8_t* s, int32_t sLength, const uint8_t* a, int32_t aLength,
                    const uint8_t* b, int32_t bLength, const uint8_t* c, int32_t cLength);
  // 1 when the 32-byte little-endian value is below L.
  static int IsCanonical(const uint8_t s[32]);
};

}  // namespace tavrel

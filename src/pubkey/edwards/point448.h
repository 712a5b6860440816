// Points of Ed448 (x^2 + y^2 = 1 - 39081 x^2 y^2) and of the twisted curve
// -x^2 + y^2 = 1 - 39082 x^2 y^2 that verification maps them to, with the scalars modulo the
// group order q = 2^446 - 13818066809895115352007386748515426880336692474882178609894547503885.
//
// Key derivation and signing multiply on Ed448 by signed 4-bit windows over a table of the
// multiples 1..8 of 256^j B, every entry read, in constant time; the comb
// and ScalarMultVar on the twisted curve are fast but branch and index by the scalar, so they
// serve verification (public scalars) only. The tables are built once per process on first use.
#pragma once

#include <cstdint>

#include "pubkey/edwards/field448.h"

namespace tavrel {

struct Point448Extended {  // x = X/Z, y = Y/Z, T U = X Y / Z
  Field448 X, Y, Z, T, U;
};

struct Point448Addend {          // affine addend on the twisted curve
  Field448 yMinusX, yPlusX, td;  // td = 2 d' x y, d' = -39082
};

struct Point448ProjAddend {          // projective addend on the twisted curve
  Field448 YMinusX, YPlusX, TD, Z2;  // TD = -78164 T U, Z2 = 2 Z
};

struct Point448 {
  static void SetIdentity(Point448Extended& p);
  static void ClearAddend(Point448Addend& a);
  static void Copy(Point448Extended& p, const Point448Extended& q) { p = q; }
  static void FromAffine(Point448Extended& p, const Field448& x, const Field448& y);

  // 57 bytes: canonical y, then the low bit of x in bit 7 of byte 56; 0x90001 when length < 57.
  static int Encode(uint8_t* bytes, int32_t length, const Point448Extended& p);
  // 1 on success; 0 when the length is below 57, y is not below p, byte 56 has any of bits
  // 0..6 set, x^2 has no root, or x = 0 carries the sign bit.
  static int Decode(Point448Extended& p, const uint8_t* bytes, int32_t length);

  static void AddEd448(Point448Extended& r, const Point448Extended& p, const Point448Extended& q);
  static void DoubleEd448(Point448Extended& r, const Point448Extended& p);

  static void ToTwisted(Point448Extended& r, const Point448Extended& p);
  static void DoubleTwisted(Point448Extended& r, const Point448Extended& p);
  static void AddAddend(Point448Extended& p, const Point448Addend& a);
  static void SubAddend(Point448Extended& p, const Point448Addend& a);
  static void AddProjAddend(Point448Extended& p, const Point448ProjAddend& a);
  static void SubProjAddend(Point448Extended& p, const Point448ProjAddend& a);
  static void ToProjAddend(Point448ProjAddend& a, const Point448Extended& p);
  static void FromProjAddend(Point448Extended& p, const Point448ProjAddend& a);
  static void FromAddend(Point448Extended& p, const Point448Addend& a);
  static void CondNegateProjAddend(Point448ProjAddend& a, uint32_t mask);
  // 1 when X_P Z_Q = X_Q Z_P and Y_P Z_Q = Y_Q Z_P for two proper points (Z not zero).
  static int EqualTwisted(const Point448Extended& p, const Point448Extended& q);
  // 1 when the point lies on the twisted curve (an image of a point with a component of order
  // 4 does not).
  static int IsOnTwisted(const Point448Extended& p);

  // [s]B on Ed448 for 14 words (any 448-bit value), in constant time; 0x90001 unless count is
  // 14.
  static int ScalarMultBaseWindow(Point448Extended& p, const uint32_t* words, int count);
  // [s]T(B) on the twisted curve for a public scalar of at most 448 bits; 1 on success, 0 when
  // the scalar is too long.
  static int ScalarMultBaseComb(Point448Extended& p, const uint32_t* words, int bits);
  // p = [k]p on the twisted curve for a public 14-word k.
  static void ScalarMultVar(Point448Extended& p, const uint32_t k[14]);
};

// q by its size and c = 2^446 - q.
struct ScalarModulus448 {
  int words;      // 14
  int shift;      // 30: q lies below 2^(32 words - 2)
  int cWords;     // 7
  uint32_t c[7];  // c = 2^446 - q
};

const ScalarModulus448& GetScalarModulus448();

// The two representatives (even, odd) of (2^448 - 1) mod q for the comb recoding and of
// (2^450 - 1) mod q for the 5-bit windows of ScalarMultVar.
struct Scalar448Adjustments {
  uint32_t comb[2][14];
  uint32_t window[2][14];
};

const Scalar448Adjustments& GetScalarAdjustments448();

struct Scalar448 {
  // acc = (a b + acc) mod q, the accumulator added only with `reduce` set; 0x90003 when a word
  // count exceeds 64 or the accumulator is shorter than q.
  static int MulAdd(uint32_t* acc, int accWords, const uint32_t* a, int aWords, const uint32_t* b,
                    int bWords, int reduce);
  // 56 bytes into 14 words, nothing reduced: all ones when the value is below q, else 0. Fewer
  // than 56 bytes are refused (0, words zero) and nothing past `length` is read.
  static uint32_t Decode(uint32_t words[14], const uint8_t* bytes, int32_t length);
  // `length` bytes (at most 4096) little-endian, reduced modulo q; 0x90003 when longer.
  static int DecodeReduce(uint32_t words[14], const uint8_t* bytes, int32_t length);
  static void Encode(uint8_t* bytes, const uint32_t* words, int32_t length);
  // out = (k + adjustment) / 2, the adjustment of k's parity (adjustments[0] even,
  // adjustments[1] odd) making the halving exact.
  static void HalveAdjusted(uint32_t out[14], const uint32_t k[14], int words,
                            const uint32_t adjustments[2][14]);
  // The comb's recoding: the scalar (at most 448 bits) halved with the comb adjustments.
  static int CombRecode(uint32_t out[14], const uint32_t* scalar, int bits);
  // Reduces 15 words (a value below 2^478) modulo q into the first 14.
  static void Reduce(uint32_t words[15]);
};

}  // namespace tavrel

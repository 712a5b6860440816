// Elements of the prime field of p = 2^255 - 19. Where the compiler has a 128-bit integer (the
// 64-bit build) they are five unsigned 51-bit limbs (field25519_wide.h); elsewhere (the i686
// build) ten signed 32-bit limbs of alternately 26 and 25 bits (radix 2^25.5), whose products fit
// the 64-bit multiplier. Values are kept modulo p but not canonical; ToBytes gives the canonical
// residue. Add does not carry and Sub and Negate carry at most lightly: Mul, Square and friends
// accept operands that went through at most one such operation since they were reduced (two for
// the point formulas that stay inside the bounds below) and return reduced limbs. Results go
// through the first argument, which may alias an input. Nothing branches on the values.
#pragma once

#include <cstdint>

namespace tavrel {

#if defined(__SIZEOF_INT128__)
#define TAVREL_FIELD25519_WIDE 1
#endif

struct Field25519 {
#if defined(TAVREL_FIELD25519_WIDE)
  uint64_t v[5];
#else
  int32_t v[10];
#endif

  static void Zero(Field25519& f);
  static void One(Field25519& f);
  static void Copy(Field25519& f, const Field25519& g) {
    f = g;
  }
  // 32 bytes little-endian; bit 255 is ignored and values from p up are reduced as they are.
  // 0x90001 when length < 32.
  static int FromBytes(Field25519& f, const uint8_t* bytes, int32_t length);
  // The canonical residue as 32 bytes little-endian; 0x90001 when length < 32.
  static int ToBytes(uint8_t* bytes, int32_t length, const Field25519& f);
  static void ToBytes32(uint8_t bytes[32], const Field25519& f);
  static int IsNegative(const Field25519& f);
  static int IsNonZero(const Field25519& f);

  static void Add(Field25519& h, const Field25519& f, const Field25519& g);
  static void Sub(Field25519& h, const Field25519& f, const Field25519& g);
  static void Negate(Field25519& h, const Field25519& f);
  static void Mul(Field25519& h, const Field25519& f, const Field25519& g);
  static void Square(Field25519& h, const Field25519& f);
  static void SquareDouble(Field25519& h, const Field25519& f);  // 2 f^2
  static void MulA24(Field25519& h, const Field25519& f);        // f * 121666
  static void Invert(Field25519& h, const Field25519& f);        // f^(p-2); 0 stays 0
  static void PowP58(Field25519& h, const Field25519& f);        // f^((p-5)/8)

  // Swap f and g, or copy g into f, when b is 1; nothing when b is 0.
  static void CondSwap(Field25519& f, Field25519& g, uint32_t b);
  static void CondMove(Field25519& f, const Field25519& g, uint32_t b);
};

// d, 2d and a square root of -1 of edwards25519.
extern const Field25519 kCurve25519D;
extern const Field25519 kCurve25519D2;
extern const Field25519 kCurve25519SqrtM1;

}  // namespace tavrel

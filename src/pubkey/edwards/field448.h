// Elements of the field of p = 2^448 - 2^224 - 1 in eight unsigned 56-bit limbs with 128-bit
// products where the compiler has a 128-bit integer (the 64-bit build), else in sixteen unsigned
// 28-bit limbs. Every operation leaves its result weakly reduced (limbs of 28 or 56 bits plus a
// few bits of headroom), which is what Mul and Square expect of their inputs; Encode and
// StrongReduce give the canonical residue. Since 2^448 = 2^224 + 1 (mod p), a carry out of the
// top limb re-enters limb 0 and the first limb of the upper half. Results go through the first
// argument, which may alias an input. Nothing branches on values.
#pragma once

#include <cstdint>

namespace tavrel {

#if defined(__SIZEOF_INT128__)
using Field448Limb = uint64_t;
constexpr int kField448Limbs = 8;
#else
using Field448Limb = uint32_t;
constexpr int kField448Limbs = 16;
#endif

struct Field448 {
  Field448Limb limb[kField448Limbs];

  static void Zero(Field448& f);
  static void One(Field448& f);
  static void Copy(Field448& f, const Field448& g) { f = g; }

  static void Add(Field448& h, const Field448& f, const Field448& g);
  static void Sub(Field448& h, const Field448& f, const Field448& g);  // f - g + 2p
  static void Negate(Field448& h, const Field448& f);                  // 2p - f
  static void AddSmall(Field448& f, uint32_t k);
  static void SubSmall(Field448& f, uint32_t k);
  static void AddBias(Field448& f, uint32_t k);  // + k p limb-wise, k = 1 or 2
  static void WeakReduce(Field448& f);

  static void Mul(Field448& h, const Field448& f, const Field448& g);
  static void Square(Field448& h, const Field448& f);
  static void MulWord(Field448& h, const Field448& f, uint64_t w);  // w below 2^56
  static void Invert(Field448& h, const Field448& f);               // f^(p-2)
  static void PowP34(Field448& h, const Field448& f);               // f^((p-3)/4)
  // out[i] = 1 / in[i] for n elements with one inversion; out and in must not overlap.
  static void BatchInvert(Field448* out, const Field448* in, int n);

  static void CondSwap(Field448& f, Field448& g, uint32_t b);  // b = 0 or 1
  static void CondNegate(Field448& f, uint32_t mask);          // mask = 0 or all ones
  static void CondMove(Field448& f, const Field448& g, uint32_t mask);

  // The canonical residue; 0x90003 if the final carry is neither 0 nor -1.
  static int StrongReduce(Field448& f);
  static uint32_t IsZero(const Field448& f);  // all ones when f = 0 (mod p), else 0
  static uint32_t LowBit(const Field448& f);

  // 56 bytes little-endian, seven per pair of limbs: 1 when the value is below p; 0 when it is
  // not (the limbs are still written) or when length < 56.
  static int Decode(Field448& f, const uint8_t* bytes, int32_t length);
  // The canonical 56 bytes; 0x90001 when length < 56.
  static int Encode(uint8_t* bytes, int32_t length, const Field448& f);
};

}  // namespace tavrel

/*
 * Computes X25519 shared secrets and public keys, clamping a copy of the scalar on each path. The
 * free function checks lengths and picks the path by u: 9 goes to the fixed-base Edwards
 * multiplication and is mapped back to a u coordinate, while other values go to Ladder. Ladder
 * uses the wide or the portable version, and both finish in ZeroResult, which turns an all-zero
 * output into an error code.
 */
#include "pubkey/edwards/x25519.h"

#include "crypto/hash/hash_bytes.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/point25519.h"

namespace tavrel {
namespace {

using F = Field25519;

void Clamp25519(uint8_t k[32], const uint8_t* scalar) {
  for (int i = 0; i < 32; ++i) k[i] = scalar[i];
  k[0] &= 248;
  k[31] = static_cast<uint8_t>((k[31] & 63) | 64);
}

int ZeroResult(const uint8_t* output, int length) {
  uint8_t any = 0;
  for (int i = 0; i < length; ++i) any |= output[i];
  // 0x90002 exactly when every byte is zero, without a branch on the secret.
  const uint32_t zero = ((uint32_t{any} - 1) >> 8) & 1;
  return static_cast<int>(kEdwardsZeroSecret & (0u - zero));
}

}  // namespace

int X25519::Ladder(const uint8_t scalar[32], const uint8_t u[32], uint8_t output[32]) {
#if defined(__SIZEOF_INT128__)
  uint8_t k[32];
  // X25519LadderWide expects a clamped scalar, whereas LadderPortable clamps its own copy.
  Clamp25519(k, scalar);
  X25519LadderWide(k, u, output);
  hashbytes::Wipe(k, sizeof k);
  return ZeroResult(output, 32);
#else
  return LadderPortable(scalar, u, output);
#endif
}

int X25519::LadderPortable(const uint8_t scalar[32], const uint8_t u[32], uint8_t output[32]) {
  uint8_t k[32];
  Clamp25519(k, scalar);
  F x1, x2, z2, x3, z3, a, b, aa, bb, e, c, d, da, cb;
  F::FromBytes(x1, u, 32);
  F::One(x2);
  F::Zero(z2);
  x3 = x1;
  F::One(z3);
  uint32_t swap = 0;
  for (int t = 254; t >= 0; --t) {
    const uint32_t bit = (k[t >> 3] >> (t & 7)) & 1;
    // Swaps are deferred: the pairs are exchanged only when this bit differs from the previous
    // one, and the swap after the loop settles the last bit. Throughout, the two points differ by
    // the input point, which is why x1 enters z3.
    swap ^= bit;
    F::CondSwap(x2, x3, swap);
    F::CondSwap(z2, z3, swap);
    swap = bit;
    F::Add(a, x2, z2);
    F::Sub(b, x2, z2);
    F::Add(c, x3, z3);
    F::Sub(d, x3, z3);
    F::Square(aa, a);
    F::Square(bb, b);
    F::Mul(da, d, a);
    F::Mul(cb, c, b);
    F::Sub(e, aa, bb);
    F::Add(x3, da, cb);
    F::Square(x3, x3);
    F::Sub(z3, da, cb);
    F::Square(z3, z3);
    F::Mul(z3, z3, x1);
    F::Mul(x2, aa, bb);
    F::MulA24(z2, e);
    F::Add(z2, z2, bb);
    F::Mul(z2, z2, e);
  }
  F::CondSwap(x2, x3, swap);
  F::CondSwap(z2, z3, swap);
  F::Invert(z2, z2);
  F::Mul(x2, x2, z2);
  F::ToBytes32(output, x2);
  hashbytes::Wipe(k, sizeof k);
  return ZeroResult(output, 32);
}

int X25519(const uint8_t* scalar, int32_t scalarLength, const uint8_t* u, int32_t uLength,
           uint8_t* output, int32_t outputLength) {
  if (scalarLength != 32 || uLength != 32 || outputLength != 32) return kEdwardsBadLength;
  uint8_t rest = 0;
  for (int i = 1; i < 32; ++i) rest |= u[i];
  if (u[0] != 9 || rest) return X25519::Ladder(scalar, u, output);

  // The base point: u = (1 + y) / (1 - y) of [k]B on the Edwards curve.
  uint8_t k[32];
  Clamp25519(k, scalar);
  Point25519Extended p;
  Point25519::ScalarMultBase(p, k, 32);
  F num, den;
  F::Add(num, p.Z, p.Y);
  F::Sub(den, p.Z, p.Y);
  // den is not zero: k is a multiple of 8 below 2^255, and [k]B could be the identity only if k
  // were also a multiple of the odd order L, but 8L already exceeds 2^255.
  F::Invert(den, den);
  F::Mul(num, num, den);
  uint8_t result[32];
  F::ToBytes32(result, num);
  for (int i = 0; i < 32; ++i) output[i] = result[i];
  hashbytes::Wipe(k, sizeof k);
  return 0;
}

int X25519::PublicFromPrivate(const ByteString& privateKey, ByteString& publicKey) {
  if (privateKey.Length() != 32) return kEdwardsBadKeySize;
  int result = publicKey.SetLength(32);
  if (result) return result;
  static const uint8_t kBase[32] = {9};
  // Inside this member plain X25519 names the struct, so the qualified name is needed to reach the
  // function.
  return ::tavrel::X25519(privateKey.Bytes(), 32, kBase, 32, publicKey.Bytes(), 32);
}

}  // namespace tavrel

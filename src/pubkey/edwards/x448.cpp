/*
 * Computes the u coordinate of a scalar multiple on Curve448. X448 checks the lengths, then sends
 * the base point 5 through the fixed-base Ed448 multiplication and converts the point back to u,
 * while other inputs go to the ladder. Both paths clamp a private copy of the scalar and wipe it
 * after use, so the caller's bytes stay as they were.
 */
#include "pubkey/edwards/x448.h"

#include "crypto/hash/hash_bytes.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/point448.h"

namespace tavrel {
namespace {

using F = Field448;

// 252 clears the low two bits, making k a multiple of the cofactor 4, and 128 sets bit 447, so the
// top ladder step is the same for every scalar.
void Clamp448(uint8_t k[56], const uint8_t* scalar) {
  for (int i = 0; i < 56; ++i) k[i] = scalar[i];
  k[0] &= 252;
  k[55] |= 128;
}

// With any = 0 the subtraction wraps to 0xFFFFFFFF, bit 8 is set and the mask is all ones; with
// any = 1 to 255 the difference is at most 254, so the mask is 0.
int ZeroResult(const uint8_t* output) {
  uint8_t any = 0;
  for (int i = 0; i < 56; ++i) any |= output[i];
  // 0x90002 exactly when every byte is zero, without a branch on the secret.
  const uint32_t zero = ((uint32_t{any} - 1) >> 8) & 1;
  return static_cast<int>(kEdwardsZeroSecret & (0u - zero));
}

}  // namespace

int X448::Ladder(const uint8_t scalar[56], const uint8_t u[56], uint8_t output[56]) {
  uint8_t k[56];
  Clamp448(k, scalar);
  F x1, x2, z2, x3, z3, a, b, aa, bb, e, c, d, da, cb;
  F::Decode(x1, u, 56);  // a u from p up is taken as it is
  F::One(x2);
  F::Zero(z2);
  x3 = x1;
  F::One(z3);
  uint32_t swap = 0;
  for (int t = 447; t >= 0; --t) {
    const uint32_t bit = (k[t >> 3] >> (t & 7)) & 1;
    // Undoes the last step's swap and makes this one's in a single exchange: two equal bits in a
    // row give 0 and leave the pairs alone.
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
    // 39081 is (156326 - 2) / 4 for the curve's A = 156326, which is why aa and not bb is added
    // next.
    F::MulWord(z2, e, 39081);
    F::Add(z2, z2, aa);
    F::Mul(z2, z2, e);
  }
  F::CondSwap(x2, x3, swap);
  F::CondSwap(z2, z3, swap);
  F::Invert(z2, z2);
  F::Mul(x2, x2, z2);
  hashbytes::Wipe(k, sizeof k);
  const int result = F::Encode(output, 56, x2);
  return result ? result : ZeroResult(output);
}

int X448(const uint8_t* scalar, int32_t scalarLength, const uint8_t* u, int32_t uLength,
         uint8_t* output, int32_t outputLength) {
  if (scalarLength != 56 || uLength != 56 || outputLength != 56) return kEdwardsBadLength;
  uint8_t rest = 0;
  for (int i = 1; i < 56; ++i) rest |= u[i];
  if (u[0] != 5 || rest) return X448::Ladder(scalar, u, output);

  // The base point: u = y^2 / x^2 of [k]B on Ed448.
  uint8_t k[56];
  Clamp448(k, scalar);
  uint32_t words[14];
  Scalar448::Decode(words, k, 56);
  hashbytes::Wipe(k, sizeof k);
  Point448Extended p;
  const int multiplied = Point448::ScalarMultBaseWindow(p, words, 14);
  hashbytes::Wipe(words, sizeof words);
  if (multiplied) return X448::Ladder(scalar, u, output);  // the ladder gives the same result
  F x2, y2;
  // Z divides out of Y/X, so the extended point needs no conversion to affine first.
  F::Square(y2, p.Y);
  F::Square(x2, p.X);
  F::Invert(x2, x2);
  F::Mul(y2, y2, x2);
  // Encoding goes to a local buffer so that a failure leaves output untouched.
  uint8_t result[56];
  const int encoded = F::Encode(result, 56, y2);
  if (encoded) return encoded;
  for (int i = 0; i < 56; ++i) output[i] = result[i];
  return 0;
}

int X448::PublicFromPrivate(const ByteString& privateKey, ByteString& publicKey) {
  if (privateKey.Length() != 56) return kEdwardsBadKeySize;
  int result = publicKey.SetLength(56);
  if (result) return result;
  static const uint8_t kBase[56] = {5};
  // Inside the struct, plain X448 names the struct itself, so the function needs the full
  // qualification.
  return ::tavrel::X448(privateKey.Bytes(), 56, kBase, 56, publicKey.Bytes(), 56);
}

}  // namespace tavrel

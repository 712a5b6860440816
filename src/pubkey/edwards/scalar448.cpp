// Scalars modulo q in 32-bit words. Reduction folds everything at and above 2^446 back down
// multiplied by c = 2^446 - q, then subtracts q once under a mask; long values are reduced a word
// at a time from the top. Nothing branches on the values.

#include "platform/once.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/point448.h"

namespace tavrel {
namespace {

constexpr int kWords = 14;
// A 64 by 64 word product plus one carry word: 64 + 64 + 1.
constexpr int kMaxProductWords = 129;

struct ScalarConstants {
  ScalarModulus448 modulus;
  uint32_t q[kWords];
  Scalar448Adjustments adjust;
};

ScalarConstants g_constants;
plat::OnceFlag g_constantsOnce;

// words = words - q when that does not go negative (both 14 words).
void SubtractOrderIfAbove(uint32_t w[kWords], const uint32_t q[kWords]) {
  uint32_t t[kWords];
  int64_t borrow = 0;
  for (int i = 0; i < kWords; ++i) {
    borrow += int64_t{w[i]} - q[i];
    t[i] = static_cast<uint32_t>(borrow);
    // The shift keeps the sign, so the borrow entering the next word is 0 or -1.
    borrow >>= 32;
  }
  const uint32_t keep = static_cast<uint32_t>(borrow);  // all ones: w was below q
  for (int i = 0; i < kWords; ++i) w[i] = (w[i] & keep) | (t[i] & ~keep);
}

// Folds the bits from 446 up (at most 32 of them) back down times c.
void FoldTop(uint32_t w[15], const uint32_t c[7]) {
  // The value must lie below 2^478, which keeps hi within 32 bits. Then hi * c[i] + w[i] + carry
  // is at most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1, and the 64-bit carry cannot overflow.
  const uint64_t hi = (w[13] >> 30) | (uint64_t{w[14]} << 2);
  w[13] &= 0x3FFFFFFF;
  w[14] = 0;
  uint64_t carry = 0;
  for (int i = 0; i < 15; ++i) {
    carry += w[i];
    if (i < 7) carry += hi * c[i];
    w[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
}

void ReduceWith(uint32_t w[15], const ScalarConstants& k) {
  FoldTop(w, k.modulus.c);
  FoldTop(w, k.modulus.c);  // the first fold leaves at most one bit above 2^446
  // What is left is below 2^446, and c < 2^224 puts 2^446 below 2q, so a single subtraction gives
  // the canonical residue.
  SubtractOrderIfAbove(w, k.q);
}

// value (n words, n <= kMaxProductWords) mod q into out, a word at a time from the top.
void ReduceLong(uint32_t out[kWords], const uint32_t* value, int n, const ScalarConstants& k) {
  uint32_t acc[15] = {};
  for (int i = n - 1; i >= 0; --i) {
    // acc is below q before each step, so acc * 2^32 + value[i] stays below 2^478, the bound
    // FoldTop needs. acc[14] is zero here, so the shift loses nothing.
    for (int j = 14; j > 0; --j) acc[j] = acc[j - 1];
    acc[0] = value[i];
    ReduceWith(acc, k);
  }
  for (int i = 0; i < kWords; ++i) out[i] = acc[i];
}

// r and r + q are congruent and, as q is odd, of opposite parity, so there is one of each to hand
// out. The ones need 15 words because 450 bits do not fit in 14.
void MakeAdjustments(uint32_t out[2][kWords], int bits, const ScalarConstants& k) {
  uint32_t ones[15] = {};
  for (int i = 0; i < bits; ++i) ones[i / 32] |= 1u << (i % 32);
  uint32_t r[kWords], rq[kWords];
  ReduceLong(r, ones, 15, k);
  uint64_t carry = 0;
  for (int i = 0; i < kWords; ++i) {
    carry += uint64_t{r[i]} + k.q[i];
    rq[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  const bool residueOdd = r[0] & 1;
  for (int i = 0; i < kWords; ++i) {
    out[0][i] = residueOdd ? rq[i] : r[i];
    out[1][i] = residueOdd ? r[i] : rq[i];
  }
}

void BuildConstants() {
  ScalarConstants& k = g_constants;
  k.modulus.words = kWords;
  k.modulus.shift = 30;
  k.modulus.cWords = 7;
  const uint32_t c[7] = {0x54a7bb0d, 0xdc873d6d, 0x723a70aa, 0xde933d8d,
                         0x5129c96f, 0x3bb124b6, 0x8335dc16};
  for (int i = 0; i < 7; ++i) k.modulus.c[i] = c[i];
  int64_t borrow = 0;
  for (int i = 0; i < kWords; ++i) {
    const int64_t top = i == 13 ? (int64_t{1} << 30) : 0;  // 2^446
    borrow += top - (i < 7 ? c[i] : 0);
    k.q[i] = static_cast<uint32_t>(borrow);
    borrow >>= 32;
  }
  // Both calls read modulus.c and q, so those must be filled first. k is passed down because
  // Constants() is still inside its CallOnce at this point.
  MakeAdjustments(k.adjust.comb, 448, k);
  MakeAdjustments(k.adjust.window, 450, k);
}

const ScalarConstants& Constants() {
  plat::CallOnce(g_constantsOnce, BuildConstants);
  return g_constants;
}

}  // namespace

const ScalarModulus448& GetScalarModulus448() {
  return Constants().modulus;
}

const Scalar448Adjustments& GetScalarAdjustments448() {
  return Constants().adjust;
}

void Scalar448::Reduce(uint32_t words[15]) {
  ReduceWith(words, Constants());
}

int Scalar448::MulAdd(uint32_t* acc, int accWords, const uint32_t* a, int aWords, const uint32_t* b,
                      int bWords, int reduce) {
  if (aWords < 0 || bWords < 0 || aWords > 64 || bWords > 64 || accWords > 64 ||
      accWords < kWords) {
    return kEdwardsRange;
  }
  const ScalarConstants& k = Constants();
  uint32_t product[kMaxProductWords] = {};
  const int n = aWords + bWords + 1 > accWords ? aWords + bWords + 1 : accWords;
  // With reduce clear, acc is output only and its old contents are not read.
  if (reduce) {
    for (int i = 0; i < accWords; ++i) product[i] = acc[i];
  }
  for (int i = 0; i < aWords; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < bWords; ++j) {
      carry += uint64_t{a[i]} * b[j] + product[i + j];
      product[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    for (int j = i + bWords; j < n; ++j) {
      carry += product[j];
      product[j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }
  uint32_t out[kWords];
  ReduceLong(out, product, n, k);
  // acc is written only after the product has been formed and reduced, so it may overlap a or b.
  // Words past the 14th are cleared.
  for (int i = 0; i < accWords; ++i) acc[i] = i < kWords ? out[i] : 0;
  // Writing through a volatile pointer keeps the compiler from dropping these stores to a buffer
  // that is about to go out of scope.
  volatile uint32_t* wipe = product;
  for (int i = 0; i < kMaxProductWords; ++i) wipe[i] = 0;
  return 0;
}

uint32_t Scalar448::Decode(uint32_t words[14], const uint8_t* bytes, int32_t length) {
  for (int i = 0; i < kWords; ++i) words[i] = 0;
  if (length < 56) return 0;
  for (int i = 0; i < 56; ++i) words[i / 4] |= uint32_t{bytes[i]} << (8 * (i % 4));
  const ScalarConstants& k = Constants();
  int64_t borrow = 0;
  // Only the sign of words - q is kept. A value at or above q stays in words unreduced, so the
  // returned mask is the sole sign of it.
  for (int i = 0; i < kWords; ++i) borrow = (borrow + words[i] - k.q[i]) >> 32;
  return static_cast<uint32_t>(borrow);  // all ones when below q
}

int Scalar448::DecodeReduce(uint32_t words[14], const uint8_t* bytes, int32_t length) {
  if (length < 0 || length > 4096) return kEdwardsRange;
  uint32_t value[1024] = {};
  for (int i = 0; i < length; ++i) value[i / 4] |= uint32_t{bytes[i]} << (8 * (i % 4));
  // Length 114 gives (114 + 3) / 4 = 29 words, the last holding two bytes. Length 0 gives no words
  // and a zero result.
  ReduceLong(words, value, (length + 3) / 4, Constants());
  volatile uint32_t* wipe = value;
  for (int i = 0; i < (length + 3) / 4; ++i) wipe[i] = 0;
  return 0;
}

// Writes length / 4 whole words, so with length 57 byte 56 keeps whatever the caller put there.
void Scalar448::Encode(uint8_t* bytes, const uint32_t* words, int32_t length) {
  for (int i = 0; i < length / 4; ++i) {
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
}

// With the comb adjustment, 2 out - (2^448 - 1) = k (mod q), so a set bit i of out stands for +2^i
// and a clear one for -2^i, and no digit is zero. In four bits, k = 5 gives (5 + 15) / 2 = 10 =
// 1010b, which reads 8 - 4 + 2 - 1 = 5.
void Scalar448::HalveAdjusted(uint32_t out[14], const uint32_t k[14], int words,
                              const uint32_t adjustments[2][14]) {
  const uint32_t odd = 0u - (k[0] & 1);
  uint32_t sum[15];
  uint64_t carry = 0;
  for (int i = 0; i < 14; ++i) {
    const uint32_t adj = (adjustments[0][i] & ~odd) | (adjustments[1][i] & odd);
    carry += (i < words ? uint64_t{k[i]} : 0) + adj;
    sum[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  // The sum can pass 2^448; this word then supplies the top bit of out[13].
  sum[14] = static_cast<uint32_t>(carry);
  for (int i = 0; i < 14; ++i) out[i] = (sum[i] >> 1) | (sum[i + 1] << 31);
}

int Scalar448::CombRecode(uint32_t out[14], const uint32_t* scalar, int bits) {
  if (bits < 0 || bits > 448) return 0;
  uint32_t copy[14] = {};
  for (int i = 0; i < (bits + 31) / 32; ++i) copy[i] = scalar[i];
  // Bits of the last word beyond the stated size are dropped: 446 bits keep the low 30 of
  // copy[13]. At 448 the test is false, which also avoids indexing copy[14].
  if (bits % 32) copy[bits / 32] &= (1u << (bits % 32)) - 1;
  HalveAdjusted(out, copy, 14, Constants().adjust.comb);
  return 1;
}

}  // namespace tavrel

// Schoolbook magnitude arithmetic with 64-bit intermediate products.
#include "pubkey/bigint/magnitude.h"

#include <algorithm>

#include "pubkey/constant_time.h"
#include "pubkey/edwards/ct_declassify.h"

namespace tavrel::magnitude {

// Works from the last word, the least significant, towards the first. The sum is built in a local
// array and moved into out at the end, so a and b may point into out, and a failed allocation
// leaves out as it was.
int Add(const uint32_t* a, int32_t al, const uint32_t* b, int32_t bl, WordArray& out) {
  // The loop runs over the longer operand; once j drops below zero, the shorter one counts as zero
  // words.
  if (al < bl) {
    std::swap(a, b);
    std::swap(al, bl);
  }
  WordArray sum;
  if (int result = sum.Allocate(al + 1)) return result;
  uint64_t carry = 0;
  int32_t i = al - 1, j = bl - 1;
  for (; i >= 0; --i, --j) {
    carry += a[i];
    if (j >= 0) carry += b[j];
    sum[i + 1] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  sum[0] = static_cast<uint32_t>(carry);
  out = std::move(sum);
  return 0;
}

int Subtract(const uint32_t* a, int32_t al, const uint32_t* b, int32_t bl, WordArray& out) {
  WordArray diff;
  if (int result = diff.Allocate(al)) return result;
  int64_t borrow = 0;
  for (int32_t i = al - 1, j = bl - 1; i >= 0; --i, --j) {
    int64_t d = static_cast<int64_t>(a[i]) - (j >= 0 ? b[j] : 0) + borrow;
    diff[i] = static_cast<uint32_t>(d);
    // The shift carries the sign down, so borrow is 0 or -1. For 0 - 1 in a word, d is -1: the
    // word becomes 0xffffffff and -1 goes on to the next. With a >= b the last borrow is 0.
    borrow = d >> 32;
  }
  out = std::move(diff);
  return 0;
}

int Multiply(const uint32_t* a, int32_t al, const uint32_t* b, int32_t bl, WordArray& out) {
  WordArray product;
  if (int result = product.Allocate(al + bl)) return result;
  if (al == 0 || bl == 0) {
    out = std::move(product);
    return 0;
  }
  uint32_t* z = product.Data();
  for (int32_t j = bl - 1; j >= 0; --j) {
    uint64_t carry = 0;
    const uint64_t bj = b[j];
    int32_t k = j + al;
    for (int32_t i = al - 1; i >= 0; --i, --k) {
      // Cannot overflow: (2^32 - 1)^2 plus two words of at most 2^32 - 1 is exactly 2^64 - 1. The
      // first row reads z before writing it, so the words have to start at zero.
      carry += a[i] * bj + z[k];
      z[k] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    // Here k equals j, a word no earlier row has reached, so the carry is stored, not added.
    z[k] = static_cast<uint32_t>(carry);
  }
  out = std::move(product);
  return 0;
}

int Square(const uint32_t* a, int32_t al, WordArray& out) {
  WordArray square;
  if (int result = square.Allocate(2 * al)) return result;
  uint32_t* z = square.Data();
  const int32_t zl = 2 * al;
  // The cross products a[i] * a[j], i < j, once each.
  for (int32_t i = al - 1; i > 0; --i) {
    uint64_t carry = 0;
    const uint64_t ai = a[i];
    int32_t k = 0;  // a[i] * a[j] lands on word i + j + 1
    for (int32_t j = i - 1; j >= 0; --j) {
      k = i + j + 1;
      carry += ai * a[j] + z[k];
      z[k] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    // The row's carry goes on from word i, the one above the last product, until it is used up.
    for (k = i; carry && k >= 0; --k) {
      carry += z[k];
      z[k] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }
  // Double them, then add the squares of the words.
  uint32_t top = 0;
  // The cross products sum to less than half of a * a, so no bit is shifted out of word 0.
  for (int32_t k = zl - 1; k >= 0; --k) {
    uint32_t w = z[k];
    z[k] = (w << 1) | top;
    top = w >> 31;
  }
  uint64_t carry = 0;
  for (int32_t i = al - 1; i >= 0; --i) {
    // The square of a[i] covers words 2i and 2i + 1: with al = 2, a[1] goes to words 2 and 3, a[0]
    // to words 0 and 1.
    uint64_t sq = static_cast<uint64_t>(a[i]) * a[i];
    carry += static_cast<uint32_t>(sq);
    carry += z[2 * i + 1];
    z[2 * i + 1] = static_cast<uint32_t>(carry);
    carry = (carry >> 32) + (sq >> 32) + z[2 * i];
    z[2 * i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  out = std::move(square);
  return 0;
}

int32_t LeadingZeroWords(const uint32_t* a, int32_t al) {
  int32_t i = 0;
  while (i < al && a[i] == 0) ++i;
  return i;
}

int32_t LeadingZeroWordsFixedTime(const uint32_t* a, int32_t al) {
  uint32_t allZero = ~0u;  // all ones while every word so far is zero
  uint32_t skip = 0;
  for (int32_t i = 0; i < al; ++i) {
    // For a non-zero x, x or its negation has the top bit set; for zero neither has. Words {0, 0,
    // 5, 0} give a skip of 2, since allZero stays clear after the 5.
    const uint32_t nonZero = (a[i] | (0u - a[i])) >> 31;
    allZero &= ct::MaskFromBit<uint32_t>(nonZero ^ 1u);
    skip += allZero & 1u;
  }
  // The word count of a number is public; only the scan must not depend on the values.
  TAVREL_DECLASSIFY(&skip, sizeof skip);
  return static_cast<int32_t>(skip);
}

int32_t BitLengthOfWord(uint32_t w) {
  int32_t n = 0;
  while (w) {
    ++n;
    w >>= 1;
  }
  return n;
}

int32_t TrailingZeros(uint32_t w) {
  // Without this the loop below would never end for zero.
  if (!w) return 32;
  int32_t n = 0;
  while (!(w & 1)) {
    ++n;
    w >>= 1;
  }
  return n;
}

}  // namespace tavrel::magnitude

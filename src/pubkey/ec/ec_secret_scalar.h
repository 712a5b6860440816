// Loading, comparing and writing secret scalars and coordinates without a branch or an address
// that depends on their value: the private scalar, a nonce candidate, a shared secret. Only the
// widths (public) steer the loops; verdicts that refuse a key or a candidate are declassified for
// the constant-time check (TAVREL_CT_VALIDATION), where TAVREL_CLASSIFY also marks bytes secret.
#pragma once

#include <cstdint>

#include "pubkey/ec/fixed_big_integer.h"
#include "pubkey/edwards/ct_declassify.h"

#if defined(TAVREL_CT_VALIDATION)
#define TAVREL_CLASSIFY(pointer, size) VALGRIND_MAKE_MEM_UNDEFINED(pointer, size)
#else
#define TAVREL_CLASSIFY(pointer, size) ((void)(pointer), (void)(size))
#endif

namespace tavrel {

// The big-endian bytes as a number of exactly `words` words (count = words); 1401 when a byte
// beyond the last maxBytes (at most 4 words) is non-zero.
int LoadSecretScalar(const uint8_t* bytes, int32_t length, int32_t maxBytes, int32_t words,
                     FixedBigInteger& out);
// x >> bits over `words` words, count unchanged.
void SecretShiftRight(FixedBigInteger& x, int32_t words, int32_t bits);
// All ones when a < b over `words` words, else zero.
uint32_t SecretLessMask(const FixedBigInteger& a, const FixedBigInteger& b, int32_t words);
// All ones when x is zero over `words` words, else zero.
uint32_t SecretZeroMask(const FixedBigInteger& x, int32_t words);
// The low `width` bytes of x, big-endian; x must be below 2^(8 width).
int SecretToFixedBytes(const FixedBigInteger& x, int32_t width, ByteString& out);
// Declassifies a verdict computed from secrets and returns it.
inline bool PublicVerdict(uint32_t mask) {
  TAVREL_DECLASSIFY(&mask, sizeof mask);
  return mask != 0;
}

}  // namespace tavrel

// FixedBigInteger::FillRandom: random words from the caller's RandomSource.
#include "crypto/random_source.h"
#include "pubkey/ec/fixed_big_integer.h"

namespace tavrel {

// Overwrites the target's low n words with generated bytes; an n above the capacity is refused
// before the target is touched.
int FixedBigInteger::FillRandom(FixedBigInteger& target, int32_t n, RandomSource& source) {
  if (n > kCapacity) return kResultFixedOverflow;
  // Count 0 would stand for an absent coordinate, so at least one word is drawn.
  if (n < 1) n = 1;
  target.SetZero();
  if (int e = source.Generate(reinterpret_cast<uint8_t*>(target.words), 0, 4 * n)) return e;
  target.count = n;
  target.nonNegative = 1;
  return 0;
}

}  // namespace tavrel

/*
 * Compresses each 64-byte block through two 80-step lines that start from the same chaining values
 * and do not touch each other until the block ends, when both are mixed into the state. Tables
 * give each step its message word and rotation, so one loop drives both lines. The shared message
 * handling counts bytes, pads, and stores all five words little-endian as a 20-byte digest.
 * RIPEMD160Final leaves the count and chaining values in place, so RIPEMD160Init must come before
 * another message.
 */
#include "crypto/hash/ripemd160.h"

#include <cstring>

#include "crypto/hash/merkle_damgard.h"

namespace tavrel {
namespace {

using namespace hashbytes;

// Message word order and rotation of each step, left line then right line.
const uint8_t kWordLeft[80] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
                               7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
                               3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,
                               1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,
                               4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13};
// Each row of 16 is one round and uses every message word exactly once. The first row starts at 5
// and steps by 9 modulo 16.
const uint8_t kWordRight[80] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                                6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                                15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                                8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,
                                12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// The rotations of both lines lie between 5 and 15, so no step rotates by 0 or by a full word.
const uint8_t kShiftLeft[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                                7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                                11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                                11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,
                                9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
const uint8_t kShiftRight[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                                 9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                                 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                                 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,
                                 8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
const uint32_t kConstLeft[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
const uint32_t kConstRight[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// Round 1 uses x to choose between y and z, round 3 uses z to choose between x and y. The default
// case is round 4.
inline uint32_t F(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0:
      return x ^ y ^ z;
    case 1:
      return (x & y) | (~x & z);
    case 2:
      return (x | ~y) ^ z;
    case 3:
      return (x & z) | (y & ~z);
    default:
      return x ^ (y | ~z);
  }
}

void Compress(uint32_t* state, const uint8_t* data, std::size_t blocks) {
  while (blocks--) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(data + 4 * i);
    uint32_t al = state[0], bl = state[1], cl = state[2], dl = state[3], el = state[4];
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int j = 0; j < 80; ++j) {
      const int round = j >> 4;
      // Computed before the variables shift along, because it needs the old al and el. At step 20,
      // in round 1, the left line adds word 10 and rotates by 11.
      uint32_t t =
          Rotl32(al + F(round, bl, cl, dl) + x[kWordLeft[j]] + kConstLeft[round], kShiftLeft[j]) +
          el;
      al = el;
      el = dl;
      dl = Rotl32(cl, 10);
      cl = bl;
      bl = t;
      // The right line takes the functions in reverse order but its constants by round: step 20
      // uses function 3, word 0 and a rotation of 12.
      t = Rotl32(ar + F(4 - round, br, cr, dr) + x[kWordRight[j]] + kConstRight[round],
                 kShiftRight[j]) +
          er;
      ar = er;
      er = dr;
      dr = Rotl32(cr, 10);
      cr = br;
      br = t;
    }
    // Each new word adds the old next word, one value from the left line and one from the right.
    // The new state[0] waits in t because state[4] still needs the old one.
    const uint32_t t = state[1] + cl + dr;
    state[1] = state[2] + dl + er;
    state[2] = state[3] + el + ar;
    state[3] = state[4] + al + br;
    state[4] = state[0] + bl + cr;
    state[0] = t;
    data += 64;
  }
}

}  // namespace

void RIPEMD160Init(RIPEMD160Context& ctx) {
  StartMessage(ctx, kMD4FamilyInitial);
}

void RIPEMD160Update(RIPEMD160Context& ctx, const void* data, uint32_t length) {
  Absorb64<CountUnit::kBytes, Compress>(ctx, data, length);
}

const uint8_t* RIPEMD160Final(RIPEMD160Context& ctx) {
  Finish64<CountUnit::kBytes, Endian::kLittle, 5, Compress>(ctx);
  return ctx.digest;
}

int RIPEMD160Copy(RIPEMD160Context& destination, const RIPEMD160Context& source) {
  std::memcpy(&destination, &source, sizeof destination);
  return 0;
}

}  // namespace tavrel

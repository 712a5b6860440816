/*
 * Supplies the MD4 compression function and plugs it into the shared 64-byte-block handling, with
 * a byte count and little-endian words. A message goes through MD4Init, any number of MD4Update
 * calls and MD4Final, after which the context needs MD4Init again.
 */
#include "crypto/hash/md4.h"

#include <cstring>

#include "crypto/hash/merkle_damgard.h"

namespace tavrel {
namespace {

using namespace hashbytes;

// Takes the bit of y where x is 1 and the bit of z where x is 0, since z ^ y ^ z = y.
#define MD4_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD4_G(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define MD4_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD4_R1(a, b, c, d, k, s) a = Rotl32(a + MD4_F(b, c, d) + x[k], s);
#define MD4_R2(a, b, c, d, k, s) a = Rotl32(a + MD4_G(b, c, d) + x[k] + 0x5a827999u, s);
#define MD4_R3(a, b, c, d, k, s) a = Rotl32(a + MD4_H(b, c, d) + x[k] + 0x6ed9eba1u, s);

void Compress(uint32_t* state, const uint8_t* data, std::size_t blocks) {
  while (blocks--) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(data + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int k = 0; k < 16; k += 4) {
      MD4_R1(a, b, c, d, k, 3)
      MD4_R1(d, a, b, c, k + 1, 7)
      MD4_R1(c, d, a, b, k + 2, 11)
      MD4_R1(b, c, d, a, k + 3, 19)
    }
    for (int k = 0; k < 4; ++k) {
      MD4_R2(a, b, c, d, k, 3)
      MD4_R2(d, a, b, c, k + 4, 5)
      MD4_R2(c, d, a, b, k + 8, 9)
      MD4_R2(b, c, d, a, k + 12, 13)
    }
    // With the offsets 0, 8, 4 and 12 below, this gives the word order 0, 8, 4, 12, 2, 10, 6, 14,
    // 1, 9, 5, 13, 3, 11, 7, 15.
    static const int kOrder3[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
      const int k = kOrder3[i];
      MD4_R3(a, b, c, d, k, 3)
      MD4_R3(d, a, b, c, k + 8, 9)
      MD4_R3(c, d, a, b, k + 4, 11)
      MD4_R3(b, c, d, a, k + 12, 15)
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    data += 64;
  }
}

}  // namespace

void MD4Init(MD4Context& ctx) {
  StartMessage(ctx, kMD4FamilyInitial);
}

void MD4Update(MD4Context& ctx, const void* data, uint32_t length) {
  Absorb64<CountUnit::kBytes, Compress>(ctx, data, length);
}

const uint8_t* MD4Final(MD4Context& ctx) {
  Finish64<CountUnit::kBytes, Endian::kLittle, 4, Compress>(ctx);
  // Has to follow Finish64, which builds the digest from these words.
  std::memset(ctx.state, 0, sizeof ctx.state);
  return ctx.digest;
}

int MD4Copy(MD4Context& destination, const MD4Context& source) {
  std::memcpy(&destination, &source, sizeof destination);
  return 0;
}

}  // namespace tavrel

#include "crypto/hash/md4.h"

#include <cstring>

#include "crypto/hash/hash_bytes.h"

namespace tavrel {
namespace {

using namespace hashbytes;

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

auto Compressor(MD4Context& ctx) {
  return [&ctx](const uint8_t* blocks, std::size_t n) { Compress(ctx.state, blocks, n); };
}

}  // namespace

void MD4Init(MD4Context& ctx) {
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  ctx.count[0] = ctx.count[1] = 0;
  std::memset(ctx.buffer, 0, sizeof ctx.buffer);
  std::memset(ctx.digest, 0, sizeof ctx.digest);
}

void MD4Update(MD4Context& ctx, const void* data, uint32_t length) {
  if (length == 0) return;
  const std::size_t used = ctx.count[0] & 63;
  ctx.count[0] += length;
  if (ctx.count[0] < length) ++ctx.count[1];
  FeedBlocks<64>(ctx.buffer, used, static_cast<const uint8_t*>(data), length, Compressor(ctx));
}

const uint8_t* MD4Final(MD4Context& ctx) {
  uint8_t lengthField[8];
  StoreLE32(lengthField, ctx.count[0] << 3);
  StoreLE32(lengthField + 4, (ctx.count[1] << 3) | (ctx.count[0] >> 29));
  PadFinal<64, 8>(ctx.buffer, ctx.count[0] & 63, lengthField, Compressor(ctx));
  for (int i = 0; i < 4; ++i) {
    StoreLE32(ctx.digest + 4 * i, ctx.state[i]);
    ctx.state[i] = 0;
  }
  ctx.digest[16] = 0;
  return ctx.digest;
}

int MD4Copy(MD4Context& destination, const MD4Context& source) {
  std::memcpy(&destination, &source, sizeof destination);
  return 0;
}

}  // namespace tavrel

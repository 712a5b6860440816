/*
 * Hashes 64-byte blocks with big-endian words and a count in bits, choosing in each Compress call
 * between the SHA instructions and the portable rounds. A context goes from SHA1Init through
 * SHA1Update to SHA1Final. Two flags steer it: overflow blocks further input and the digest, and
 * computed lets SHA1Final hand out a stored digest again.
 */
#include "crypto/hash/sha1.h"

#include <cstring>

#include "crypto/hash/merkle_damgard.h"
#include "platform/cpu_features.h"

namespace tavrel {

using namespace hashbytes;

namespace sha1detail {

// Rounds on a rolling 16-word schedule, the five working variables renamed instead of moved.
#define SHA1_W(i) \
  (w[(i)&15] = Rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// Rounds 0 to 15 read the loaded words directly; SHA1_W would overwrite them.
#define SHA1_R0(a, b, c, d, e, i)                               \
  e += ((b & (c ^ d)) ^ d) + w[i] + 0x5a827999u + Rotl32(a, 5); \
  b = Rotl32(b, 30);
// SHA1_W replaces the oldest word, so it must run once per round and in order. Round 16 combines
// words 13, 8, 2 and 0 and stores the result in w[0].
#define SHA1_R1(a, b, c, d, e, i)                                    \
  e += ((b & (c ^ d)) ^ d) + SHA1_W(i) + 0x5a827999u + Rotl32(a, 5); \
  b = Rotl32(b, 30);
#define SHA1_R2(a, b, c, d, e, i)                            \
  e += (b ^ c ^ d) + SHA1_W(i) + 0x6ed9eba1u + Rotl32(a, 5); \
  b = Rotl32(b, 30);
#define SHA1_R3(a, b, c, d, e, i)                                          \
  e += (((b | c) & d) | (b & c)) + SHA1_W(i) + 0x8f1bbcdcu + Rotl32(a, 5); \
  b = Rotl32(b, 30);
#define SHA1_R4(a, b, c, d, e, i)                            \
  e += (b ^ c ^ d) + SHA1_W(i) + 0xca62c1d6u + Rotl32(a, 5); \
  b = Rotl32(b, 30);
// After five rounds the names are back in their starting places, so groups can be chained. Rounds
// 15 to 19 are written singly because the schedule begins at 16, inside a group.
#define SHA1_FIVE(R, i)     \
  R(a, b, c, d, e, (i) + 0) \
  R(e, a, b, c, d, (i) + 1) \
  R(d, e, a, b, c, (i) + 2) \
  R(c, d, e, a, b, (i) + 3) \
  R(b, c, d, e, a, (i) + 4)

void CompressPortable(uint32_t* state, const uint8_t* data, std::size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  while (blocks--) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBE32(data + 4 * i);
    SHA1_FIVE(SHA1_R0, 0)
    SHA1_FIVE(SHA1_R0, 5)
    SHA1_FIVE(SHA1_R0, 10)
    SHA1_R0(a, b, c, d, e, 15)
    SHA1_R1(e, a, b, c, d, 16)
    SHA1_R1(d, e, a, b, c, 17)
    SHA1_R1(c, d, e, a, b, 18)
    SHA1_R1(b, c, d, e, a, 19)
    SHA1_FIVE(SHA1_R2, 20)
    SHA1_FIVE(SHA1_R2, 25)
    SHA1_FIVE(SHA1_R2, 30)
    SHA1_FIVE(SHA1_R2, 35)
    SHA1_FIVE(SHA1_R3, 40)
    SHA1_FIVE(SHA1_R3, 45)
    SHA1_FIVE(SHA1_R3, 50)
    SHA1_FIVE(SHA1_R3, 55)
    SHA1_FIVE(SHA1_R4, 60)
    SHA1_FIVE(SHA1_R4, 65)
    SHA1_FIVE(SHA1_R4, 70)
    SHA1_FIVE(SHA1_R4, 75)
    a = state[0] += a;
    // Like the other four, b takes the new chaining value as well, so the next block starts
    // without reloading state.
    b = state[1] += b;
    c = state[2] += c;
    d = state[3] += d;
    e = state[4] += e;
    data += 64;
  }
}

bool HaveShaNi() {
  CpuFeatures f = ActiveCpuFeatures();
  return f.sha && f.sse41 && f.ssse3;
}

}  // namespace sha1detail

namespace {

void Compress(uint32_t* state, const uint8_t* blocks, std::size_t count) {
#if defined(__i386__) || defined(__x86_64__)
  if (sha1detail::HaveShaNi()) return sha1detail::CompressShaNi(state, blocks, count);
#endif
  sha1detail::CompressPortable(state, blocks, count);
}

}  // namespace

void SHA1Init(SHA1Context& ctx) {
  StartMessage(ctx, kMD4FamilyInitial);
  ctx.computed = 0;
  ctx.overflow = 0;
}

int SHA1Update(SHA1Context& ctx, const void* data, uint32_t length) {
  if (ctx.overflow) return ctx.overflow;
  const uint64_t bits = MessageBits<CountUnit::kBits>(ctx.count);
  // A sum past 64 bits wraps and comes out smaller: a count of 2^64 - 8 bits plus one byte gives
  // 0. The data is then not absorbed, and later calls fail too.
  if (bits + uint64_t{length} * 8 < bits) {
    ctx.overflow = 1;
    return ctx.overflow;
  }
  Absorb64<CountUnit::kBits, Compress>(ctx, data, length);
  return 0;
}

const uint8_t* SHA1Final(SHA1Context& ctx) {
  if (ctx.overflow) return nullptr;
  // A repeated call must not pad again, as the chaining values already include the padding.
  if (ctx.computed) return ctx.digest;
  Finish64<CountUnit::kBits, Endian::kBig, 5, Compress>(ctx);
  Wipe(ctx.buffer, sizeof ctx.buffer);
  // Cleared only after Finish64, which takes the length field and the buffer position from the
  // count.
  ctx.count[0] = ctx.count[1] = 0;
  ctx.computed = 1;
  return ctx.digest;
}

int SHA1Copy(SHA1Context& destination, const SHA1Context& source) {
  std::memcpy(&destination, &source, sizeof destination);
  return 0;
}

}  // namespace tavrel

/*
 * Computes Poly1305 one-time tags over data that arrives in pieces. SetKey splits the 32-byte key
 * into a multiplier r, stored with some of its powers, and a pad. Update cuts the data into
 * 16-byte blocks for Blocks, which advances the accumulator h_, and Finish absorbs a short tail,
 * reduces h_ and adds the pad. The arithmetic exists twice, on 44-bit limbs where the compiler has
 * a 128-bit integer and on 26-bit limbs elsewhere; both can pass runs of blocks to vector code.
 * Finish clears the key, so each message starts with SetKey.
 */
#include "crypto/cipher/poly1305.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/poly1305_simd.h"
#include "platform/cpu_features.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

// h = h * r modulo 2^130 - 5 on 26-bit limbs (h carried on entry and on return).
void MulMod26(uint32_t h[5], const uint32_t r32[5]) {
  const uint64_t r[5] = {r32[0], r32[1], r32[2], r32[3], r32[4]};
  // Five limbs of 26 bits end at 2^130, which equals 5 modulo the prime. A product that lands
  // there or above comes back times 5: h1 * r4 has weight 2^130 and enters d0 as h1 * s4.
  const uint64_t s1 = r[1] * 5, s2 = r[2] * 5, s3 = r[3] * 5, s4 = r[4] * 5;
  const uint64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
  uint64_t d0 = h0 * r[0] + h1 * s4 + h2 * s3 + h3 * s2 + h4 * s1;
  uint64_t d1 = h0 * r[1] + h1 * r[0] + h2 * s4 + h3 * s3 + h4 * s2;
  uint64_t d2 = h0 * r[2] + h1 * r[1] + h2 * r[0] + h3 * s4 + h4 * s3;
  uint64_t d3 = h0 * r[3] + h1 * r[2] + h2 * r[1] + h3 * r[0] + h4 * s4;
  uint64_t d4 = h0 * r[4] + h1 * r[3] + h2 * r[2] + h3 * r[1] + h4 * r[0];
  uint32_t c = static_cast<uint32_t>(d0 >> 26);
  h[0] = static_cast<uint32_t>(d0) & 0x3FFFFFF;
  d1 += c, c = static_cast<uint32_t>(d1 >> 26), h[1] = static_cast<uint32_t>(d1) & 0x3FFFFFF;
  d2 += c, c = static_cast<uint32_t>(d2 >> 26), h[2] = static_cast<uint32_t>(d2) & 0x3FFFFFF;
  d3 += c, c = static_cast<uint32_t>(d3 >> 26), h[3] = static_cast<uint32_t>(d3) & 0x3FFFFFF;
  d4 += c, c = static_cast<uint32_t>(d4 >> 26), h[4] = static_cast<uint32_t>(d4) & 0x3FFFFFF;
  // The carry out of the top limb stands for a multiple of 2^130, so it returns to limb 0 times 5.
  // The last carry goes into h[1] without another mask, so that limb may slightly exceed 26 bits.
  h[0] += c * 5, c = h[0] >> 26, h[0] &= 0x3FFFFFF;
  h[1] += c;
}

// r, r^2, r^3 and r^4 in 26-bit limbs from the first 16 key bytes, clamped.
void Powers26(const uint8_t key[16], uint32_t powers[4][5]) {
  // Limb i starts at bit 26 * i: bit 26 is byte 3, bit 2, so the load starts at byte 3 and shifts
  // by 2. The last limb starts at bit 104, reached by loading from byte 12 and shifting by 8. The
  // masks cut the limb and clear the clamped bits in one step.
  powers[0][0] = Load32LE(key) & 0x3FFFFFF;
  powers[0][1] = (Load32LE(key + 3) >> 2) & 0x3FFFF03;
  powers[0][2] = (Load32LE(key + 6) >> 4) & 0x3FFC0FF;
  powers[0][3] = (Load32LE(key + 9) >> 6) & 0x3F03FFF;
  powers[0][4] = (Load32LE(key + 12) >> 8) & 0x00FFFFF;
  for (int p = 1; p < 4; ++p) {
    for (int i = 0; i < 5; ++i) powers[p][i] = powers[p - 1][i];
    MulMod26(powers[p], powers[0]);
  }
}

// The processor's vector paths for whole blocks: four at a time on AVX2, and in the 32-bit build
// two on SSE2 (natively the 64-bit scalar code beats two lanes). h: 26-bit limbs. Returns the
// number of blocks absorbed.
size_t VectorBlocks(uint32_t h[5], const uint32_t powers[4][5], const uint8_t* m, size_t blocks,
                    uint32_t hibit) {
#if defined(__i386__) || defined(__x86_64__)
  const CpuFeatures cpu = ActiveCpuFeatures();
  size_t done = 0;
  if (cpu.avx2 && blocks >= 4) {
    // Rounded down to a multiple of four: of 11 blocks, 8 go here and 3 remain.
    done = blocks & ~size_t{3};
    poly1305_simd::BlocksAvx2(h, powers, m, done, hibit);
  }
#if defined(__i386__)
  // The 32-bit build takes pairs from what is left, so those 3 become one pair and one block for
  // the caller's scalar loop.
  if (cpu.sse2 && blocks - done >= 2) {
    const size_t pairs = (blocks - done) & ~size_t{1};
    if (cpu.avx2)
      poly1305_simd::BlocksAvx(h, powers[0], powers[1], m + 16 * done, pairs, hibit);
    else
      poly1305_simd::BlocksSse2(h, powers[0], powers[1], m + 16 * done, pairs, hibit);
    done += pairs;
  }
#endif
  return done;
#else
  (void)h, (void)powers, (void)m, (void)blocks, (void)hibit;
  return 0;
#endif
}

}  // namespace

Poly1305Context::~Poly1305Context() {
  Reset();
}

// Clears key, accumulator and buffered bytes. SetKey calls it so that nothing carries over from an
// earlier message, and Finish and the destructor so that no key material stays behind.
void Poly1305Context::Reset() {
  Wipe(r_, sizeof r_);
  rSquare2_ = 0;
  Wipe(powers26_, sizeof powers26_);
  Wipe(h_, sizeof h_);
  Wipe(pad_, sizeof pad_);
  Wipe(buffer_, sizeof buffer_);
  buffered_ = 0;
}

#ifdef __SIZEOF_INT128__

// Three limbs of 44, 44 and 42 bits; the products are 128-bit.
using U128 = unsigned __int128;
constexpr uint64_t kMask44 = 0xFFFFFFFFFFF, kMask42 = 0x3FFFFFFFFFF;

namespace {

// (a0, a1, a2) times (b0, b1, b2) modulo 2^130 - 5, carried back into 44/44/42-bit limbs.
void MulMod(uint64_t& a0, uint64_t& a1, uint64_t& a2, uint64_t b0, uint64_t b1, uint64_t b2) {
  // Limbs start at bits 0, 44 and 88, so a1 * b2 has weight 2^132, four times 2^130. Folding it
  // back therefore takes 4 * 5 = 20, written as 5 << 2.
  const uint64_t s1 = b1 * (5 << 2), s2 = b2 * (5 << 2);
  U128 d0 = U128{a0} * b0 + U128{a1} * s2 + U128{a2} * s1;
  U128 d1 = U128{a0} * b1 + U128{a1} * b0 + U128{a2} * s2;
  U128 d2 = U128{a0} * b2 + U128{a1} * b1 + U128{a2} * b0;
  uint64_t c = static_cast<uint64_t>(d0 >> 44);
  a0 = static_cast<uint64_t>(d0) & kMask44;
  d1 += c, c = static_cast<uint64_t>(d1 >> 44), a1 = static_cast<uint64_t>(d1) & kMask44;
  // The top limb is only 42 bits wide, which puts its carry exactly at 2^130, ready for the factor
  // 5 on the next line.
  d2 += c, c = static_cast<uint64_t>(d2 >> 42), a2 = static_cast<uint64_t>(d2) & kMask42;
  a0 += c * 5, c = a0 >> 44, a0 &= kMask44;
  a1 += c;
}

}  // namespace

void Poly1305Context::SetKey(const uint8_t key[32]) {
  Reset();
  uint64_t t0 = Load64LE(key), t1 = Load64LE(key + 8);
  // Each mask both cuts the limb and applies the clamp. The second limb joins the top 20 bits of
  // t0 with the low 24 of t1, and the third starts at bit 88, which is bit 24 of t1.
  r_[0] = t0 & 0xFFC0FFFFFFF;
  r_[1] = ((t0 >> 44) | (t1 << 20)) & 0xFFFFFC0FFFF;
  r_[2] = (t1 >> 24) & 0x00FFFFFFC0F;
  // r^2 in limbs 3-5 of the same array: two blocks per multiplication chain step.
  uint64_t q0 = r_[0], q1 = r_[1], q2 = r_[2];
  MulMod(q0, q1, q2, r_[0], r_[1], r_[2]);
  // The third limb of r^2 has its own field, rSquare2_, because r_ is shared with the five-limb
  // version.
  r_[3] = q0, r_[4] = q1, rSquare2_ = q2;
  // The vector code needs 26-bit limbs, so r is kept in both forms.
  Powers26(key, powers26_);
  for (int i = 0; i < 4; ++i) pad_[i] = Load32LE(key + 16 + 4 * i);
}

void Poly1305Context::Blocks(const uint8_t* m, size_t blocks, bool full) {
  // The bit above a full 16-byte block is 2^128, which is bit 40 of the limb starting at bit 88. A
  // padded tail passes full as false, since its marker byte is already in the buffer.
  const uint64_t hibit = full ? uint64_t{1} << 40 : 0;
  const uint64_t r0 = r_[0], r1 = r_[1], r2 = r_[2];
  const uint64_t s1 = r1 * (5 << 2), s2 = r2 * (5 << 2);
  const uint64_t q0 = r_[3], q1 = r_[4], q2 = rSquare2_;
  const uint64_t t1q = q1 * (5 << 2), t2q = q2 * (5 << 2);
  uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2];
  if (blocks >= 4) {
    // The vector path works on 26-bit limbs: h goes over and back, carried at both ends.
    uint64_t c = h1 >> 44;
    // The scalar steps leave their last carry in h1, and it must move up before the limbs are cut
    // apart, or the bits above 44 would be lost.
    h1 &= kMask44, h2 += c;
    // Recuts h at bits 26, 52, 78 and 104. Bit 52 is bit 8 of h1, and the fourth limb joins the
    // top 10 bits of h1 with the low 16 of h2.
    uint32_t h26[5] = {static_cast<uint32_t>(h0 & 0x3FFFFFF),
                       static_cast<uint32_t>(((h0 >> 26) | (h1 << 18)) & 0x3FFFFFF),
                       static_cast<uint32_t>((h1 >> 8) & 0x3FFFFFF),
                       static_cast<uint32_t>(((h1 >> 34) | (h2 << 10)) & 0x3FFFFFF),
                       static_cast<uint32_t>(h2 >> 16)};
    // The marker moves from bit 40 to bit 24, because the top 26-bit limb starts at bit 104 and
    // 104 + 24 is again 128.
    const size_t done = VectorBlocks(h26, powers26_, m, blocks, static_cast<uint32_t>(hibit >> 16));
    // With no blocks done the converted copy is dropped, and h0 to h2 still hold the same value.
    if (done) {
      // The pieces are added, not ORed, because a 26-bit limb may hold a little more than 26 bits
      // and overlap its neighbour. The carries after this restore the 44-bit limits.
      h0 = h26[0] + (uint64_t{h26[1] & 0x3FFFF} << 26);
      h1 = (uint64_t{h26[1]} >> 18) + (uint64_t{h26[2]} << 8) + (uint64_t{h26[3] & 0x3FF} << 34);
      h2 = (uint64_t{h26[3]} >> 10) + (uint64_t{h26[4]} << 16);
      c = h0 >> 44, h0 &= kMask44, h1 += c;
      c = h1 >> 44, h1 &= kMask44, h2 += c;
      m += 16 * done;
      blocks -= done;
    }
  }
  // Pairs: h = (h + m1) r^2 + m2 r, one carry chain for two blocks.
  for (; blocks >= 2; blocks -= 2, m += 32) {
    uint64_t a0 = Load64LE(m), a1 = Load64LE(m + 8), b0 = Load64LE(m + 16), b1 = Load64LE(m + 24);
    h0 += a0 & kMask44;
    h1 += ((a0 >> 44) | (a1 << 20)) & kMask44;
    h2 += ((a1 >> 24) & kMask42) | hibit;
    uint64_t m0 = b0 & kMask44, m1 = ((b0 >> 44) | (b1 << 20)) & kMask44,
             m2 = ((b1 >> 24) & kMask42) | hibit;
    // The first block is already in h, which is multiplied by r^2, and the second by r. The six
    // products per limb are summed unreduced, which 128 bits hold easily. Five blocks without the
    // vector path make two pairs and one single block.
    U128 d0 = U128{h0} * q0 + U128{h1} * t2q + U128{h2} * t1q + U128{m0} * r0 + U128{m1} * s2 +
              U128{m2} * s1;
    U128 d1 = U128{h0} * q1 + U128{h1} * q0 + U128{h2} * t2q + U128{m0} * r1 + U128{m1} * r0 +
              U128{m2} * s2;
    U128 d2 = U128{h0} * q2 + U128{h1} * q1 + U128{h2} * q0 + U128{m0} * r2 + U128{m1} * r1 +
              U128{m2} * r0;
    uint64_t c = static_cast<uint64_t>(d0 >> 44);
    h0 = static_cast<uint64_t>(d0) & kMask44;
    d1 += c, c = static_cast<uint64_t>(d1 >> 44), h1 = static_cast<uint64_t>(d1) & kMask44;
    d2 += c, c = static_cast<uint64_t>(d2 >> 42), h2 = static_cast<uint64_t>(d2) & kMask42;
    h0 += c * 5, c = h0 >> 44, h0 &= kMask44;
    h1 += c;
  }
  // At most one block is left after the pairs.
  if (blocks) {
    uint64_t t0 = Load64LE(m), t1 = Load64LE(m + 8);
    h0 += t0 & kMask44;
    h1 += ((t0 >> 44) | (t1 << 20)) & kMask44;
    h2 += ((t1 >> 24) & kMask42) | hibit;
    MulMod(h0, h1, h2, r0, r1, r2);
  }
  h_[0] = h0, h_[1] = h1, h_[2] = h2;
}

void Poly1305Context::Finish(uint8_t tag[16]) {
  if (buffered_) {
    // A 5-byte tail gets a 1 in byte 5 and zeros in bytes 6 to 15. That 1 replaces the 2^128 bit
    // of a full block, so tails that differ only in trailing zeros give different values. A
    // message of whole blocks has no tail and skips this.
    buffer_[buffered_] = 1;
    for (size_t i = buffered_ + 1; i < 16; ++i) buffer_[i] = 0;
    Blocks(buffer_, 1, false);
  }
  uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2], c;
  // Two rounds of carries bring the limbs within their widths, which the comparison with p needs.
  // The value may still be p or slightly more, as p is 2^130 - 5.
  c = h1 >> 44, h1 &= kMask44, h2 += c;
  c = h2 >> 42, h2 &= kMask42, h0 += c * 5;
  c = h0 >> 44, h0 &= kMask44, h1 += c;
  c = h1 >> 44, h1 &= kMask44, h2 += c;
  c = h2 >> 42, h2 &= kMask42, h0 += c * 5;
  c = h0 >> 44, h0 &= kMask44, h1 += c;
  // h - p, chosen without branches when h >= p.
  uint64_t g0 = h0 + 5;
  c = g0 >> 44, g0 &= kMask44;
  uint64_t g1 = h1 + c;
  c = g1 >> 44, g1 &= kMask44;
  // g is h + 5 - 2^130, which is h - p. For h = p it is 0, the top bit of g2 is clear and g is
  // chosen; for h = p - 1 it is -1, the top bit is set, the mask becomes 0 and h stays.
  uint64_t g2 = h2 + c - (uint64_t{1} << 42);
  uint64_t mask = (g2 >> 63) - 1;  // all ones when h >= p
  h0 = (h0 & ~mask) | (g0 & mask);
  h1 = (h1 & ~mask) | (g1 & mask);
  h2 = (h2 & ~mask) | (g2 & mask);
  uint64_t t0 = uint64_t{pad_[0]} | (uint64_t{pad_[1]} << 32);
  uint64_t t1 = uint64_t{pad_[2]} | (uint64_t{pad_[3]} << 32);
  // The pad is added limb by limb after the reduction, this time modulo 2^128: bits above that are
  // lost when h2 is shifted into hi.
  h0 += t0 & kMask44, c = h0 >> 44, h0 &= kMask44;
  h1 += (((t0 >> 44) | (t1 << 20)) & kMask44) + c, c = h1 >> 44, h1 &= kMask44;
  h2 += ((t1 >> 24) & kMask42) + c, h2 &= kMask42;
  uint64_t lo = h0 | (h1 << 44), hi = (h1 >> 20) | (h2 << 24);
  // Writing byte by byte gives little-endian output whatever the byte order of the processor.
  for (int i = 0; i < 8; ++i) {
    tag[i] = static_cast<uint8_t>(lo >> (8 * i));
    tag[8 + i] = static_cast<uint8_t>(hi >> (8 * i));
  }
  Reset();
}

#else

// Five 26-bit limbs: the products fit 64 bits on 32-bit targets.

void Poly1305Context::SetKey(const uint8_t key[32]) {
  Reset();
  r_[0] = Load32LE(key) & 0x3FFFFFF;
  r_[1] = (Load32LE(key + 3) >> 2) & 0x3FFFF03;
  r_[2] = (Load32LE(key + 6) >> 4) & 0x3FFC0FF;
  r_[3] = (Load32LE(key + 9) >> 6) & 0x3F03FFF;
  r_[4] = (Load32LE(key + 12) >> 8) & 0x00FFFFF;
  Powers26(key, powers26_);
  for (int i = 0; i < 4; ++i) pad_[i] = Load32LE(key + 16 + 4 * i);
}

void Poly1305Context::Blocks(const uint8_t* m, size_t blocks, bool full) {
  // Bit 24 of the limb that starts at bit 104 is the 2^128 bit of a full block.
  const uint32_t hibit = full ? 1u << 24 : 0;
  // The threshold is two, not four, because the 32-bit x86 build has a path for pairs. If no
  // vector path applies, h returns unchanged and the loop below takes all the blocks.
  if (blocks >= 2) {
    uint32_t h[5];
    for (int i = 0; i < 5; ++i) h[i] = static_cast<uint32_t>(h_[i]);
    const size_t done = VectorBlocks(h, powers26_, m, blocks, hibit);
    for (int i = 0; i < 5; ++i) h_[i] = h[i];
    m += 16 * done;
    blocks -= done;
  }
  // Held in 64 bits so that the products with the 32-bit h limbs are computed in 64 bits and not
  // cut off.
  const uint64_t r0 = r_[0], r1 = r_[1], r2 = r_[2], r3 = r_[3], r4 = r_[4];
  const uint64_t s1 = r1 * 5, s2 = r2 * 5, s3 = r3 * 5, s4 = r4 * 5;
  uint32_t h0 = static_cast<uint32_t>(h_[0]), h1 = static_cast<uint32_t>(h_[1]),
           h2 = static_cast<uint32_t>(h_[2]), h3 = static_cast<uint32_t>(h_[3]),
           h4 = static_cast<uint32_t>(h_[4]);
  for (size_t n = 0; n < blocks; ++n, m += 16) {
    h0 += Load32LE(m) & 0x3FFFFFF;
    h1 += (Load32LE(m + 3) >> 2) & 0x3FFFFFF;
    h2 += (Load32LE(m + 6) >> 4) & 0x3FFFFFF;
    h3 += (Load32LE(m + 9) >> 6) & 0x3FFFFFF;
    // The shift leaves 24 bits, so no mask is needed and hibit falls just above them.
    h4 += (Load32LE(m + 12) >> 8) | hibit;
    uint64_t d0 = h0 * r0 + h1 * s4 + h2 * s3 + h3 * s2 + h4 * s1;
    uint64_t d1 = h0 * r1 + h1 * r0 + h2 * s4 + h3 * s3 + h4 * s2;
    uint64_t d2 = h0 * r2 + h1 * r1 + h2 * r0 + h3 * s4 + h4 * s3;
    uint64_t d3 = h0 * r3 + h1 * r2 + h2 * r1 + h3 * r0 + h4 * s4;
    uint64_t d4 = h0 * r4 + h1 * r3 + h2 * r2 + h3 * r1 + h4 * r0;
    uint32_t c = static_cast<uint32_t>(d0 >> 26);
    h0 = static_cast<uint32_t>(d0) & 0x3FFFFFF;
    d1 += c, c = static_cast<uint32_t>(d1 >> 26), h1 = static_cast<uint32_t>(d1) & 0x3FFFFFF;
    d2 += c, c = static_cast<uint32_t>(d2 >> 26), h2 = static_cast<uint32_t>(d2) & 0x3FFFFFF;
    d3 += c, c = static_cast<uint32_t>(d3 >> 26), h3 = static_cast<uint32_t>(d3) & 0x3FFFFFF;
    d4 += c, c = static_cast<uint32_t>(d4 >> 26), h4 = static_cast<uint32_t>(d4) & 0x3FFFFFF;
    h0 += c * 5, c = h0 >> 26, h0 &= 0x3FFFFFF;
    h1 += c;
  }
  h_[0] = h0, h_[1] = h1, h_[2] = h2, h_[3] = h3, h_[4] = h4;
}

void Poly1305Context::Finish(uint8_t tag[16]) {
  if (buffered_) {
    buffer_[buffered_] = 1;
    for (size_t i = buffered_ + 1; i < 16; ++i) buffer_[i] = 0;
    Blocks(buffer_, 1, false);
  }
  uint32_t h0 = static_cast<uint32_t>(h_[0]), h1 = static_cast<uint32_t>(h_[1]),
           h2 = static_cast<uint32_t>(h_[2]), h3 = static_cast<uint32_t>(h_[3]),
           h4 = static_cast<uint32_t>(h_[4]), c;
  // Carrying starts at h1 because Blocks leaves its last carry there. The wrap from h4 back to h0
  // then needs one more step into h1.
  c = h1 >> 26, h1 &= 0x3FFFFFF, h2 += c;
  c = h2 >> 26, h2 &= 0x3FFFFFF, h3 += c;
  c = h3 >> 26, h3 &= 0x3FFFFFF, h4 += c;
  c = h4 >> 26, h4 &= 0x3FFFFFF, h0 += c * 5;
  c = h0 >> 26, h0 &= 0x3FFFFFF, h1 += c;
  // h - p, chosen without branches when h >= p.
  uint32_t g0 = h0 + 5;
  c = g0 >> 26, g0 &= 0x3FFFFFF;
  uint32_t g1 = h1 + c;
  c = g1 >> 26, g1 &= 0x3FFFFFF;
  uint32_t g2 = h2 + c;
  c = g2 >> 26, g2 &= 0x3FFFFFF;
  uint32_t g3 = h3 + c;
  c = g3 >> 26, g3 &= 0x3FFFFFF;
  // The same test as h - p in 44-bit limbs: 2^130 is bit 26 of the top limb, and a borrow shows in
  // bit 31 of g4.
  uint32_t g4 = h4 + c - (1u << 26);
  uint32_t mask = (g4 >> 31) - 1;  // all ones when h >= p
  h0 = (h0 & ~mask) | (g0 & mask);
  h1 = (h1 & ~mask) | (g1 & mask);
  h2 = (h2 & ~mask) | (g2 & mask);
  h3 = (h3 & ~mask) | (g3 & mask);
  h4 = (h4 & ~mask) | (g4 & mask);
  // Repacks the limbs into 32-bit words while adding the pad. Bits of h1 that the shift by 26
  // pushes out return in the next word as h1 >> 6. The upper half of each sum carries into the
  // next, and the carry out of f3 is dropped, which makes the addition modulo 2^128.
  uint64_t f0 = uint64_t{h0 | (h1 << 26)} + pad_[0];
  uint64_t f1 = uint64_t{(h1 >> 6) | (h2 << 20)} + pad_[1] + (f0 >> 32);
  uint64_t f2 = uint64_t{(h2 >> 12) | (h3 << 14)} + pad_[2] + (f1 >> 32);
  uint64_t f3 = uint64_t{(h3 >> 18) | (h4 << 8)} + pad_[3] + (f2 >> 32);
  Store32LE(tag, static_cast<uint32_t>(f0));
  Store32LE(tag + 4, static_cast<uint32_t>(f1));
  Store32LE(tag + 8, static_cast<uint32_t>(f2));
  Store32LE(tag + 12, static_cast<uint32_t>(f3));
  Reset();
}

#endif

// Keeps fewer than 16 bytes buffered between calls, so the split of the data does not change the
// tag. With 5 bytes waiting and 30 arriving, 11 complete a block, 16 go straight to Blocks and 3
// wait.
void Poly1305Context::Update(const uint8_t* data, size_t length) {
  if (buffered_) {
    size_t take = 16 - buffered_ < length ? 16 - buffered_ : length;
    std::memcpy(buffer_ + buffered_, data, take);
    buffered_ += take, data += take, length -= take;
    if (buffered_ < 16) return;
    // A filled buffer is absorbed at once as a full block, so Finish only ever pads a tail of 1 to
    // 15 bytes.
    Blocks(buffer_, 1, true);
    buffered_ = 0;
  }
  if (length >= 16) {
    Blocks(data, length / 16, true);
    data += length & ~size_t{15};
    length &= 15;
  }
  if (length) {
    std::memcpy(buffer_, data, length);
    buffered_ = length;
  }
}

}  // namespace tavrel

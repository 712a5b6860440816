/*
 * Does its arithmetic in place on reduced coefficients, with masks where a branch would depend on
 * a value. Products are formed in the NTT domain: inputs get there through MLKEMNTT or are sampled
 * there directly, MLKEMInnerProduct sums their products, and MLKEMInvNTT brings the result back.
 * The transforms and the product share tables of powers of 17 that are built at compile time.
 * Compression and the byte encodings sit at the edges, where polynomials become ciphertext, key or
 * message bytes.
 */
#include "pubkey/mlkem/mlkem_poly.h"

#include <array>
#include <cstring>

#include "crypto/hash/keccak_f1600.h"
#include "crypto/hash/keccak_sponge.h"

namespace tavrel {
namespace {

constexpr uint32_t kBarrettMultiplier = 5039;  // floor(2^24 / 3329)
// The inverse of 128: 128 * 3303 = 422784 = 127 * 3329 + 1.
constexpr uint32_t kInverse128 = 3303;
// Also a multiple of 3, so no three-byte group of candidates straddles two reads.
constexpr int32_t kSampleBlockBytes = 672;  // four SHAKE128 rate blocks

// Reverses the low seven bits: 1 becomes 64, which makes kZetas[1] = 17^64 = 1729.
constexpr uint32_t BitRev7(uint32_t i) {
  uint32_t r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
  return r;
}

constexpr uint32_t PowMod17(uint32_t e) {
  uint32_t result = 1;
  for (uint32_t i = 0; i < e; ++i) result = result * 17 % kMLKEMQ;
  return result;
}

// 17^BitRev7(i) and 17^(2 BitRev7(i) + 1) modulo 3329.
constexpr std::array<uint32_t, 128> MakeZetas() {
  std::array<uint32_t, 128> z{};
  for (uint32_t i = 0; i < 128; ++i) z[i] = PowMod17(BitRev7(i));
  return z;
}
constexpr std::array<uint32_t, 128> MakeGammas() {
  std::array<uint32_t, 128> g{};
  for (uint32_t i = 0; i < 128; ++i) g[i] = PowMod17(2 * BitRev7(i) + 1);
  return g;
}
constexpr std::array<uint32_t, 128> kZetas = MakeZetas();
constexpr std::array<uint32_t, 128> kGammas = MakeGammas();
static_assert(kZetas[1] == 1729 && kGammas[0] == 17);

// x - 3329 when x >= 3329, for x below 2 * 3329.
inline uint32_t CondSubQ(uint32_t x) {
  // Below 3329 the subtraction wraps and sets bit 31. From 3329 to 6657 it does not, so the top
  // bit alone tells the cases apart.
  uint32_t t = x - kMLKEMQ;
  uint32_t keepX = 0u - (t >> 31);  // all ones when x < 3329
  return (x & keepX) | (t & ~keepX);
}

// All ones when a >= b (both below 2^31).
inline uint32_t MaskAtLeast(uint32_t a, uint32_t b) {
  return (((a - b) >> 31) & 1) - 1;
}

// Both factors must be reduced: 3328 * 3328 = 11075584 is below the 2^24 that MLKEMReduce accepts.
inline uint32_t MulMod(uint32_t a, uint32_t b) {
  return MLKEMReduce(a * b);
}

// x mod 3329 for x below 2^27, with floor(2^32 / 3329) as the multiplier.
inline uint32_t ReduceWide(uint32_t x) {
  const uint32_t quotient = static_cast<uint32_t>((static_cast<uint64_t>(x) * 1290167u) >> 32);
  return CondSubQ(x - quotient * kMLKEMQ);
}

}  // namespace

uint32_t MLKEMReduce(uint32_t x) {
  // The rounded-down multiplier can leave the quotient one short but never too large, so the
  // remainder is below 2 * 3329 and one CondSubQ finishes it.
  uint32_t quotient = static_cast<uint32_t>((static_cast<uint64_t>(x) * kBarrettMultiplier) >> 24);
  return CondSubQ(x - quotient * kMLKEMQ);
}

void MLKEMPolyAdd(MLKEMPoly& a, const MLKEMPoly& b) {
  for (int i = 0; i < 256; ++i) a.c[i] = CondSubQ(a.c[i] + b.c[i]);
}

void MLKEMPolySub(MLKEMPoly& a, const MLKEMPoly& b) {
  // Adding 3329 first keeps the unsigned difference from wrapping: 0 - 1 becomes 3328.
  for (int i = 0; i < 256; ++i) a.c[i] = CondSubQ(a.c[i] + kMLKEMQ - b.c[i]);
}

// Seven layers use zetas 1 to 127 in order. Stopping at len = 2 leaves 128 residues of two
// coefficients, the pairs that MLKEMInnerProduct multiplies.
void MLKEMNTT(MLKEMPoly& f) {
  int32_t z = 1;
  for (int32_t len = 128; len >= 2; len /= 2) {
    for (int32_t start = 0; start < 256; start += 2 * len) {
      uint32_t zeta = kZetas[z++];
      for (int32_t j = start; j < start + len; ++j) {
        uint32_t t = MulMod(zeta, f.c[j + len]);
        // The upper half is written first because both results need the old f.c[j].
        f.c[j + len] = CondSubQ(f.c[j] + kMLKEMQ - t);
        f.c[j] = CondSubQ(f.c[j] + t);
      }
    }
  }
}

// Undoes the layers of MLKEMNTT in reverse, walking the same table from 127 down. Taking upper
// minus lower supplies the sign that turns these entries into the inverse factors, so no second
// table is needed.
void MLKEMInvNTT(MLKEMPoly& f) {
  int32_t z = 127;
  for (int32_t len = 2; len <= 128; len *= 2) {
    for (int32_t start = 0; start < 256; start += 2 * len) {
      uint32_t zeta = kZetas[z--];
      for (int32_t j = start; j < start + len; ++j) {
        uint32_t t = f.c[j];
        f.c[j] = CondSubQ(t + f.c[j + len]);
        f.c[j + len] = MulMod(zeta, CondSubQ(f.c[j + len] + kMLKEMQ - t));
      }
    }
  }
  // Each of the seven layers doubled the values, hence the division by 2^7 = 128.
  for (auto& c : f.c) c = MulMod(c, kInverse128);
}

void MLKEMInnerProduct(MLKEMPoly& out, const MLKEMPoly* const* a, const MLKEMPoly* b,
                       int32_t count) {
  // Each term of a pair is below 2 * 3329^2, so four of them stay below 2^27.
  uint32_t sums[256] = {};
  for (int32_t j = 0; j < count; ++j) {
    const uint32_t* x = a[j]->c;
    const uint32_t* y = b[j].c;
    for (int i = 0; i < 128; ++i) {
      const uint32_t a0 = x[2 * i], a1 = x[2 * i + 1];
      const uint32_t b0 = y[2 * i], b1 = y[2 * i + 1];
      // Multiplies a0 + a1 X by b0 + b1 X modulo X^2 - gamma. a1 * b1 is reduced first, since a
      // product of three coefficients would overflow 32 bits.
      sums[2 * i] += a0 * b0 + MulMod(a1, b1) * kGammas[i];
      sums[2 * i + 1] += a0 * b1 + a1 * b0;
    }
  }
  // Written after the inputs have been read, so out may be one of them.
  for (int i = 0; i < 256; ++i) out.c[i] = ReduceWide(sums[i]);
}

void MLKEMCompress(MLKEMPoly& f, int32_t d) {
  const uint32_t mask = (1u << d) - 1;
  for (auto& c : f.c) {
    uint32_t v = c << d;
    uint32_t quotient =
        static_cast<uint32_t>((static_cast<uint64_t>(v) * kBarrettMultiplier) >> 24);
    uint32_t remainder = v - quotient * kMLKEMQ;  // below 2 * 3329
    // The quotient may be one short, so the remainder is tested against two rounding points, 1665
    // and 4994, each adding one.
    quotient += MaskAtLeast(remainder, 1665) & 1;
    quotient += MaskAtLeast(remainder, kMLKEMQ + 1665) & 1;
    // Rounding up can reach 2^d, which wraps to 0. With d = 1, c = 3328 gives v = 6656, quotient
    // 1, remainder 3327, then quotient 2, stored as 0.
    c = quotient & mask;
  }
}

void MLKEMDecompress(MLKEMPoly& f, int32_t d) {
  // Adding half of 2^d rounds to nearest: with d = 1, a 1 becomes (3329 + 1) >> 1 = 1665.
  for (auto& c : f.c) c = (c * kMLKEMQ + (1u << (d - 1))) >> d;
}

void MLKEMByteEncode(const MLKEMPoly& f, int32_t d, uint8_t* out) {
  uint64_t accumulator = 0;
  int32_t bits = 0;
  int32_t written = 0;
  for (int i = 0; i < 256; ++i) {
    // Values must already be below 2^d; higher bits would run into the next value. 256 d-bit
    // values fill whole bytes, so nothing is left over at the end.
    accumulator |= static_cast<uint64_t>(f.c[i]) << bits;
    bits += d;
    while (bits >= 8) {
      out[written++] = static_cast<uint8_t>(accumulator);
      accumulator >>= 8;
      bits -= 8;
    }
  }
}

void MLKEMByteDecode(const uint8_t* in, int32_t d, MLKEMPoly& f) {
  const uint32_t mask = (1u << d) - 1;
  uint64_t accumulator = 0;
  int32_t bits = 0;
  int32_t read = 0;
  for (int i = 0; i < 256; ++i) {
    while (bits < d) {
      accumulator |= static_cast<uint64_t>(in[read++]) << bits;
      bits += 8;
    }
    f.c[i] = static_cast<uint32_t>(accumulator) & mask;
    accumulator >>= d;
    bits -= d;
  }
}

bool MLKEMByteDecode12(const uint8_t* in, MLKEMPoly& f) {
  uint32_t outOfRange = 0;
  for (int i = 0; i < 128; ++i) {
    const uint8_t* b = in + 3 * i;
    f.c[2 * i] = b[0] | (static_cast<uint32_t>(b[1] & 0x0F) << 8);
    f.c[2 * i + 1] = (b[1] >> 4) | (static_cast<uint32_t>(b[2]) << 4);
    // Gathered over the whole polynomial without an early exit, so the time does not show which
    // coefficient was bad.
    outOfRange |= MaskAtLeast(f.c[2 * i], kMLKEMQ) | MaskAtLeast(f.c[2 * i + 1], kMLKEMQ);
  }
  return outOfRange == 0;
}

void MLKEMDecodeMessage(const uint8_t* m, MLKEMPoly& f) {
  for (int i = 0; i < 256; ++i) f.c[i] = (0u - ((m[i / 8] >> (i % 8)) & 1u)) & 1665u;
}

void MLKEMEncodeMessage(const MLKEMPoly& f, uint8_t* m) {
  // Compression works in place, so a copy keeps f intact. Coefficients 833 to 2496 round to 1, the
  // others to 0.
  MLKEMPoly bits = f;
  MLKEMCompress(bits, 1);
  std::memset(m, 0, 32);
  for (int i = 0; i < 256; ++i) m[i / 8] |= static_cast<uint8_t>(bits.c[i] << (i % 8));
}

namespace {

// Appends the coefficients below q of a SHAKE128 stream to f until it holds 256.
void TakeUniform(const uint8_t* stream, int32_t length, MLKEMPoly& f, int32_t& count) {
  for (int32_t pos = 0; pos + 3 <= length && count < 256; pos += 3) {
    uint32_t d1 = stream[pos] | (static_cast<uint32_t>(stream[pos + 1] & 0x0F) << 8);
    uint32_t d2 = (stream[pos + 1] >> 4) | (static_cast<uint32_t>(stream[pos + 2]) << 4);
    if (d1 < kMLKEMQ) f.c[count++] = d1;
    // The second count check matters when d1 has just taken the last slot.
    if (d2 < kMLKEMQ && count < 256) f.c[count++] = d2;
  }
}

}  // namespace

void MLKEMSampleNTT(const uint8_t* rho, uint8_t i, uint8_t j, MLKEMPoly& f) {
  uint8_t input[34];
  std::memcpy(input, rho, 32);
  input[32] = i;
  input[33] = j;
  KeccakSponge sponge;
  sponge.Init(168);
  sponge.Absorb(input, 0, 34);
  sponge.Pad(0x1F);
  uint8_t stream[kSampleBlockBytes];
  int32_t count = 0;
  // One read holds 448 candidates, of which about 364 pass on average, so a second read is rare
  // but must be possible.
  while (count < 256) {
    sponge.Squeeze(stream, 0, kSampleBlockBytes);
    TakeUniform(stream, kSampleBlockBytes, f, count);
  }
}

void MLKEMSampleNTTTimes4(const uint8_t* rho, const uint8_t (*indices)[2], int32_t count,
                          MLKEMPoly* const* out) {
  constexpr int32_t kRate = 168;
  // Four SHAKE128 sponges side by side; each input (rho, i, j) fits its first block.
  uint64_t state[25][4] = {};
  for (int32_t s = 0; s < 4; ++s) {
    uint8_t block[kRate] = {};
    std::memcpy(block, rho, 32);
    // Lanes beyond count repeat the first index pair; they are permuted along but their output is
    // never read.
    block[32] = indices[s < count ? s : 0][0];
    block[33] = indices[s < count ? s : 0][1];
    // SHAKE padding by hand: 0x1F right after the 34 input bytes and the top bit of the last rate
    // byte.
    block[34] = 0x1F;
    block[kRate - 1] |= 0x80;
    for (int32_t w = 0; w < kRate / 8; ++w) {
      uint64_t lane = 0;
      for (int b = 7; b >= 0; --b) lane = (lane << 8) | block[8 * w + b];
      state[w][s] = lane;
    }
  }
  int32_t filled[4] = {0, 0, 0, 0};
  uint8_t stream[4][kSampleBlockBytes];
  for (;;) {
    // The streams are read 672 bytes (four blocks) at a time, as one sponge would be.
    for (int32_t block = 0; block < kSampleBlockBytes / kRate; ++block) {
      // The permutation comes before the read because the state still holds the bare input block
      // the first time.
      KeccakF1600Times4(state);
      for (int32_t s = 0; s < count; ++s)
        for (int32_t w = 0; w < kRate / 8; ++w)
          for (int b = 0; b < 8; ++b)
            stream[s][block * kRate + 8 * w + b] = static_cast<uint8_t>(state[w][s] >> (8 * b));
    }
    bool done = true;
    for (int32_t s = 0; s < count; ++s) {
      // A polynomial that is already full takes nothing more while the others catch up.
      TakeUniform(stream[s], kSampleBlockBytes, *out[s], filled[s]);
      done &= filled[s] == 256;
    }
    if (done) return;
  }
}

// eta must be 2 or 3: the buffer holds at most 192 bytes, and a value other than 2 is decoded as
// 3.
void MLKEMSampleCBD(const uint8_t* seed, uint8_t n, int32_t eta, MLKEMPoly& f) {
  uint8_t input[33];
  std::memcpy(input, seed, 32);
  input[32] = n;
  uint8_t bytes[64 * 3];
  SHAKE256(bytes, 0, 64 * eta, input, 0, 33);
  if (eta == 2) {
    // Four bytes give eight coefficients: bit pairs summed, then nibble halves subtracted.
    for (int w = 0; w < 32; ++w) {
      const uint8_t* b = bytes + 4 * w;
      const uint32_t word = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      // Each two-bit field now holds the sum of its bits. The nibble 0111 gives x = 2 and y = 1,
      // so 1; 1100 gives 0 - 2, stored as 3327.
      const uint32_t t = (word & 0x55555555u) + ((word >> 1) & 0x55555555u);
      for (int j = 0; j < 8; ++j) {
        const uint32_t x = (t >> (4 * j)) & 3, y = (t >> (4 * j + 2)) & 3;
        f.c[8 * w + j] = CondSubQ(x + kMLKEMQ - y);
      }
    }
  } else {
    // eta 3: three bytes give four coefficients.
    for (int w = 0; w < 64; ++w) {
      const uint8_t* b = bytes + 3 * w;
      const uint32_t word = b[0] | (b[1] << 8) | (static_cast<uint32_t>(b[2]) << 16);
      // The mask keeps every third bit, so each three-bit field becomes a count from 0 to 3. The
      // six bits 111000 give 0 - 3, stored as 3326.
      const uint32_t t = (word & 0x249249u) + ((word >> 1) & 0x249249u) + ((word >> 2) & 0x249249u);
      for (int j = 0; j < 4; ++j) {
        const uint32_t x = (t >> (6 * j)) & 7, y = (t >> (6 * j + 3)) & 7;
        f.c[4 * w + j] = CondSubQ(x + kMLKEMQ - y);
      }
    }
  }
}

}  // namespace tavrel

/*
 * Runs DES on 64-bit integers and wraps it as 8-byte block operations, once for single DES and
 * three times over for 3DES. SetKey expands the key into sixteen rounds of 6-bit pieces; Crypt and
 * CryptSalted walk them forwards to encrypt and backwards to decrypt, so one schedule serves both
 * directions. Permutations and S-boxes are folded into lookup tables, built on first use and
 * shared by the contexts. EncryptBlock and DecryptBlock refuse to run without a key, while Crypt
 * and CryptSalted leave that check to their caller.
 */
#include "crypto/cipher/des.h"

#include <utility>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/cipher_tables.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Bits 8, 16 and so on up to 64 are absent, which is how the parity bits drop out. The first 28
// entries fill C, the rest D.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The steps add up to 28, the width of C and D, so both halves are back where they started after
// the last round.
constexpr uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Output bit j (numbered from 1 at the top of outBits) is input bit table[j] (from 1 at the top
// of inBits).
uint64_t Permute(uint64_t in, const uint8_t* table, int outBits, int inBits) {
  uint64_t out = 0;
  for (int j = 0; j < outBits; ++j) out = (out << 1) | ((in >> (inBits - table[j])) & 1);
  return out;
}

struct Tables {
  // Each S-box output is stored already moved into place by P, so a round needs eight lookups and
  // no bit shuffling.
  uint32_t sp[8][64];
  uint64_t ip[8][256];  // initial permutation, one table per input byte
  uint64_t fp[8][256];  // final permutation
};

const Tables& DesTables() {
  static const Tables tables = [] {
    Tables t{};
    for (int i = 0; i < 8; ++i) {
      for (int x = 0; x < 64; ++x) {
        // The outer two of the six bits pick the row, the inner four the column: x = 44 (101100)
        // gives row 2, column 6, entry 38.
        int row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 0xF;
        uint64_t s = uint64_t{cipher_tables::kDesS[i][row * 16 + col]} << (28 - 4 * i);
        t.sp[i][x] = static_cast<uint32_t>(Permute(s, kP, 32, 32));
      }
    }
    uint8_t inverse[64];
    // kIP[0] is 58, so inverse[57] becomes 1: the bit that kIP moved from place 58 to the top goes
    // back to 58.
    for (int j = 0; j < 64; ++j) inverse[kIP[j] - 1] = static_cast<uint8_t>(j + 1);
    for (int b = 0; b < 8; ++b) {
      for (int v = 0; v < 256; ++v) {
        uint64_t in = uint64_t(v) << (56 - 8 * b);
        t.ip[b][v] = Permute(in, kIP, 64, 64);
        t.fp[b][v] = Permute(in, inverse, 64, 64);
      }
    }
    return t;
  }();
  return tables;
}

uint64_t ByteTablePermute(const uint64_t (*table)[256], uint64_t x) {
  uint64_t out = 0;
  // Each input byte lands on output bits of its own, so OR-ing eight lookups equals permuting bit
  // by bit.
  for (int b = 0; b < 8; ++b) out |= table[b][(x >> (56 - 8 * b)) & 0xFF];
  return out;
}

}  // namespace

DESContext::~DESContext() {
  Wipe(subkeys_, sizeof subkeys_);
}

// Direction and mode are ignored because the schedule is the same for both. A wrong length returns
// before anything is touched, so an earlier key stays in force.
int DESContext::SetKey(const uint8_t* key, int32_t length, bool, int) {
  if (length != 8) return kCipherBadKeySize;
  DesTables();
  uint64_t cd = Permute(Load64BE(key), kPC1, 56, 64);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF,
           d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int r = 0; r < 16; ++r) {
    for (int n = 0; n < kRotations[r]; ++n) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    uint64_t k = Permute((uint64_t{c} << 28) | d, kPC2, 48, 56);
    // Piece 0 is the top six of the 48 bits (shift 42) and piece 7 the lowest (shift 0), matching
    // the order of the S-boxes.
    for (int i = 0; i < 8; ++i) subkeys_[r][i] = static_cast<uint8_t>((k >> (42 - 6 * i)) & 0x3F);
  }
  hasKey_ = true;
  return 0;
}

uint64_t DESContext::Crypt(uint64_t block, bool decrypt) const {
  const Tables& t = DesTables();
  uint64_t x = ByteTablePermute(t.ip, block);
  uint32_t l = static_cast<uint32_t>(x >> 32), r = static_cast<uint32_t>(x);
  for (int round = 0; round < 16; ++round) {
    const uint8_t* k = subkeys_[decrypt ? 15 - round : round];
    uint32_t f = 0;
    // The rotation stands in for the expansion: i = 0 rotates by 27 and yields bit 0 followed by
    // bits 31 down to 27; i = 7 gives -1, masked to 31. Neighbouring groups share two bits.
    for (int i = 0; i < 8; ++i) f ^= t.sp[i][(Rotr32(r, (27 - 4 * i) & 31) & 0x3F) ^ k[i]];
    uint32_t next = l ^ f;
    l = r;
    r = next;
  }
  // The halves go out exchanged, undoing the last round's swap. That lets the same loop decrypt
  // with the round keys reversed.
  return ByteTablePermute(t.fp, (uint64_t{r} << 32) | l);
}

uint64_t DESContext::CryptSalted(uint64_t block, uint32_t salt, int32_t count) const {
  const Tables& t = DesTables();
  // Salt bit k exchanges expansion outputs k and k + 24: bit 23 - k of the two 24-bit halves.
  uint32_t mask = 0;
  for (int k = 0; k < 12; ++k) {
    // Salt 1 sets mask bit 23, the top bit of the pieces for S-boxes 0 and 4. Salt bits above 11
    // have no effect.
    if ((salt >> k) & 1) mask |= 1u << (23 - k);
  }
  const bool decrypt = count < 0;
  // Widened before negating, since the lowest int32_t has no positive counterpart. A count of 0
  // skips the loop, and the two permutations cancel to return the block unchanged.
  const int64_t iterations = decrypt ? -int64_t{count} : count;
  uint64_t x = ByteTablePermute(t.ip, block);
  uint32_t l = static_cast<uint32_t>(x >> 32), r = static_cast<uint32_t>(x);
  for (int64_t n = 0; n < iterations; ++n) {
    for (int round = 0; round < 16; ++round) {
      const uint8_t* k = subkeys_[decrypt ? 15 - round : round];
      uint32_t hi = 0, lo = 0;
      for (int i = 0; i < 4; ++i) {
        hi = (hi << 6) | (Rotr32(r, (27 - 4 * i) & 31) & 0x3F);
        lo = (lo << 6) | (Rotr32(r, (27 - 4 * (i + 4)) & 31) & 0x3F);
      }
      // Marks the selected positions where the halves differ; flipping those in both exchanges
      // them without a branch.
      const uint32_t swap = (hi ^ lo) & mask;
      hi ^= swap;
      lo ^= swap;
      uint32_t f = 0;
      for (int i = 0; i < 4; ++i) {
        f ^= t.sp[i][((hi >> (18 - 6 * i)) & 0x3F) ^ k[i]];
        f ^= t.sp[i + 4][((lo >> (18 - 6 * i)) & 0x3F) ^ k[i + 4]];
      }
      const uint32_t next = l ^ f;
      l = r;
      r = next;
    }
    // A final and an initial permutation between iterations would cancel, leaving this exchange as
    // all that carries over. It also puts the halves in output order, so l goes on top below where
    // Crypt has r.
    std::swap(l, r);
  }
  return ByteTablePermute(t.fp, (uint64_t{l} << 32) | r);
}

int DESContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  Store64BE(out, Crypt(Load64BE(in), false));
  return 0;
}

int DESContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  Store64BE(out, Crypt(Load64BE(in), true));
  return 0;
}

int TripleDESContext::SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode) {
  if (length != 16 && length != 24) return kCipherBadKeySize;
  // Cleared before the parts are keyed, so a failure midway leaves the context refusing blocks
  // instead of mixing old and new keys.
  hasKey_ = false;
  int rc = k1_.SetKey(key, 8, encrypting, mode);
  if (!rc) rc = k2_.SetKey(key + 8, 8, encrypting, mode);
  if (!rc) rc = k3_.SetKey(length == 24 ? key + 16 : key, 8, encrypting, mode);
  hasKey_ = rc == 0;
  return rc;
}

int TripleDESContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint64_t x = k1_.Crypt(Load64BE(in), false);
  // The middle step runs the other way, so equal K1 and K2 cancel out and leave single DES under
  // K3.
  x = k2_.Crypt(x, true);
  Store64BE(out, k3_.Crypt(x, false));
  return 0;
}

int TripleDESContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  // Peels the layers off from the outside: K3 first, K1 last, each in the opposite direction to
  // EncryptBlock.
  uint64_t x = k3_.Crypt(Load64BE(in), true);
  x = k2_.Crypt(x, false);
  Store64BE(out, k1_.Crypt(x, true));
  return 0;
}

}  // namespace tavrel

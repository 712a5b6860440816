/*
 * Runs a 16-round Feistel cipher on 16-byte blocks of little-endian words. SetKey does the heavy
 * work once: it expands the key into 40 subkeys in k_ and folds the key-dependent substitution and
 * the matrix step into t_. The block methods then need only table lookups through G, additions and
 * rotations, and they return kCipherNoContext until a key has been set. H and the tables share
 * Chain and MdsColumn but feed them different key words.
 */
#include "crypto/cipher/twofish.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/cipher_tables.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

const uint8_t* const q0 = cipher_tables::kTwofishQ[0];
const uint8_t* const q1 = cipher_tables::kTwofishQ[1];

// Shift-and-add multiplication in GF(2^8): poly includes the x^8 term, so the XOR also clears bit
// 8. For example 0x80 times 2 with poly 0x169 gives 0x100 ^ 0x169 = 0x69.
uint8_t GfMul(uint8_t a, uint8_t b, uint32_t poly) {
  uint32_t r = 0, x = a;
  while (b) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return static_cast<uint8_t>(r);
}

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// The q-permutation chain of byte position j of h with the key words l[0..k-1].
uint8_t Chain(int j, uint8_t y, const uint32_t* l, int k) {
  auto b = [&](int i) { return static_cast<uint8_t>(l[i] >> (8 * j)); };
  static constexpr int kQ4[4] = {1, 0, 0, 1}, kQ3[4] = {1, 1, 0, 0};
  static constexpr int kQ2[4] = {0, 1, 0, 1}, kQ1[4] = {0, 0, 1, 1}, kQ0[4] = {1, 0, 1, 0};
  auto q = [](int which, uint8_t v) { return which ? q1[v] : q0[v]; };
  // Longer keys add stages at the front, and the highest key word is mixed in first: k = 2 makes
  // three lookups, k = 4 makes five.
  if (k == 4) y = q(kQ4[j], y) ^ b(3);
  if (k >= 3) y = q(kQ3[j], y) ^ b(2);
  y = q(kQ2[j], y) ^ b(1);
  y = q(kQ1[j], y) ^ b(0);
  return q(kQ0[j], y);
}

uint32_t MdsColumn(int j, uint8_t v) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w |= uint32_t{GfMul(kMds[i][j], v, 0x169)} << (8 * i);
  return w;
}

uint32_t H(uint32_t x, const uint32_t* l, int k) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j) z ^= MdsColumn(j, Chain(j, static_cast<uint8_t>(x >> (8 * j)), l, k));
  return z;
}

}  // namespace

TwofishContext::~TwofishContext() {
  Wipe(k_, sizeof k_);
  Wipe(t_, sizeof t_);
}

int TwofishContext::SetKey(const uint8_t* key, int32_t length) {
  // A refused length returns before any member is written, so an earlier key stays in force.
  if (length < 16 || length > 32) return kCipherBadKeySize;
  uint8_t padded[32] = {};
  std::memcpy(padded, key, static_cast<size_t>(length));
  // k counts 8-byte key groups. A 20-byte key gives k = 3, with bytes 20 to 23 left zero.
  const int k = length <= 16 ? 2 : length <= 24 ? 3 : 4;
  uint32_t me[4], mo[4], s[4];
  for (int i = 0; i < k; ++i) {
    me[i] = Load32LE(padded + 8 * i);
    mo[i] = Load32LE(padded + 8 * i + 4);
    uint32_t w = 0;
    for (int r = 0; r < 4; ++r) {
      uint8_t acc = 0;
      for (int c = 0; c < 8; ++c) acc ^= GfMul(kRs[r][c], padded[8 * i + c], 0x14D);
      w |= uint32_t{acc} << (8 * r);
    }
    // Stored in reverse, so that Chain, which starts at l[k - 1], mixes in the word of the first
    // key group first.
    s[k - 1 - i] = w;
  }
  constexpr uint32_t rho = 0x01010101;
  for (uint32_t i = 0; i < 20; ++i) {
    // Multiplying by rho copies the index into all four bytes: i = 3 gives 0x06060606 here and
    // 0x07070707 for b.
    uint32_t a = H(2 * i * rho, me, k);
    uint32_t b = Rotl32(H((2 * i + 1) * rho, mo, k), 8);
    k_[2 * i] = a + b;
    k_[2 * i + 1] = Rotl32(a + 2 * b, 9);
  }
  // Entry x of table j is the finished matrix column for byte value x at position j, so G replaces
  // a whole H computation with four lookups.
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 256; ++x) t_[j][x] = MdsColumn(j, Chain(j, static_cast<uint8_t>(x), s, k));
  Wipe(padded, sizeof padded);
  Wipe(s, sizeof s);
  Wipe(me, sizeof me);
  Wipe(mo, sizeof mo);
  hasKey_ = true;
  return 0;
}

int TwofishContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t r[4];
  // k_[0..3] whiten the input and k_[4..7] the output; the rounds use k_[8] to k_[39].
  for (int i = 0; i < 4; ++i) r[i] = Load32LE(in + 4 * i) ^ k_[i];
  for (int round = 0; round < 16; ++round) {
    uint32_t t0 = G(r[0]), t1 = G(Rotl32(r[1], 8));
    uint32_t f0 = t0 + t1 + k_[2 * round + 8], f1 = t0 + 2 * t1 + k_[2 * round + 9];
    uint32_t n2 = Rotr32(r[2] ^ f0, 1), n3 = Rotl32(r[3], 1) ^ f1;
    r[2] = r[0];
    r[3] = r[1];
    r[0] = n2;
    r[1] = n3;
  }
  // The last round also swapped the halves; the offset of 2 undoes that swap.
  for (int i = 0; i < 4; ++i) Store32LE(out + 4 * i, r[(i + 2) % 4] ^ k_[i + 4]);
  return 0;
}

int TwofishContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t r[4];
  for (int i = 0; i < 4; ++i) r[(i + 2) % 4] = Load32LE(in + 4 * i) ^ k_[i + 4];
  for (int round = 15; round >= 0; --round) {
    // Undo: r now holds (n2, n3, old0, old1).
    uint32_t o0 = r[2], o1 = r[3];
    // The half that fed G passed through the round unchanged, so the same f0 and f1 can be
    // recomputed and XORed away; the rotations run the opposite way.
    uint32_t t0 = G(o0), t1 = G(Rotl32(o1, 8));
    uint32_t f0 = t0 + t1 + k_[2 * round + 8], f1 = t0 + 2 * t1 + k_[2 * round + 9];
    uint32_t o2 = Rotl32(r[0], 1) ^ f0, o3 = Rotr32(r[1] ^ f1, 1);
    r[0] = o0;
    r[1] = o1;
    r[2] = o2;
    r[3] = o3;
  }
  for (int i = 0; i < 4; ++i) Store32LE(out + 4 * i, r[i] ^ k_[i]);
  return 0;
}

}  // namespace tavrel

/*
 * Produces the ChaCha20 keystream and XORs it into data of any length across successive calls.
 * SetKey lays out the 16-word state (constants, key, counter, nonce) and works out how many blocks
 * the counter allows. Crypt first uses up the rest of the buffered block, sends whole blocks to
 * chacha20_simd::XorBlocks, and buffers one more block for a tail. Both block producers advance
 * the counter in the state itself, and blocksLeft_ is lowered to match.
 */
#include "crypto/cipher/chacha20.h"

#include <cstring>

#include "crypto/cipher/chacha20_simd.h"
#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646E, 0x79622D32, 0x6B206574};

inline void QuarterRound(uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b], x[d] = Rotl32(x[d] ^ x[a], 16);
  x[c] += x[d], x[b] = Rotl32(x[b] ^ x[c], 12);
  x[a] += x[b], x[d] = Rotl32(x[d] ^ x[a], 8);
  x[c] += x[d], x[b] = Rotl32(x[b] ^ x[c], 7);
}

void Rounds(uint32_t* x) {
  // Each pass is a double round, four columns and then four diagonals, for 20 rounds in all. The
  // input state is not added here: Blocks does that, while HChaCha20 must not.
  for (int i = 0; i < 10; ++i) {
    QuarterRound(x, 0, 4, 8, 12);
    QuarterRound(x, 1, 5, 9, 13);
    QuarterRound(x, 2, 6, 10, 14);
    QuarterRound(x, 3, 7, 11, 15);
    QuarterRound(x, 0, 5, 10, 15);
    QuarterRound(x, 1, 6, 11, 12);
    QuarterRound(x, 2, 7, 8, 13);
    QuarterRound(x, 3, 4, 9, 14);
  }
}

}  // namespace

void HChaCha20(const uint8_t key[32], const uint8_t nonce16[16], uint8_t out[32]) {
  uint32_t x[16];
  for (int i = 0; i < 4; ++i) x[i] = kSigma[i];
  for (int i = 0; i < 8; ++i) x[4 + i] = Load32LE(key + 4 * i);
  for (int i = 0; i < 4; ++i) x[12 + i] = Load32LE(nonce16 + 4 * i);
  Rounds(x);
  // The subkey is words 0-3 and 12-15 taken straight after the rounds.
  for (int i = 0; i < 4; ++i) {
    Store32LE(out + 4 * i, x[i]);
    Store32LE(out + 16 + 4 * i, x[12 + i]);
  }
  Wipe(x, sizeof x);
}

namespace chacha20_portable {

void Blocks(uint32_t state[16], uint8_t* out, size_t blocks, bool wideCounter) {
  for (size_t n = 0; n < blocks; ++n) {
    uint32_t x[16];
    std::memcpy(x, state, sizeof x);
    Rounds(x);
    for (int i = 0; i < 16; ++i) Store32LE(out + 64 * n + 4 * i, x[i] + state[i]);
    // Only the wide layout carries into word 13; in the 12-byte nonce layout that word is part of
    // the nonce and must not change.
    if (++state[12] == 0 && wideCounter) ++state[13];
  }
}

}  // namespace chacha20_portable

ChaCha20Context::~ChaCha20Context() {
  Wipe(state_, sizeof state_);
  Wipe(block_, sizeof block_);
}

int ChaCha20Context::SetKey(const uint8_t* key, int32_t keyLength, const uint8_t* nonce,
                            int32_t nonceLength, uint32_t counterLow, uint32_t counterHigh,
                            int variant) {
  if (keyLength != 32) return kCipherBadStreamKey;
  if (variant == 0 ? (nonceLength != 12 && nonceLength != 8) : nonceLength != 24)
    return kCipherBadNonce;
  counter_ = (uint64_t{counterHigh} << 32) | counterLow;
  for (int i = 0; i < 4; ++i) state_[i] = kSigma[i];
  uint8_t subkey[32];
  const uint8_t* k = key;
  if (variant != 0) {
    // The first 16 nonce bytes go into the subkey; the remaining 8 land in words 14 and 15 below.
    HChaCha20(key, nonce, subkey);
    k = subkey;
  }
  for (int i = 0; i < 8; ++i) state_[4 + i] = Load32LE(k + 4 * i);
  Wipe(subkey, sizeof subkey);
  wideCounter_ = variant == 0 && nonceLength == 8;
  state_[12] = counterLow;
  if (wideCounter_) {
    state_[13] = counterHigh;
    state_[14] = Load32LE(nonce);
    state_[15] = Load32LE(nonce + 4);
    blocksLeft_ = ~counter_;  // 2^64 - counter, less one: beyond any real stream
  } else if (variant == 0) {
    for (int i = 0; i < 3; ++i) state_[13 + i] = Load32LE(nonce + 4 * i);
    // The 64-bit arithmetic matters: a counter of 0 allows 2^32 blocks, which 32 bits cannot hold.
    blocksLeft_ = (uint64_t{1} << 32) - counterLow;
  } else {
    state_[13] = 0;
    state_[14] = Load32LE(nonce + 16);
    state_[15] = Load32LE(nonce + 20);
    blocksLeft_ = (uint64_t{1} << 32) - counterLow;
  }
  position_ = 0;
  return 0;
}

void ChaCha20Context::NextBlock(uint8_t out[64]) {
  chacha20_portable::Blocks(state_, out, 1, wideCounter_);
  --blocksLeft_;
}

int ChaCha20Context::Crypt(const uint8_t* in, size_t length, uint8_t* out) {
  if (length == 0) return 0;
  // New blocks this call needs: the ones the data reaches beyond the current block.
  uint64_t needed = (uint64_t{position_} + length + 63) / 64 - (position_ ? 1 : 0);
  // With 10 bytes of the current block used and 100 to process, (10 + 100 + 63) / 64 - 1 = 1: the
  // current block supplies 54 bytes and one new block the other 46. Checking before any output
  // leaves data and position untouched on failure.
  if (needed > blocksLeft_) return kCipherStreamExhausted;
  size_t done = 0;
  if (position_) {
    size_t take = 64 - position_ < length ? 64 - position_ : length;
    XorBytes(out, in, block_ + position_, take);
    done = take;
    // A block used to its end gives 64 & 63 = 0, which means that no buffered keystream remains.
    position_ = (position_ + static_cast<uint32_t>(take)) & 63;
  }
  size_t whole = (length - done) / 64;
  if (whole) {
    chacha20_simd::XorBlocks(state_, in + done, out + done, whole, wideCounter_);
    blocksLeft_ -= whole;
    done += whole * 64;
  }
  // A tail has 1 to 63 bytes, so position_ ends up nonzero and the next call resumes inside
  // block_.
  if (done < length) {
    NextBlock(block_);
    size_t rest = length - done;
    XorBytes(out + done, in + done, block_, rest);
    position_ = static_cast<uint32_t>(rest);
  }
  return 0;
}

}  // namespace tavrel

/*
 * Generates a keystream in 64-byte blocks from a 16-word state and XORs it over the data, so Crypt
 * both encrypts and decrypts. SetKey lays out the state, for the extended variant under a subkey
 * from HSalsa20, and sets position_ to 0. Crypt calls NextBlock only when position_ is 0, so a
 * call resumes inside the block the last one left.
 */
#include "crypto/cipher/salsa20.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646E, 0x79622D32, 0x6B206574};  // 32-byte k
constexpr uint32_t kTau[4] = {0x61707865, 0x3120646E, 0x79622D36, 0x6B206574};    // 16-byte k

void SalsaCore(uint32_t* x, int rounds) {
  auto q = [&](int a, int b, int c, int n) { x[a] ^= Rotl32(x[b] + x[c], static_cast<unsigned>(n)); };
  // Each pass does two rounds, four lines over the columns and four over the rows, so rounds must
  // be even. Within a line each step uses the word the one before it changed, so their order is
  // fixed.
  for (int i = 0; i < rounds; i += 2) {
    q(4, 0, 12, 7), q(8, 4, 0, 9), q(12, 8, 4, 13), q(0, 12, 8, 18);
    q(9, 5, 1, 7), q(13, 9, 5, 9), q(1, 13, 9, 13), q(5, 1, 13, 18);
    q(14, 10, 6, 7), q(2, 14, 10, 9), q(6, 2, 14, 13), q(10, 6, 2, 18);
    q(3, 15, 11, 7), q(7, 3, 15, 9), q(11, 7, 3, 13), q(15, 11, 7, 18);
    q(1, 0, 3, 7), q(2, 1, 0, 9), q(3, 2, 1, 13), q(0, 3, 2, 18);
    q(6, 5, 4, 7), q(7, 6, 5, 9), q(4, 7, 6, 13), q(5, 4, 7, 18);
    q(11, 10, 9, 7), q(8, 11, 10, 9), q(9, 8, 11, 13), q(10, 9, 8, 18);
    q(12, 15, 14, 7), q(13, 12, 15, 9), q(14, 13, 12, 13), q(15, 14, 13, 18);
  }
}

// Fills only the constants and key words; x[6] to x[9] are left to the caller. A 16-byte key
// supplies both halves.
void Layout(uint32_t* x, const uint8_t* key, int32_t keyLength) {
  const uint32_t* c = keyLength == 16 ? kTau : kSigma;
  const uint8_t* second = keyLength == 16 ? key : key + 16;
  x[0] = c[0], x[5] = c[1], x[10] = c[2], x[15] = c[3];
  for (int i = 0; i < 4; ++i) {
    x[1 + i] = Load32LE(key + 4 * i);
    x[11 + i] = Load32LE(second + 4 * i);
  }
}

}  // namespace

void HSalsa20(const uint8_t key[32], const uint8_t nonce16[16], uint8_t out[32]) {
  uint32_t x[16];
  Layout(x, key, 32);
  for (int i = 0; i < 4; ++i) x[6 + i] = Load32LE(nonce16 + 4 * i);
  SalsaCore(x, 20);
  // These words are output as they stand, without the addition of the input that NextBlock makes.
  static constexpr int kWords[8] = {0, 5, 10, 15, 6, 7, 8, 9};
  for (int i = 0; i < 8; ++i) Store32LE(out + 4 * i, x[kWords[i]]);
  Wipe(x, sizeof x);
}

Salsa20Context::~Salsa20Context() {
  Wipe(state_, sizeof state_);
  Wipe(block_, sizeof block_);
}

int Salsa20Context::SetRounds(int rounds) {
  if (rounds != 8 && rounds != 12 && rounds != 20) return kCipherBadRounds;
  rounds_ = rounds;
  return 0;
}

int Salsa20Context::SetKey(const uint8_t* key, int32_t keyLength, const uint8_t* nonce,
                           int32_t nonceLength, uint32_t, uint32_t, int variant, int rounds) {
  int rc = SetRounds(rounds);
  if (rc) return rc;
  const bool extended = variant == kXSalsa20Variant;
  if (extended ? keyLength != 32 : (keyLength != 16 && keyLength != 32)) return kCipherBadStreamKey;
  if (nonceLength != (extended ? 24 : 8)) return kCipherBadNonce;
  if (extended) {
    uint8_t subkey[32];
    HSalsa20(key, nonce, subkey);
    Layout(state_, subkey, 32);
    Wipe(subkey, sizeof subkey);
    nonce += 16;
  } else {
    Layout(state_, key, keyLength);
  }
  state_[6] = Load32LE(nonce);
  state_[7] = Load32LE(nonce + 4);
  state_[8] = state_[9] = 0;
  position_ = 0;
  return 0;
}

void Salsa20Context::NextBlock() {
  uint32_t x[16];
  std::memcpy(x, state_, sizeof x);
  SalsaCore(x, rounds_);
  // Without adding the input state, the rounds could be run backwards from the keystream to the
  // key.
  for (int i = 0; i < 16; ++i) Store32LE(block_ + 4 * i, x[i] + state_[i]);
  // The block counter is 64 bits wide: a low word of 0xFFFFFFFF turns to 0 and carries into
  // state_[9].
  if (++state_[8] == 0) ++state_[9];
}

void Salsa20Context::Crypt(const uint8_t* in, size_t length, uint8_t* out) {
  for (size_t done = 0; done < length;) {
    if (position_ == 0) NextBlock();
    size_t take = 64 - position_;
    if (take > length - done) take = length - done;
    XorBytes(out + done, in + done, block_ + position_, take);
    done += take;
    // From position 0, 100 bytes take 64, which wraps to 0, then 36; the next call starts on the
    // 28 bytes left.
    position_ = (position_ + static_cast<uint32_t>(take)) & 63;
  }
}

}  // namespace tavrel

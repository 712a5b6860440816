/*
 * Runs Blowfish's key schedule and its 16-round Feistel network on 64-bit blocks, both over one
 * shared state: the P words and four S-boxes. SetKey loads the constant tables and hands over to
 * ExpandState, which calls Encrypt on the very state it is rewriting. The block methods convert
 * big-endian bytes to two words and refuse to work before SetKey; the word-level Encrypt and
 * Decrypt make no such check.
 */
#include "crypto/cipher/blowfish.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/cipher_tables.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

// The next big-endian word of a byte stream read cyclically.
uint32_t StreamWord(const uint8_t* data, int32_t length, int32_t& pos) {
  // pos carries over between calls, so a 3-byte key abc gives abca, then bcab. length is a divisor
  // here and must be above zero.
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    w = (w << 8) | data[pos];
    pos = (pos + 1) % length;
  }
  return w;
}

}  // namespace

BlowfishContext::~BlowfishContext() {
  Wipe(p_, sizeof p_);
  Wipe(s_, sizeof s_);
}

void BlowfishContext::ResetState() {
  std::memcpy(p_, cipher_tables::kBlowfishP, sizeof p_);
  std::memcpy(s_, cipher_tables::kBlowfishS, sizeof s_);
}

void BlowfishContext::ExpandState(const uint8_t* key, int32_t keyLength, const uint8_t* salt,
                                  int32_t saltLength) {
  if (key && keyLength > 0) {
    int32_t pos = 0;
    for (uint32_t& p : p_) p ^= StreamWord(key, keyLength, pos);
  }
  const bool salted = salt && saltLength > 0;
  int32_t saltPos = 0;
  uint32_t l = 0, r = 0;
  auto next = [&](uint32_t& a, uint32_t& b) {
    if (salted) {
      l ^= StreamWord(salt, saltLength, saltPos);
      r ^= StreamWord(salt, saltLength, saltPos);
    }
    // Encrypt reads p_ and s_ as they stand, so each pair depends on those already replaced and
    // the order of the loops below is fixed.
    Encrypt(l, r);
    a = l;
    b = r;
  };
  for (int i = 0; i < 18; i += 2) next(p_[i], p_[i + 1]);
  for (auto& box : s_)
    for (int i = 0; i < 256; i += 2) next(box[i], box[i + 1]);
}

int BlowfishContext::SetKey(const uint8_t* key, int32_t length) {
  // The 18 P words absorb 72 key bytes; a later byte would never reach the state.
  if (length < 1 || length > 72) return kCipherBadKeySize;
  ResetState();
  ExpandState(key, length, nullptr, 0);
  hasKey_ = true;
  return 0;
}

void BlowfishContext::Encrypt(uint32_t& l, uint32_t& r) const {
  uint32_t a = l, b = r;
  for (int i = 0; i < 16; i += 2) {
    a ^= p_[i];
    b ^= F(a);
    b ^= p_[i + 1];
    a ^= F(b);
  }
  a ^= p_[16];
  b ^= p_[17];
  // The halves go out crossed, which undoes the swap implied by the last round.
  l = b;
  r = a;
}

void BlowfishContext::Decrypt(uint32_t& l, uint32_t& r) const {
  uint32_t a = l, b = r;
  // The same network with the P words taken from 17 down to 0.
  for (int i = 17; i > 1; i -= 2) {
    a ^= p_[i];
    b ^= F(a);
    b ^= p_[i - 1];
    a ^= F(b);
  }
  a ^= p_[1];
  b ^= p_[0];
  l = b;
  r = a;
}

int BlowfishContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t l = Load32BE(in), r = Load32BE(in + 4);
  Encrypt(l, r);
  Store32BE(out, l);
  Store32BE(out + 4, r);
  return 0;
}

int BlowfishContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t l = Load32BE(in), r = Load32BE(in + 4);
  Decrypt(l, r);
  Store32BE(out, l);
  Store32BE(out + 4, r);
  return 0;
}

}  // namespace tavrel

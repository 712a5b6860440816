/*
 * Encrypts and decrypts single blocks with three related ciphers built from 32-bit additions,
 * shifts and XORs. A context must be keyed first: SetKey goes through the shared LoadKey and
 * records the outcome in hasKey_, and the block calls return kCipherNoContext while that is false.
 * Decryption starts from the last value sum had in encryption and undoes the steps in reverse
 * order. Both directions must therefore run with the same cycle count, variant or block size.
 */
#include "crypto/cipher/tea.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;

// The length is checked before k is written, so a rejected key leaves the old words in place; the
// callers then clear hasKey_, and the context refuses blocks until a valid key arrives.
int LoadKey(const uint8_t* key, int32_t length, uint32_t k[4]) {
  if (length != 16) return kCipherBadKeySize;
  for (int i = 0; i < 4; ++i) k[i] = Load32BE(key + 4 * i);
  return 0;
}

}  // namespace

TEAContext::~TEAContext() { Wipe(k_, sizeof k_); }

int TEAContext::SetKey(const uint8_t* key, int32_t length) {
  int rc = LoadKey(key, length, k_);
  hasKey_ = rc == 0;
  return rc;
}

int TEAContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  // Both words are loaded before anything is stored, so in and out may be the same buffer. The
  // arithmetic wraps modulo 2^32, which lets subtraction undo each addition exactly.
  uint32_t v0 = Load32BE(in), v1 = Load32BE(in + 4), sum = 0;
  for (int i = 0; i < cycles_; ++i) {
    sum += kDelta;
    v0 += ((v1 << 4) + k_[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k_[1]);
    v1 += ((v0 << 4) + k_[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k_[3]);
  }
  Store32BE(out, v0);
  Store32BE(out + 4, v1);
  return 0;
}

int TEAContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t v0 = Load32BE(in), v1 = Load32BE(in + 4);
  // Encryption ends with sum at cycles_ times kDelta modulo 2^32, which is 0x8DDE6E40 for the
  // default 64 cycles.
  uint32_t sum = kDelta * static_cast<uint32_t>(cycles_);
  for (int i = 0; i < cycles_; ++i) {
    // v1 was changed last, using the new v0, so it has to be restored before v0 is.
    v1 -= ((v0 << 4) + k_[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k_[3]);
    v0 -= ((v1 << 4) + k_[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k_[1]);
    sum -= kDelta;
  }
  Store32BE(out, v0);
  Store32BE(out + 4, v1);
  return 0;
}

XTEAContext::~XTEAContext() { Wipe(k_, sizeof k_); }

int XTEAContext::SetKey(const uint8_t* key, int32_t length) {
  int rc = LoadKey(key, length, k_);
  hasKey_ = rc == 0;
  return rc;
}

int XTEAContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t v0 = Load32BE(in), v1 = Load32BE(in + 4), sum = 0;
  for (int i = 0; i < cycles_; ++i) {
    // The branches differ only in grouping: here v1 is added to the XOR of both shifts, below to
    // v1 >> 5 alone. The outputs differ, so data must be decrypted with the same variant_.
    if (variant_) {
      v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k_[sum & 3]);
      sum += kDelta;
      // sum picks the key word before and after its step: the first cycle takes k_[0] for v0, as
      // sum is 0, and k_[3] for v1, as bits 11 and 12 of 0x9E3779B9 are both set.
      v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k_[(sum >> 11) & 3]);
    } else {
      v0 += (k_[sum & 3] + sum) ^ ((v1 >> 5) + v1) ^ (v1 << 4);
      sum += kDelta;
      v1 += (k_[(sum >> 11) & 3] + sum) ^ ((v0 >> 5) + v0) ^ (v0 << 4);
    }
  }
  Store32BE(out, v0);
  Store32BE(out + 4, v1);
  return 0;
}

int XTEAContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t v0 = Load32BE(in), v1 = Load32BE(in + 4);
  uint32_t sum = kDelta * static_cast<uint32_t>(cycles_);
  for (int i = 0; i < cycles_; ++i) {
    if (variant_) {
      v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k_[(sum >> 11) & 3]);
      // The step back sits between the halves because v0 was encrypted with the sum from before
      // the addition.
      sum -= kDelta;
      v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k_[sum & 3]);
    } else {
      v1 -= (k_[(sum >> 11) & 3] + sum) ^ ((v0 >> 5) + v0) ^ (v0 << 4);
      sum -= kDelta;
      v0 -= (k_[sum & 3] + sum) ^ ((v1 >> 5) + v1) ^ (v1 << 4);
    }
  }
  Store32BE(out, v0);
  Store32BE(out + 4, v1);
  return 0;
}

XXTEAContext::~XXTEAContext() { Wipe(k_, sizeof k_); }

int XXTEAContext::SetKey(const uint8_t* key, int32_t length) {
  int rc = LoadKey(key, length, k_);
  hasKey_ = rc == 0;
  return rc;
}

int XXTEAContext::SetBlockBytes(int32_t bytes) {
  // Mx mixes a word with its neighbours, so a block needs at least two words.
  if (bytes < 8 || bytes % 4) return kCipherBadBlockSize;
  blockBytes_ = bytes;
  return 0;
}

namespace {

// y is the word after position p and z the word before it, with the block taken as a ring.
inline uint32_t Mx(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t* k) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

}  // namespace

// The block is worked on in the output buffer, word by word (big-endian).
int XXTEAContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  const uint32_t n = static_cast<uint32_t>(blockBytes_ / 4);
  if (in != out) std::memmove(out, in, static_cast<size_t>(blockBytes_));
  auto v = [&](uint32_t i) { return Load32BE(out + 4 * i); };
  auto set = [&](uint32_t i, uint32_t x) { Store32BE(out + 4 * i, x); };
  // Short blocks get more rounds: 32 for n = 2, 10 for n = 13. z starts as the last word, the left
  // neighbour of word 0.
  uint32_t rounds = 6 + 52 / n, sum = 0, z = v(n - 1), y;
  while (rounds--) {
    sum += kDelta;
    uint32_t e = (sum >> 2) & 3, p;
    for (p = 0; p < n - 1; ++p) {
      y = v(p + 1);
      z = v(p) + Mx(y, z, sum, p, e, k_);
      set(p, z);
    }
    // The loop leaves p at n - 1, as Mx needs here; the right neighbour is word 0, already updated
    // in this round.
    y = v(0);
    z = v(n - 1) + Mx(y, z, sum, p, e, k_);
    set(n - 1, z);
  }
  return 0;
}

int XXTEAContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  const uint32_t n = static_cast<uint32_t>(blockBytes_ / 4);
  if (in != out) std::memmove(out, in, static_cast<size_t>(blockBytes_));
  auto v = [&](uint32_t i) { return Load32BE(out + 4 * i); };
  auto set = [&](uint32_t i, uint32_t x) { Store32BE(out + 4 * i, x); };
  uint32_t rounds = 6 + 52 / n, sum = rounds * kDelta, y = v(0), z;
  while (rounds--) {
    uint32_t e = (sum >> 2) & 3, p;
    // Runs from the last word down, so each z is still the value that encryption used; p ends at 0
    // for the step after the loop.
    for (p = n - 1; p > 0; --p) {
      z = v(p - 1);
      y = v(p) - Mx(y, z, sum, p, e, k_);
      set(p, y);
    }
    z = v(n - 1);
    y = v(0) - Mx(y, z, sum, p, e, k_);
    set(0, y);
    sum -= kDelta;
  }
  return 0;
}

}  // namespace tavrel

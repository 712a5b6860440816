/*
 * Encrypts and decrypts 8-byte blocks with IDEA. SetKey expands the key into 52 subkeys and, when
 * the mode needs it, derives a second schedule of inverses from them. Both directions run the same
 * Crypt routine and differ only in the schedule passed in; without the matching schedule the block
 * calls return kCipherNoContext.
 */
#include "crypto/cipher/idea.h"

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

// Multiplication modulo 65537, 0 standing for 65536.
uint16_t Mul(uint16_t a, uint16_t b) {
  // With both inputs 0 the product is 2^32, which needs the 64-bit type; modulo 65537 it is 1.
  uint32_t x = a ? a : 0x10000u, y = b ? b : 0x10000u;
  uint32_t p = static_cast<uint32_t>((uint64_t{x} * y) % 0x10001u);
  return static_cast<uint16_t>(p);  // 65536 becomes 0
}

uint16_t MulInverse(uint16_t a) {
  // a^(65537 - 2) mod 65537; 0 (65536 = -1) and 1 are their own inverses.
  uint64_t base = a ? a : 0x10000u, result = 1;
  // Square and multiply: 65535 has sixteen one bits, so the loop runs sixteen times.
  for (uint32_t e = 65535; e; e >>= 1) {
    if (e & 1) result = result * base % 0x10001u;
    base = base * base % 0x10001u;
  }
  return static_cast<uint16_t>(result);
}

void Crypt(const uint16_t* k, const uint8_t* in, uint8_t* out) {
  uint16_t x1 = Load16BE(in), x2 = Load16BE(in + 2), x3 = Load16BE(in + 4), x4 = Load16BE(in + 6);
  for (int r = 0; r < 8; ++r, k += 6) {
    x1 = Mul(x1, k[0]);
    x2 = static_cast<uint16_t>(x2 + k[1]);
    x3 = static_cast<uint16_t>(x3 + k[2]);
    x4 = Mul(x4, k[3]);
    // The inputs here are x1 ^ x3 and x2 ^ x4. Below, b is XORed into both words of the first pair
    // and a into both of the second, so these differences survive the round and decryption can
    // recompute a and b.
    uint16_t a = Mul(x1 ^ x3, k[4]);
    uint16_t b = Mul(static_cast<uint16_t>((x2 ^ x4) + a), k[5]);
    a = static_cast<uint16_t>(a + b);
    x1 ^= b;
    x4 ^= a;
    uint16_t t = x2 ^ a;
    x2 = x3 ^ b;
    x3 = t;
  }
  // The output step takes x3 before x2, which undoes the swap at the end of the eighth round.
  Store16BE(out, Mul(x1, k[0]));
  Store16BE(out + 2, static_cast<uint16_t>(x3 + k[1]));
  Store16BE(out + 4, static_cast<uint16_t>(x2 + k[2]));
  Store16BE(out + 6, Mul(x4, k[3]));
}

}  // namespace

IDEAContext::~IDEAContext() {
  Wipe(enc_, sizeof enc_);
  Wipe(dec_, sizeof dec_);
}

int IDEAContext::SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode) {
  if (length != 16) return kCipherBadKeySize;
  // Subkeys from the key rotated left by 25 bits after every eight.
  uint8_t k[16];
  for (int i = 0; i < 16; ++i) k[i] = key[i];
  for (int n = 0; n < 52; ++n) {
    if (n && n % 8 == 0) {
      uint8_t r[16];
      // Byte i takes the low seven bits of byte i + 3 and the top bit of byte i + 4, which is 24 +
      // 1 bits.
      for (int i = 0; i < 16; ++i)
        r[i] = static_cast<uint8_t>((k[(i + 3) % 16] << 1) | (k[(i + 4) % 16] >> 7));
      for (int i = 0; i < 16; ++i) k[i] = r[i];
    }
    enc_[n] = Load16BE(k + 2 * (n % 8));
  }
  Wipe(k, sizeof k);
  hasEncrypt_ = true;
  hasDecrypt_ = NeedsDecryptSchedule(encrypting, mode);
  if (hasDecrypt_) {
    // Negation modulo 65536; 0 gives 0x10000, which the cast cuts back to 0.
    auto neg = [](uint16_t v) { return static_cast<uint16_t>(0x10000u - v); };
    for (int r = 0; r <= 8; ++r) {
      // Decryption reads the schedule backwards: round 0 inverts enc_[48] to enc_[51] and takes
      // enc_[46] and enc_[47] unchanged for its inner step.
      const uint16_t* e = enc_ + 6 * (8 - r);
      uint16_t* d = dec_ + 6 * r;
      d[0] = MulInverse(e[0]);
      // The additive keys swap places in the inner rounds.
      d[1] = neg(r == 0 || r == 8 ? e[1] : e[2]);
      d[2] = neg(r == 0 || r == 8 ? e[2] : e[1]);
      d[3] = MulInverse(e[3]);
      if (r < 8) {
        d[4] = enc_[6 * (7 - r) + 4];
        d[5] = enc_[6 * (7 - r) + 5];
      }
    }
  }
  return 0;
}

int IDEAContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasEncrypt_) return kCipherNoContext;
  Crypt(enc_, in, out);
  return 0;
}

int IDEAContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasDecrypt_) return kCipherNoContext;
  Crypt(dec_, in, out);
  return 0;
}

}  // namespace tavrel

#include "crypto/cipher/aes.h"

#include <cstring>

#include "crypto/cipher/aes_ni.h"
#include "crypto/cipher/aes_tables.h"
#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using aes_tables::kTables;
using namespace cipher_bytes;

namespace aes_portable {

uint8_t SBox(uint8_t x) { return kTables.sbox[x]; }
uint8_t InvSBox(uint8_t x) { return kTables.inv[x]; }

// InvMixColumns of one column by arithmetic in GF(2^8), so that no key byte picks a table
// entry: each output byte is 14, 11, 13 and 9 times the input bytes in rotating order.
uint32_t InvMixColumn(uint32_t w) {
  auto twice = [](uint32_t x) { return ((x << 1) ^ (0x1Bu & (0u - (x >> 7)))) & 0xFFu; };
  uint32_t m9[4], m11[4], m13[4], m14[4];
  for (int i = 0; i < 4; ++i) {
    const uint32_t a = (w >> (24 - 8 * i)) & 0xFF;
    const uint32_t a2 = twice(a), a4 = twice(a2), a8 = twice(a4);
    m9[i] = a8 ^ a;
    m11[i] = a8 ^ a2 ^ a;
    m13[i] = a8 ^ a4 ^ a;
    m14[i] = a8 ^ a4 ^ a2;
  }
  const uint32_t b0 = m14[0] ^ m11[1] ^ m13[2] ^ m9[3];
  const uint32_t b1 = m9[0] ^ m14[1] ^ m11[2] ^ m13[3];
  const uint32_t b2 = m13[0] ^ m9[1] ^ m14[2] ^ m11[3];
  const uint32_t b3 = m11[0] ^ m13[1] ^ m9[2] ^ m14[3];
  return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

void EncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto& te = kTables.te;
  const auto& sb = kTables.sbox;
  uint32_t s0 = Load32BE(in) ^ rk[0], s1 = Load32BE(in + 4) ^ rk[1];
  uint32_t s2 = Load32BE(in + 8) ^ rk[2], s3 = Load32BE(in + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^
                  te[3][s3 & 0xFF] ^ rk[0];
    uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^
                  te[3][s0 & 0xFF] ^ rk[1];
    uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^
                  te[3][s1 & 0xFF] ^ rk[2];
    uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^
                  te[3][s2 & 0xFF] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{sb[a >> 24]} << 24) | (uint32_t{sb[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{sb[(c >> 8) & 0xFF]} << 8) | sb[d & 0xFF]) ^
           k;
  };
  Store32BE(out, last(s0, s1, s2, s3, rk[0]));
  Store32BE(out + 4, last(s1, s2, s3, s0, rk[1]));
  Store32BE(out + 8, last(s2, s3, s0, s1, rk[2]));
  Store32BE(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void DecryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto& td = kTables.td;
  const auto& ib = kTables.inv;
  uint32_t s0 = Load32BE(in) ^ rk[0], s1 = Load32BE(in + 4) ^ rk[1];
  uint32_t s2 = Load32BE(in + 8) ^ rk[2], s3 = Load32BE(in + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^
                  td[3][s1 & 0xFF] ^ rk[0];
    uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^
                  td[3][s2 & 0xFF] ^ rk[1];
    uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^
                  td[3][s3 & 0xFF] ^ rk[2];
    uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^
                  td[3][s0 & 0xFF] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{ib[a >> 24]} << 24) | (uint32_t{ib[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{ib[(c >> 8) & 0xFF]} << 8) | ib[d & 0xFF]) ^
           k;
  };
  Store32BE(out, last(s0, s3, s2, s1, rk[0]));
  Store32BE(out + 4, last(s1, s0, s3, s2, rk[1]));
  Store32BE(out + 8, last(s2, s1, s0, s3, rk[2]));
  Store32BE(out + 12, last(s3, s2, s1, s0, rk[3]));
}

}  // namespace aes_portable

AESContext::~AESContext() {
  Wipe(enc_, sizeof enc_);
  Wipe(dec_, sizeof dec_);
  Wipe(encBytes_, sizeof encBytes_);
  Wipe(decBytes_, sizeof decBytes_);
}

void AESContext::ExpandKey(const uint8_t* key, int32_t length) {
  const int nk = length / 4;
  rounds_ = nk + 6;
  const int total = 4 * (rounds_ + 1);
  for (int i = 0; i < nk; ++i) enc_[i] = Load32BE(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t t = enc_[i - 1];
    // The key bytes never choose a table address: every S-box entry is read and the four
    // wanted ones are kept by mask.
    auto sub = [](uint32_t w) {
      uint32_t out = 0;
      for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t s = kTables.sbox[v];
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t d = ((w >> shift) & 0xFF) ^ v;
#if defined(__GNUC__) || defined(__clang__)
          __asm__("" : "+r"(d));
#endif
          out |= (s << shift) & (0u - ((d - 1) >> 31));
        }
      }
      return out;
    };
    if (i % nk == 0) {
      t = sub(Rotl32(t, 8)) ^ (uint32_t{rcon} << 24);
      rcon = static_cast<uint8_t>((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
    } else if (nk > 6 && i % nk == 4) {
      t = sub(t);
    }
    enc_[i] = enc_[i - nk] ^ t;
  }
  for (int i = 0; i < total; ++i) Store32BE(encBytes_ + 4 * i, enc_[i]);
}

void AESContext::BuildDecryptSchedule() {
  // The equivalent inverse cipher: round keys in reverse, InvMixColumns on the inner ones.
  for (int r = 0; r <= rounds_; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint32_t w = enc_[4 * (rounds_ - r) + c];
      dec_[4 * r + c] = (r == 0 || r == rounds_) ? w : aes_portable::InvMixColumn(w);
    }
  }
  for (int i = 0; i < 4 * (rounds_ + 1); ++i) Store32BE(decBytes_ + 4 * i, dec_[i]);
}

int AESContext::SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode) {
  if (length != 16 && length != 24 && length != 32) return kCipherBadKeySize;
  ExpandKey(key, length);
  hasEncrypt_ = true;
  hasDecrypt_ = NeedsDecryptSchedule(encrypting, mode);
  if (hasDecrypt_) BuildDecryptSchedule();
  hardware_ = aes_ni::Available();
  return 0;
}

int AESContext::SetBothKeys(const uint8_t* key, int32_t length) {
  int rc = SetKey(key, length, false, kModeCBC);
  return rc;
}

int AESContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasEncrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::EncryptBlocks(encBytes_, rounds_, in, out, 1);
  } else {
    aes_portable::EncryptBlock(enc_, rounds_, in, out);
  }
  return 0;
}

int AESContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasDecrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::DecryptBlocks(decBytes_, rounds_, in, out, 1);
  } else {
    aes_portable::DecryptBlock(dec_, rounds_, in, out);
  }
  return 0;
}

int AESContext::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasEncrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::EncryptBlocks(encBytes_, rounds_, in, out, count);
  } else {
    for (size_t i = 0; i < count; ++i) aes_portable::EncryptBlock(enc_, rounds_, in + 16 * i, out + 16 * i);
  }
  return 0;
}

int AESContext::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasDecrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::DecryptBlocks(decBytes_, rounds_, in, out, count);
  } else {
    for (size_t i = 0; i < count; ++i) aes_portable::DecryptBlock(dec_, rounds_, in + 16 * i, out + 16 * i);
  }
  return 0;
}

int AESContext::EncryptCbc(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasEncrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::EncryptCbc(encBytes_, rounds_, iv, in, out, count);
    return 0;
  }
  return BlockCipher::EncryptCbc(iv, in, out, count);
}

int AESContext::CtrXor(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasEncrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::CtrXor(encBytes_, rounds_, counter, in, out, count);
    return 0;
  }
  return BlockCipher::CtrXor(counter, in, out, count);
}

int AESContext::CtrXor32(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasEncrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::CtrXor32(encBytes_, rounds_, counter, in, out, count);
    return 0;
  }
  uint8_t block[16], stream[16];
  std::memcpy(block, counter, 12);
  uint32_t ctr = Load32BE(counter + 12);
  for (size_t i = 0; i < count; ++i) {
    Store32BE(block + 12, ctr++);
    aes_portable::EncryptBlock(enc_, rounds_, block, stream);
    XorBytes(out + 16 * i, in + 16 * i, stream, 16);
  }
  Store32BE(counter + 12, ctr);
  Wipe(stream, sizeof stream);
  return 0;
}

}  // namespace tavrel

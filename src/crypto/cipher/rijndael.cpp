/*
 * Runs 16-byte blocks through the AES context and 24 or 32-byte blocks through its own rounds, on
 * a state stored column by column, four bytes each. SetKey picks the path by setting blockBytes_,
 * and for the wide blocks fills w_ with one block's worth of words per key addition. The
 * single-block methods then work from blockBytes_, rounds_ and w_, and refuse to run until a
 * SetKey has succeeded.
 */
#include "crypto/cipher/rijndael.h"

#include <algorithm>
#include <cstring>

#include "crypto/cipher/aes_tables.h"
#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using aes_tables::kTables;
using aes_tables::Mul;
using namespace cipher_bytes;

namespace {

// Row shifts of ShiftRows by the number of block words.
void Shifts(int nb, int s[4]) {
  s[0] = 0;
  s[1] = 1;
  s[2] = nb == 8 ? 3 : 2;
  s[3] = nb == 8 ? 4 : 3;
}

void AddRoundKey(uint8_t* st, const uint32_t* k, int nb) {
  for (int c = 0; c < nb; ++c) {
    st[4 * c] ^= static_cast<uint8_t>(k[c] >> 24);
    st[4 * c + 1] ^= static_cast<uint8_t>(k[c] >> 16);
    st[4 * c + 2] ^= static_cast<uint8_t>(k[c] >> 8);
    st[4 * c + 3] ^= static_cast<uint8_t>(k[c]);
  }
}

void ShiftRows(uint8_t* st, int nb, bool inverse) {
  int s[4];
  Shifts(nb, s);
  uint8_t t[32];
  for (int r = 1; r < 4; ++r) {
    for (int c = 0; c < nb; ++c) {
      // With nb = 8, row 2 shifts by 3: column 6 is filled from column 1, and in the inverse
      // column 1 from column 6. Adding nb keeps the left side of % from going negative.
      int from = inverse ? (c - s[r] + nb) % nb : (c + s[r]) % nb;
      t[c] = st[4 * from + r];
    }
    for (int c = 0; c < nb; ++c) st[4 * c + r] = t[c];
  }
}

void MixColumns(uint8_t* st, int nb, bool inverse) {
  for (int c = 0; c < nb; ++c) {
    uint8_t* a = st + 4 * c;
    uint8_t b0 = a[0], b1 = a[1], b2 = a[2], b3 = a[3];
    if (!inverse) {
      a[0] = Mul(b0, 2) ^ Mul(b1, 3) ^ b2 ^ b3;
      a[1] = b0 ^ Mul(b1, 2) ^ Mul(b2, 3) ^ b3;
      a[2] = b0 ^ b1 ^ Mul(b2, 2) ^ Mul(b3, 3);
      a[3] = Mul(b0, 3) ^ b1 ^ b2 ^ Mul(b3, 2);
    } else {
      a[0] = Mul(b0, 14) ^ Mul(b1, 11) ^ Mul(b2, 13) ^ Mul(b3, 9);
      a[1] = Mul(b0, 9) ^ Mul(b1, 14) ^ Mul(b2, 11) ^ Mul(b3, 13);
      a[2] = Mul(b0, 13) ^ Mul(b1, 9) ^ Mul(b2, 14) ^ Mul(b3, 11);
      a[3] = Mul(b0, 11) ^ Mul(b1, 13) ^ Mul(b2, 9) ^ Mul(b3, 14);
    }
  }
}

}  // namespace

RijndaelContext::~RijndaelContext() { Wipe(w_, sizeof w_); }

int RijndaelContext::SetKey(const uint8_t* key, int32_t length, int32_t blockBytes,
                            bool encrypting, int mode) {
  if (length != 16 && length != 24 && length != 32) return kCipherBadKeySize;
  if (blockBytes != 16 && blockBytes != 24 && blockBytes != 32) return kCipherBadBlockSize;
  blockBytes_ = blockBytes;
  // Cleared so that a failing AES SetKey below cannot leave the context marked as keyed; the size
  // checks above return with the earlier key intact.
  hasKey_ = false;
  if (blockBytes == 16) {
    int rc = aes_.SetKey(key, length, encrypting, mode);
    rounds_ = aes_.Rounds();
    hasKey_ = rc == 0;
    return rc;
  }
  const int nk = length / 4, nb = blockBytes / 4;
  rounds_ = 6 + std::max(nk, nb);
  // A 16-byte key with 32-byte blocks gives nk = 4, nb = 8, 14 rounds and 120 words, which fills
  // w_ exactly.
  const int total = nb * (rounds_ + 1);
  for (int i = 0; i < nk; ++i) w_[i] = Load32BE(key + 4 * i);
  uint8_t rcon = 1;
  auto sub = [](uint32_t w) {
    return (uint32_t{kTables.sbox[w >> 24]} << 24) | (uint32_t{kTables.sbox[(w >> 16) & 0xFF]} << 16) |
           (uint32_t{kTables.sbox[(w >> 8) & 0xFF]} << 8) | kTables.sbox[w & 0xFF];
  };
  for (int i = nk; i < total; ++i) {
    uint32_t t = w_[i - 1];
    if (i % nk == 0) {
      t = sub(Rotl32(t, 8)) ^ (uint32_t{rcon} << 24);
      // That same case takes 29 round constants, more than the eight that plain doubling fits in a
      // byte, so the doubling is done in the field.
      rcon = Mul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      // Only 32-byte keys (nk = 8) get here, for an extra substitution halfway through each group
      // of eight words.
      t = sub(t);
    }
    w_[i] = w_[i - nk] ^ t;
  }
  hasKey_ = true;
  return 0;
}

int RijndaelContext::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  if (blockBytes_ == 16) return aes_.EncryptBlock(in, out);
  const int nb = blockBytes_ / 4;
  uint8_t st[32];
  std::memcpy(st, in, static_cast<size_t>(blockBytes_));
  AddRoundKey(st, w_, nb);
  for (int r = 1; r <= rounds_; ++r) {
    for (int i = 0; i < blockBytes_; ++i) st[i] = kTables.sbox[st[i]];
    ShiftRows(st, nb, false);
    if (r != rounds_) MixColumns(st, nb, false);
    AddRoundKey(st, w_ + nb * r, nb);
  }
  std::memcpy(out, st, static_cast<size_t>(blockBytes_));
  return 0;
}

int RijndaelContext::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  if (blockBytes_ == 16) return aes_.DecryptBlock(in, out);
  const int nb = blockBytes_ / 4;
  uint8_t st[32];
  std::memcpy(st, in, static_cast<size_t>(blockBytes_));
  AddRoundKey(st, w_ + nb * rounds_, nb);
  for (int r = rounds_ - 1; r >= 0; --r) {
    ShiftRows(st, nb, true);
    for (int i = 0; i < blockBytes_; ++i) st[i] = kTables.inv[st[i]];
    AddRoundKey(st, w_ + nb * r, nb);
    // Round key r is removed before the columns are unmixed, the exact reverse of encryption, so
    // w_ serves both directions unchanged. Key 0 was added before any mixing, so r = 0 has nothing
    // to unmix.
    if (r != 0) MixColumns(st, nb, true);
  }
  std::memcpy(out, st, static_cast<size_t>(blockBytes_));
  return 0;
}

int RijndaelContext::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  // Without a key even 16-byte blocks go to the base class, not to the AES context.
  if (blockBytes_ == 16 && hasKey_) return aes_.EncryptBlocks(in, out, count);
  return BlockCipher::EncryptBlocks(in, out, count);
}

int RijndaelContext::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  if (blockBytes_ == 16 && hasKey_) return aes_.DecryptBlocks(in, out, count);
  return BlockCipher::DecryptBlocks(in, out, count);
}

}  // namespace tavrel

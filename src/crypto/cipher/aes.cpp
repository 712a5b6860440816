/*
 * A key of 16, 24 or 32 bytes is expanded into round keys, which then drive either the processor's
 * AES instructions or portable code. SetKey must succeed before any block call; until then those
 * calls return kCipherNoContext. The round keys are kept both as big-endian words for the portable
 * code and as bytes for the hardware code, and the two forms must agree. The portable block
 * functions look up tables, while the portable key expansion computes the S-box and the inverse
 * column mix arithmetically.
 */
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

uint8_t SBox(uint8_t x) {
  return kTables.sbox[x];
}
uint8_t InvSBox(uint8_t x) {
  return kTables.inv[x];
}

namespace {

// Each byte lane times x in GF(2^8): a shift, and the reduction (x^8 = x^4 + x^3 + x + 1) of
// the bits shifted out.
inline uint32_t TimesXLanes(uint32_t a) {
  // The top bit of each lane is removed before the shift so that it cannot spill into the next
  // lane. A lane of 0x80 shifts to 0, and the four shifted copies of its top bit give 0x01, 0x02,
  // 0x08 and 0x10, together 0x1B.
  const uint32_t top = a & 0x80808080u;
  return ((a ^ top) << 1) ^ (top >> 7) ^ (top >> 6) ^ (top >> 4) ^ (top >> 3);
}

// Four products in GF(2^8), one per byte lane: b's bits select shifted copies of a by masks.
inline uint32_t MulLanes(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    // Bit i of each lane of b becomes 0 or 1, and times 0xFF a full mask for that lane. For lanes
    // 0x57 and 0x13, bits 0, 1 and 4 select 0x57, 0xAE and 0x07, whose XOR is 0xFE.
    r ^= a & (((b >> i) & 0x01010101u) * 0xFFu);
    a = TimesXLanes(a);
  }
  return r;
}

// A map of GF(2^8) that is linear over its bits (x^(2^k), the affine matrix): the images of the
// eight bits, combined by masks in every lane.
struct BitMap {
  uint32_t column[8];
};

// Squares each single-bit byte k times, giving x^(2^k). Squaring distributes over XOR in this
// field, so eight images determine the whole map. For k = 1, bit 4 (0x10) maps to x^8, which
// reduces to 0x1B.
constexpr BitMap PowerMap(int k) {
  BitMap m{};
  for (int i = 0; i < 8; ++i) {
    uint8_t v = static_cast<uint8_t>(1u << i);
    for (int j = 0; j < k; ++j) v = aes_tables::Mul(v, v);
    m.column[i] = v;
  }
  return m;
}

// The affine part of the S-box: b ^ rotl(b, 1) ^ ... ^ rotl(b, 4) bit by bit.
constexpr BitMap AffineMap() {
  BitMap m{};
  for (int i = 0; i < 8; ++i) {
    const uint32_t b = 1u << i;
    uint32_t v = b;
    // The two shifts form a rotation within eight bits. Bit 0 gives 0x01, 0x02, 0x04, 0x08 and
    // 0x10, together 0x1F. The constant 0x63 is not linear and is added in SubWordFixedTime.
    for (int r = 1; r <= 4; ++r) v ^= ((b << r) | (b >> (8 - r))) & 0xFF;
    m.column[i] = v;
  }
  return m;
}

constexpr BitMap kSquare = PowerMap(1), kFourth = PowerMap(2), kSixteenth = PowerMap(4);
constexpr BitMap kAffine = AffineMap();

inline uint32_t ApplyLanes(const BitMap& m, uint32_t x) {
  uint32_t r = 0;
  // Each lane holds 0 or 1 before the multiplication and a column fits in one byte, so the product
  // cannot carry into a neighbouring lane.
  for (int i = 0; i < 8; ++i) r ^= ((x >> i) & 0x01010101u) * m.column[i];
  return r;
}

}  // namespace

// Applies the S-box to all four bytes by the same operations whatever their values, with no branch
// or table address that depends on them.
uint32_t SubWordFixedTime(uint32_t w) {
  // The inverse is x^254 (0 for 0): x^2, x^3, x^12, x^15, x^240, x^252, x^254.
  const uint32_t x2 = ApplyLanes(kSquare, w);
  const uint32_t x3 = MulLanes(x2, w);
  // The fourth power turns x^3 into x^12; times x^3 that is x^15, whose sixteenth power is x^240.
  // The exponents 240, 12 and 2 then add up to 254.
  const uint32_t x12 = ApplyLanes(kFourth, x3);
  const uint32_t x15 = MulLanes(x12, x3);
  const uint32_t x240 = ApplyLanes(kSixteenth, x15);
  const uint32_t x254 = MulLanes(MulLanes(x240, x12), x2);
  // Adds the affine constant in every lane; a zero byte, whose inverse is taken as 0, thus becomes
  // 0x63.
  return ApplyLanes(kAffine, x254) ^ 0x63636363u;
}

// InvMixColumns of one column by arithmetic on the whole word, so that no key byte picks a
// table entry: the matrix (0e 0b 0d 09) is MixColumns' (02 03 01 01) times (05 00 04 00).
uint32_t InvMixColumn(uint32_t w) {
  // This is the 05 00 04 00 factor: each byte times 5, XORed with 4 times the byte two places
  // away. The return line then applies MixColumns to the result. A column of four equal bytes
  // comes out unchanged.
  const uint32_t y = w ^ TimesXLanes(TimesXLanes(w ^ Rotl32(w, 16)));
  const uint32_t r8 = Rotl32(y, 8);
  return TimesXLanes(y ^ r8) ^ r8 ^ Rotl32(y, 16) ^ Rotl32(y, 24);
}

// Runs rounds - 1 table rounds and one last round, so 9 and 1 for a 16-byte key. The whole input
// is read before anything is stored, so in and out may be the same block.
void EncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto& te = kTables.te;
  const auto& sb = kTables.sbox;
  uint32_t s0 = Load32BE(in) ^ rk[0], s1 = Load32BE(in + 4) ^ rk[1];
  uint32_t s2 = Load32BE(in + 8) ^ rk[2], s3 = Load32BE(in + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // Taking the four bytes from s0, s1, s2 and s3 in turn performs ShiftRows; the table entries
    // combine the S-box with the column mix.
    uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^
                  te[3][s3 & 0xFF] ^ rk[0];
    uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^
                  te[3][s0 & 0xFF] ^ rk[1];
    uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^
                  te[3][s1 & 0xFF] ^ rk[2];
    uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^
                  te[3][s2 & 0xFF] ^ rk[3];
    // The columns change together, because each new one needs bytes from all four old ones.
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  // The last round has no column mix, so it uses the plain S-box and puts the bytes together by
  // shifts.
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

// Expects the schedule from BuildDecryptSchedule, not the encryption keys in reverse alone.
// Columns are read in the order s0, s3, s2, s1, which shifts the rows the opposite way to
// encryption.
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

// Every form of the schedule is wiped, since the first words of the encryption schedule are the
// key itself.
AESContext::~AESContext() {
  Wipe(enc_, sizeof enc_);
  Wipe(dec_, sizeof dec_);
  Wipe(encBytes_, sizeof encBytes_);
  Wipe(decBytes_, sizeof decBytes_);
}

// The length must already be checked. A 16-byte key gives nk = 4, 10 rounds and 44 words; a
// 32-byte key gives nk = 8, 14 rounds and 60 words.
void AESContext::ExpandKey(const uint8_t* key, int32_t length) {
  const int nk = length / 4;
  rounds_ = nk + 6;
  const int total = 4 * (rounds_ + 1);
  if (aes_ni::Available()) {
    aes_ni::ExpandKey(key, length, encBytes_);
    for (int i = 0; i < total; ++i) enc_[i] = Load32BE(encBytes_ + 4 * i);
    return;
  }
  for (int i = 0; i < nk; ++i) enc_[i] = Load32BE(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t t = enc_[i - 1];
    // The key bytes never choose a table address: the S-box is computed, four bytes at once.
    if (i % nk == 0) {
      t = aes_portable::SubWordFixedTime(Rotl32(t, 8)) ^ (uint32_t{rcon} << 24);
      // Doubles the round constant in the field without a branch: 0x40 becomes 0x80, and 0x80
      // becomes 0x1B, as the cast drops the bit shifted out.
      rcon = static_cast<uint8_t>((rcon << 1) ^ (0x1B & (0u - (rcon >> 7))));
    } else if (nk > 6 && i % nk == 4) {
      // Reached only with 32-byte keys, where nk is 8: the word halfway through each group gets an
      // extra substitution without rotation or constant.
      t = aes_portable::SubWordFixedTime(t);
    }
    enc_[i] = enc_[i - nk] ^ t;
  }
  for (int i = 0; i < total; ++i) Store32BE(encBytes_ + 4 * i, enc_[i]);
}

// Reads enc_ or encBytes_ and rounds_, so ExpandKey must have run for the same key.
void AESContext::BuildDecryptSchedule() {
  // The equivalent inverse cipher: round keys in reverse, InvMixColumns on the inner ones.
  if (aes_ni::Available()) {
    aes_ni::InverseRoundKeys(encBytes_, rounds_, decBytes_);
    for (int i = 0; i < 4 * (rounds_ + 1); ++i) dec_[i] = Load32BE(decBytes_ + 4 * i);
    return;
  }
  for (int r = 0; r <= rounds_; ++r) {
    for (int c = 0; c < 4; ++c) {
      // With 10 rounds, dec_[0..3] comes from enc_[40..43] and dec_[40..43] from enc_[0..3].
      uint32_t w = enc_[4 * (rounds_ - r) + c];
      dec_[4 * r + c] = (r == 0 || r == rounds_) ? w : aes_portable::InvMixColumn(w);
    }
  }
  for (int i = 0; i < 4 * (rounds_ + 1); ++i) Store32BE(decBytes_ + 4 * i, dec_[i]);
}

// A bad length is refused before anything changes, so an earlier key stays usable. The encryption
// schedule is made even for decryption, because the decryption schedule is derived from it.
int AESContext::SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode) {
  if (length != 16 && length != 24 && length != 32) return kCipherBadKeySize;
  ExpandKey(key, length);
  hasEncrypt_ = true;
  hasDecrypt_ = NeedsDecryptSchedule(encrypting, mode);
  if (hasDecrypt_) BuildDecryptSchedule();
  hardware_ = aes_ni::Available();
  return 0;
}

// Asks for CBC decryption, relying on NeedsDecryptSchedule to say yes for it; SetKey makes the
// encryption schedule in any case.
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
    for (size_t i = 0; i < count; ++i)
      aes_portable::EncryptBlock(enc_, rounds_, in + 16 * i, out + 16 * i);
  }
  return 0;
}

int AESContext::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasDecrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::DecryptBlocks(decBytes_, rounds_, in, out, count);
  } else {
    for (size_t i = 0; i < count; ++i)
      aes_portable::DecryptBlock(dec_, rounds_, in + 16 * i, out + 16 * i);
  }
  return 0;
}

int AESContext::EncryptCbc(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t count) {
  if (!hasEncrypt_) return kCipherNoContext;
  if (hardware_) {
    aes_ni::EncryptCbc(encBytes_, rounds_, iv, in, out, count);
    return 0;
  }
  // The qualified name selects the base class's version; an unqualified call would enter this
  // function again.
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

// Counts in the last four bytes only and wraps there without a carry into the first twelve.
// Starting from FF FF FF FF with count 2, the blocks use FFFFFFFF and 00000000, and 00000001 is
// left in counter.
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
  // The next unused value goes back to the caller, so a following call continues the stream
  // without reusing a block.
  Store32BE(counter + 12, ctr);
  // The last keystream block is wiped because, XORed with its ciphertext, it would give the
  // plaintext.
  Wipe(stream, sizeof stream);
  return 0;
}

}  // namespace tavrel

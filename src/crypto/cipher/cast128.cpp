/*
 * Expands a CAST-128 key into sixteen mask words and sixteen rotation counts, then runs a Feistel
 * network with them over 64-bit big-endian blocks. S-boxes S5 to S8 serve the schedule and S1 to
 * S4 the round function F. SetKey has to succeed first: it also fixes the round count that both
 * block methods follow, one upwards and the other downwards.
 */
#include "crypto/cipher/cast128.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/cipher_tables.h"

namespace tavrel {

using namespace cipher_bytes;
using cipher_tables::kCast128S;

namespace {

const uint32_t* const S1 = kCast128S[0];
const uint32_t* const S2 = kCast128S[1];
const uint32_t* const S3 = kCast128S[2];
const uint32_t* const S4 = kCast128S[3];
const uint32_t* const S5 = kCast128S[4];
const uint32_t* const S6 = kCast128S[5];
const uint32_t* const S7 = kCast128S[6];
const uint32_t* const S8 = kCast128S[7];

uint32_t F(int type, uint32_t d, uint32_t km, uint8_t kr) {
  // The type changes both the way the mask is combined with the data and the order of the
  // operations joining the four lookups, so the two switches on it must stay in step.
  uint32_t i = type == 0 ? km + d : type == 1 ? km ^ d : km - d;
  i = Rotl32(i, kr);
  uint32_t a = S1[i >> 24], b = S2[(i >> 16) & 0xFF], c = S3[(i >> 8) & 0xFF], e = S4[i & 0xFF];
  if (type == 0) return ((a ^ b) - c) + e;
  if (type == 1) return ((a - b) + c) ^ e;
  return ((a + b) ^ c) - e;
}

// The four-word halves of the schedule computation, as bytes 0..15.
struct Bytes16 {
  // Word and SetWord view the bytes as big-endian, so b[0] is the top byte of word 0.
  uint8_t b[16];
  uint32_t Word(int i) const { return Load32BE(b + 4 * i); }
  void SetWord(int i, uint32_t v) { Store32BE(b + 4 * i, v); }
};

// One pass of the schedule: 16 values from the key state x (updated in place).
void SchedulePass(Bytes16& x, uint32_t out[16]) {
  Bytes16 z;
  const uint8_t* X = x.b;
  const uint8_t* Z = z.b;
  for (int half = 0; half < 2; ++half) {
    // X and Z point into x and z and see each SetWord at once. Words 1 to 3 of z look up bytes of
    // z written by the lines before them, so these four statements cannot be reordered.
    z.SetWord(0, x.Word(0) ^ S5[X[0xD]] ^ S6[X[0xF]] ^ S7[X[0xC]] ^ S8[X[0xE]] ^ S7[X[0x8]]);
    z.SetWord(1, x.Word(2) ^ S5[Z[0x0]] ^ S6[Z[0x2]] ^ S7[Z[0x1]] ^ S8[Z[0x3]] ^ S8[X[0xA]]);
    z.SetWord(2, x.Word(3) ^ S5[Z[0x7]] ^ S6[Z[0x6]] ^ S7[Z[0x5]] ^ S8[Z[0x4]] ^ S5[X[0x9]]);
    z.SetWord(3, x.Word(1) ^ S5[Z[0xA]] ^ S6[Z[0x9]] ^ S7[Z[0xB]] ^ S8[Z[0x8]] ^ S6[X[0xB]]);
    uint32_t* k = out + 8 * half;
    // The halves exchange their byte patterns: the first four indexes used on Z in one half are
    // those used on X in the other. The fifth differs in its lowest bit, as in 2 for k[0] here and
    // 3 for k[4] of the second half.
    if (half == 0) {
      k[0] = S5[Z[0x8]] ^ S6[Z[0x9]] ^ S7[Z[0x7]] ^ S8[Z[0x6]] ^ S5[Z[0x2]];
      k[1] = S5[Z[0xA]] ^ S6[Z[0xB]] ^ S7[Z[0x5]] ^ S8[Z[0x4]] ^ S6[Z[0x6]];
      k[2] = S5[Z[0xC]] ^ S6[Z[0xD]] ^ S7[Z[0x3]] ^ S8[Z[0x2]] ^ S7[Z[0x9]];
      k[3] = S5[Z[0xE]] ^ S6[Z[0xF]] ^ S7[Z[0x1]] ^ S8[Z[0x0]] ^ S8[Z[0xC]];
    } else {
      k[0] = S5[Z[0x3]] ^ S6[Z[0x2]] ^ S7[Z[0xC]] ^ S8[Z[0xD]] ^ S5[Z[0x9]];
      k[1] = S5[Z[0x1]] ^ S6[Z[0x0]] ^ S7[Z[0xE]] ^ S8[Z[0xF]] ^ S6[Z[0xC]];
      k[2] = S5[Z[0x7]] ^ S6[Z[0x6]] ^ S7[Z[0x8]] ^ S8[Z[0x9]] ^ S7[Z[0x2]];
      k[3] = S5[Z[0x5]] ^ S6[Z[0x4]] ^ S7[Z[0xA]] ^ S8[Z[0xB]] ^ S8[Z[0x6]];
    }
    // x is rebuilt from z under the same ordering rule, and its new value feeds the next half and
    // the next pass.
    x.SetWord(0, z.Word(2) ^ S5[Z[0x5]] ^ S6[Z[0x7]] ^ S7[Z[0x4]] ^ S8[Z[0x6]] ^ S7[Z[0x0]]);
    x.SetWord(1, z.Word(0) ^ S5[X[0x0]] ^ S6[X[0x2]] ^ S7[X[0x1]] ^ S8[X[0x3]] ^ S8[Z[0x2]]);
    x.SetWord(2, z.Word(1) ^ S5[X[0x7]] ^ S6[X[0x6]] ^ S7[X[0x5]] ^ S8[X[0x4]] ^ S5[Z[0x1]]);
    x.SetWord(3, z.Word(3) ^ S5[X[0xA]] ^ S6[X[0x9]] ^ S7[X[0xB]] ^ S8[X[0x8]] ^ S6[Z[0x3]]);
    if (half == 0) {
      k[4] = S5[X[0x3]] ^ S6[X[0x2]] ^ S7[X[0xC]] ^ S8[X[0xD]] ^ S5[X[0x8]];
      k[5] = S5[X[0x1]] ^ S6[X[0x0]] ^ S7[X[0xE]] ^ S8[X[0xF]] ^ S6[X[0xD]];
      k[6] = S5[X[0x7]] ^ S6[X[0x6]] ^ S7[X[0x8]] ^ S8[X[0x9]] ^ S7[X[0x3]];
      k[7] = S5[X[0x5]] ^ S6[X[0x4]] ^ S7[X[0xA]] ^ S8[X[0xB]] ^ S8[X[0x7]];
    } else {
      k[4] = S5[X[0x8]] ^ S6[X[0x9]] ^ S7[X[0x7]] ^ S8[X[0x6]] ^ S5[X[0x3]];
      k[5] = S5[X[0xA]] ^ S6[X[0xB]] ^ S7[X[0x5]] ^ S8[X[0x4]] ^ S6[X[0x7]];
      k[6] = S5[X[0xC]] ^ S6[X[0xD]] ^ S7[X[0x3]] ^ S8[X[0x2]] ^ S7[X[0x8]];
      k[7] = S5[X[0xE]] ^ S6[X[0xF]] ^ S7[X[0x1]] ^ S8[X[0x0]] ^ S8[X[0xD]];
    }
  }
}

}  // namespace

CAST128Context::~CAST128Context() {
  Wipe(km_, sizeof km_);
  Wipe(kr_, sizeof kr_);
}

int CAST128Context::SetKey(const uint8_t* key, int32_t length) {
  if (length < 5 || length > 16) return kCipherBadKeySize;
  // The zero fill is the key padding: a 5-byte key leaves eleven zero bytes.
  Bytes16 x{};
  std::memcpy(x.b, key, static_cast<size_t>(length));
  uint32_t rot[16];
  SchedulePass(x, km_);
  // The second pass continues from the x left by the first, so the masks must be made before the
  // rotations.
  SchedulePass(x, rot);
  for (int i = 0; i < 16; ++i) kr_[i] = static_cast<uint8_t>(rot[i] & 31);
  Wipe(&x, sizeof x);
  // A 10-byte key gets 12 rounds, which leaves the last four masks and rotations computed but
  // unused; an 11-byte key gets 16.
  rounds_ = length <= 10 ? 12 : 16;
  hasKey_ = true;
  return 0;
}

int CAST128Context::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t l = Load32BE(in), r = Load32BE(in + 4);
  for (int i = 0; i < rounds_; ++i) {
    uint32_t t = l ^ F(i % 3, r, km_[i], kr_[i]);
    l = r;
    r = t;
  }
  // Writing r first cancels the swap of the last round, which lets decryption use the same loop
  // body.
  Store32BE(out, r);
  Store32BE(out + 4, l);
  return 0;
}

int CAST128Context::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint32_t l = Load32BE(in), r = Load32BE(in + 4);
  for (int i = rounds_ - 1; i >= 0; --i) {
    // i is still the encryption round number, so the function type matches the key: with 12
    // rounds, the first step here uses round 11 and type 2.
    uint32_t t = l ^ F(i % 3, r, km_[i], kr_[i]);
    l = r;
    r = t;
  }
  Store32BE(out, r);
  Store32BE(out + 4, l);
  return 0;
}

}  // namespace tavrel

/*
 * Encrypts or decrypts runs of 16-byte blocks, masking each block with a tweak before and after
 * AES. Init keys both AES contexts and must come first; SetTweak or SetTweakBytes may then choose
 * the starting unit, otherwise Process computes the tweak of unit 0 on first use. Process calls
 * CryptBlock and then Advance for each block, so tweak_, unit_ and blockInUnit_ carry the position
 * on to the next call.
 */
#include "crypto/cipher/xts.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using cipher_bytes::XorBytes;

namespace {

// T = T times x in GF(2^128), least significant byte first.
void MultiplyByX(uint8_t t[16]) {
  uint8_t carry = 0;
  for (int i = 0; i < 16; ++i) {
    uint8_t next = t[i] >> 7;
    t[i] = static_cast<uint8_t>((t[i] << 1) | carry);
    carry = next;
  }
  // The bit shifted out of byte 15 is folded back into byte 0: a value with only the top bit of
  // t[15] set becomes 0x87 in t[0] and zeros elsewhere.
  if (carry) t[0] ^= 0x87;
}

}  // namespace

int XTSContext::Init(const uint8_t* key, int32_t length, bool encrypting) {
  // Cleared first, so a failed Init leaves the context refusing data.
  ready_ = false;
  if (length != 32 && length != 48 && length != 64) return kCipherBadKeySize;
  const int32_t half = length / 2;
  // The data key is set for both directions because CryptDataUnit switches encrypting_ without a
  // new key; the tweak is encrypted in either direction.
  int rc = data_.SetBothKeys(key, half);
  if (!rc) rc = tweakKey_.SetEncryptKey(key + half, half);
  if (rc) return rc;
  encrypting_ = encrypting;
  unit_ = 0;
  // Init restores the default length, so SetDataUnitLength has to follow it.
  unitLength_ = 512;
  blockInUnit_ = 0;
  haveTweak_ = false;
  ready_ = true;
  return 0;
}

int XTSContext::ComputeTweak() {
  uint8_t block[16] = {};
  // The unit number is little-endian with the upper eight bytes zero: unit 0x0102 starts with
  // bytes 02 01.
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(unit_ >> (8 * i));
  int rc = tweakKey_.EncryptBlock(block, tweak_);
  haveTweak_ = rc == 0;
  return rc;
}

int XTSContext::SetTweak(uint64_t unit) {
  unit_ = unit;
  blockInUnit_ = 0;
  if (!ready_) return kCipherNoContext;
  return ComputeTweak();
}

int XTSContext::SetTweakBytes(const uint8_t* tweak, int32_t length) {
  if (!ready_) return kCipherNoContext;
  if (length < 0 || length > 16) return kCipherBadBlockSize;
  uint8_t block[16] = {};
  if (length) std::memcpy(block, tweak, static_cast<size_t>(length));
  unit_ = 0;
  blockInUnit_ = 0;
  // unit_ takes the first eight bytes as a little-endian number, from which Advance counts on.
  for (int i = 7; i >= 0; --i) unit_ = (unit_ << 8) | block[i];
  int rc = tweakKey_.EncryptBlock(block, tweak_);
  haveTweak_ = rc == 0;
  return rc;
}

int XTSContext::CryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* tweak) {
  uint8_t x[16];
  XorBytes(x, in, tweak, 16);
  int rc = encrypting_ ? data_.EncryptBlock(x, x) : data_.DecryptBlock(x, x);
  XorBytes(out, x, tweak, 16);
  return rc;
}

int XTSContext::Advance() {
  // With 512-byte units the 32nd call leaves the unit and starts the next one at block 0.
  if (++blockInUnit_ < unitLength_ / 16) {
    MultiplyByX(tweak_);
    return 0;
  }
  ++unit_;
  blockInUnit_ = 0;
  return ComputeTweak();
}

int XTSContext::Process(const uint8_t* in, int32_t& length, uint8_t* out, bool final) {
  if (length == 0) return 0;
  if (length < 16 || (!final && length % 16)) {
    length = 0;
    return kCipherNotWholeBlocks;
  }
  if (!ready_) return kCipherNoContext;
  int rc;
  if (!haveTweak_ && (rc = ComputeTweak())) return rc;
  const int32_t whole = length / 16, r = length % 16;
  // For 40 bytes, whole is 2, r is 8 and plain is 1: block 1 and the 8-byte tail are handled
  // together below.
  const int32_t plain = r ? whole - 1 : whole;  // the last whole block waits for stealing
  for (int32_t j = 0; j < plain; ++j) {
    if ((rc = CryptBlock(in + 16 * j, out + 16 * j, tweak_))) return rc;
    if ((rc = Advance())) return rc;
  }
  if (r) {
    const int32_t j = whole - 1;
    uint8_t current[16], next[16], pp[16], cc[16];
    std::memcpy(current, tweak_, 16);
    std::memcpy(next, tweak_, 16);
    MultiplyByX(next);
    const uint8_t* last = in + 16 * j;
    const uint8_t* tail = in + 16 * whole;
    // Encrypting: the last whole block with the current tweak, the reassembled block with the
    // next; decrypting, the other way round.
    const uint8_t* first = encrypting_ ? current : next;
    // Decryption starts with the next tweak because encryption wrote this block last, under that
    // tweak.
    const uint8_t* second = encrypting_ ? next : current;
    if ((rc = CryptBlock(last, cc, first))) return rc;
    std::memcpy(pp, tail, static_cast<size_t>(r));
    // The short tail is filled up with the end of cc, whose first r bytes become the short output.
    // The tail is read before out is written, so working in place is possible.
    std::memcpy(pp + r, cc + r, static_cast<size_t>(16 - r));
    uint8_t tailOut[16];
    std::memcpy(tailOut, cc, static_cast<size_t>(r));
    if ((rc = CryptBlock(pp, out + 16 * j, second))) return rc;
    std::memcpy(out + 16 * whole, tailOut, static_cast<size_t>(r));
    // The stolen tail ends the data unit.
    ++unit_;
    blockInUnit_ = 0;
    if ((rc = ComputeTweak())) return rc;
  }
  return 0;
}

}  // namespace tavrel

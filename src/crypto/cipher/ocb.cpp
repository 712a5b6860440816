/*
 * Encrypts or decrypts one message with AES-OCB and computes its tag. Init derives the mask values
 * and the starting offset, and absorbs the associated data; Process moves the offset on for each
 * block and gathers a checksum of the plaintext; Tag combines offset, checksum and associated-data
 * sum. The calls must come in that order, with a final Process before Tag, and the ready_ and
 * finalDone_ flags enforce it.
 */
#include "crypto/cipher/ocb.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

// S shifted left by one bit as a big-endian 128-bit value, 0x87 folded in for the lost bit.
void Double(const uint8_t* s, uint8_t* out) {
  uint8_t carry = s[0] >> 7;
  for (int i = 0; i < 15; ++i) out[i] = static_cast<uint8_t>((s[i] << 1) | (s[i + 1] >> 7));
  out[15] = static_cast<uint8_t>((s[15] << 1) ^ (carry ? 0x87 : 0));
}

// v must not be zero, or the loop would never end; block counters are incremented before use, so
// they start at 1. For 12 (binary 1100) the result is 2.
int TrailingZeros(uint64_t v) {
  int n = 0;
  while (!(v & 1)) v >>= 1, ++n;
  return n;
}

}  // namespace

OCBContext::~OCBContext() {
  Wipe(l_, sizeof l_);
  Wipe(lStar_, sizeof lStar_);
  Wipe(lDollar_, sizeof lDollar_);
  Wipe(offset_, sizeof offset_);
  Wipe(checksum_, sizeof checksum_);
  Wipe(pendingText_, sizeof pendingText_);
}

// Fills the table on demand, each entry being the double of the one before and the first the
// double of lDollar_. Blocks 1 to 3 need only entries 0 and 1; block 4 adds entry 2.
const uint8_t* OCBContext::L(uint64_t index) {
  // The index is a count of trailing zero bits of a 64-bit block number: at most 63.
  const int wanted = index > 63 ? 63 : static_cast<int>(index);
  if (lCount_ < 1) {
    Double(lDollar_, l_[0]);
    lCount_ = 1;
  }
  for (; lCount_ <= wanted && lCount_ < 64; ++lCount_) Double(l_[lCount_ - 1], l_[lCount_]);
  return l_[wanted];
}

int OCBContext::Init(const uint8_t* key, int32_t keyLength, const uint8_t* nonce,
                     int32_t nonceLength, const uint8_t* aad, size_t aadLength, int32_t tagLength,
                     bool encrypting) {
  // Cleared first, so that after a failed Init both Process and Tag refuse to run.
  ready_ = false;
  if (nonceLength < 0 || nonceLength > 15) return kCipherBadNonce;
  if (tagLength < 1 || tagLength > 16) return kCipherBadTagLength;
  // Decryption needs both key schedules, because offsets, the pad and the tag use AES encryption
  // in either direction; only whole text blocks use the inverse.
  int rc = encrypting ? aes_.SetEncryptKey(key, keyLength) : aes_.SetBothKeys(key, keyLength);
  if (rc) return rc;
  encrypting_ = encrypting;
  tagLength_ = tagLength;
  uint8_t zero[16] = {};
  aes_.EncryptBlock(zero, lStar_);
  Double(lStar_, lDollar_);
  lCount_ = 0;
  L(0);
  // Nonce block: the tag length in bits (mod 128) in the top seven bits, zeros, a one bit,
  // then the nonce in the last bytes.
  uint8_t block[16] = {};
  // A 16-byte tag gives 128 % 128 = 0, and a 12-byte tag gives 96 << 1 = 0xC0.
  block[0] = static_cast<uint8_t>(((tagLength * 8) % 128) << 1);
  // OR, not assignment: with a 15-byte nonce this bit shares byte 0 with the tag length.
  block[15 - nonceLength] |= 1;
  if (nonceLength) std::memcpy(block + 16 - nonceLength, nonce, static_cast<size_t>(nonceLength));
  // The low six bits only select a shift below, so nonces that differ in just those bits encrypt
  // the same block.
  const int bottom = block[15] & 0x3F;
  block[15] &= 0xC0;
  uint8_t stretch[24];
  aes_.EncryptBlock(block, stretch);
  for (int i = 0; i < 8; ++i) stretch[16 + i] = stretch[i] ^ stretch[i + 1];
  // bottom is at most 63, so bytes is at most 7 and the highest index read is 15 + 7 + 1 = 23, the
  // last byte of stretch. For bottom 13 the offset starts 1 byte and 5 bits in.
  const int bytes = bottom / 8, bits = bottom % 8;
  for (int i = 0; i < 16; ++i) {
    offset_[i] = static_cast<uint8_t>(bits ? (stretch[i + bytes] << bits) |
                                                 (stretch[i + bytes + 1] >> (8 - bits))
                                           : stretch[i + bytes]);
  }
  std::memset(checksum_, 0, 16);
  std::memset(sum_, 0, 16);
  std::memset(offsetA_, 0, 16);
  aadBuffered_ = 0;
  aadBlocks_ = blocks_ = 0;
  pending_ = 0;
  finalDone_ = false;
  // Runs after the counters and sums are cleared, since it continues from them. A tail shorter
  // than 16 bytes stays in aadBuffer_ until the final Process call.
  AddAAD(aad, aadLength);
  ready_ = true;
  return 0;
}

void OCBContext::AddAAD(const uint8_t* aad, size_t length) {
  while (length) {
    size_t take = 16 - aadBuffered_ < length ? 16 - aadBuffered_ : length;
    std::memcpy(aadBuffer_ + aadBuffered_, aad, take);
    aadBuffered_ += take, aad += take, length -= take;
    if (aadBuffered_ == 16) {
      ++aadBlocks_;
      XorBytes(offsetA_, offsetA_, L(static_cast<uint64_t>(TrailingZeros(aadBlocks_))), 16);
      uint8_t t[16];
      XorBytes(t, aadBuffer_, offsetA_, 16);
      aes_.EncryptBlock(t, t);
      XorBytes(sum_, sum_, t, 16);
      aadBuffered_ = 0;
    }
  }
}

int OCBContext::ProcessBlock(const uint8_t* in, uint8_t* out) {
  ++blocks_;
  XorBytes(offset_, offset_, L(static_cast<uint64_t>(TrailingZeros(blocks_))), 16);
  uint8_t t[16];
  int rc;
  if (encrypting_) {
    // The checksum covers plaintext, so it is taken from the input here and from the output when
    // decrypting. Reading it before out is written also keeps it right when in and out are the
    // same buffer.
    XorBytes(checksum_, checksum_, in, 16);
    XorBytes(t, in, offset_, 16);
    if ((rc = aes_.EncryptBlock(t, t))) return rc;
    XorBytes(out, t, offset_, 16);
  } else {
    XorBytes(t, in, offset_, 16);
    if ((rc = aes_.DecryptBlock(t, t))) return rc;
    XorBytes(out, t, offset_, 16);
    XorBytes(checksum_, checksum_, out, 16);
  }
  return 0;
}

int OCBContext::Process(const uint8_t* in, size_t length, uint8_t* out, bool final) {
  if (!ready_ || finalDone_) return kCipherWrongPhase;
  int rc = 0;
  if (pending_ && length) {
    // With 10 bytes waiting and 20 arriving, 6 complete a block, which is written out, and the
    // other 14 wait.
    const size_t take = 16 - pending_ < length ? 16 - pending_ : length;
    std::memcpy(pendingText_ + pending_, in, take);
    pending_ += take, in += take, length -= take;
    if (pending_ == 16) {
      if ((rc = ProcessBlock(pendingText_, out))) return rc;
      pending_ = 0, out += 16;
    }
  }
  // If bytes are still pending here, the input ran out before filling the block and there is
  // nothing more to take.
  if (!pending_) {
    for (; length >= 16; in += 16, out += 16, length -= 16)
      if ((rc = ProcessBlock(in, out))) return rc;
    if (length) std::memcpy(pendingText_, in, length);
    pending_ = length;
  }
  if (!final) return 0;
  finalDone_ = true;
  if (aadBuffered_) {
    uint8_t t[16] = {};
    std::memcpy(t, aadBuffer_, aadBuffered_);
    // The 0x80 marker ends the short associated data, so that trailing zero bytes in it are not
    // mistaken for padding.
    t[aadBuffered_] = 0x80;
    XorBytes(offsetA_, offsetA_, lStar_, 16);
    XorBytes(t, t, offsetA_, 16);
    aes_.EncryptBlock(t, t);
    XorBytes(sum_, sum_, t, 16);
    aadBuffered_ = 0;
  }
  const size_t r = pending_;
  pending_ = 0;
  // A text that ends on a block boundary skips this step, and its tag uses the offset of the last
  // whole block.
  if (r) {
    XorBytes(offset_, offset_, lStar_, 16);
    uint8_t pad[16];
    // The offset is encrypted into a key stream, so the partial block keeps its length and both
    // directions use AES encryption here.
    if ((rc = aes_.EncryptBlock(offset_, pad))) return rc;
    uint8_t plain[16] = {};
    in = pendingText_;
    if (encrypting_) std::memcpy(plain, in, r);
    XorBytes(out, in, pad, r);
    if (!encrypting_) std::memcpy(plain, out, r);
    plain[r] = 0x80;
    XorBytes(checksum_, checksum_, plain, 16);
    Wipe(plain, sizeof plain);
  }
  return 0;
}

void OCBContext::ComputeTag(uint8_t tag[16]) {
  uint8_t t[16];
  XorBytes(t, checksum_, offset_, 16);
  XorBytes(t, t, lDollar_, 16);
  aes_.EncryptBlock(t, t);
  XorBytes(tag, t, sum_, 16);
}

int OCBContext::Tag(uint8_t* tag, int32_t& tagLength) {
  if (!ready_ || !finalDone_) return kCipherWrongPhase;
  uint8_t t[16];
  ComputeTag(t);
  if (encrypting_) {
    // Writes the length given to Init and ignores the incoming tagLength, so the caller's buffer
    // must have room for that many bytes.
    std::memcpy(tag, t, static_cast<size_t>(tagLength_));
    tagLength = tagLength_;
    return 0;
  }
  if (tagLength != tagLength_) return kCipherTagMismatch;
  uint8_t diff = 0;
  // Differences are gathered over the whole tag instead of stopping at the first one, so the time
  // does not show where a mismatch lies.
  for (int32_t i = 0; i < tagLength_; ++i) diff |= static_cast<uint8_t>(t[i] ^ tag[i]);
  Wipe(t, sizeof t);
  return diff ? kCipherTagMismatch : 0;
}

}  // namespace tavrel

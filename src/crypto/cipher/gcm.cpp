/*
 * Encrypts or decrypts a message with AES in counter mode while hashing associated data and
 * ciphertext into a tag. Calls must run Init, AddIV, AddAAD, Process, Done; phase_ and ready_ turn
 * away steps out of order, and Done ends the message until the next Init. x_ carries the running
 * hash, y_ the current counter block and j0_ the starting one. buffered_ is the position within a
 * 16-byte block in each phase, which lets input be split at any byte.
 */
#include "crypto/cipher/gcm.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

constexpr int kPhaseIV = 0, kPhaseAAD = 1, kPhaseText = 2;

}  // namespace

GCMContext::~GCMContext() {
  Wipe(x_, sizeof x_);
  Wipe(buffer_, sizeof buffer_);
}

int GCMContext::Init(const uint8_t* key, int32_t length) {
  // Set again only at the end, so a failed key setup leaves the later steps refusing to run.
  ready_ = false;
  int rc = aes_.SetEncryptKey(key, length);
  if (rc) return rc;
  uint8_t h[16] = {};
  if ((rc = aes_.EncryptBlock(h, h))) return rc;
  ghash_.Init(h);
  Wipe(h, sizeof h);
  std::memset(x_, 0, 16);
  std::memset(y_, 0, 16);
  std::memset(j0_, 0, 16);
  std::memset(buffer_, 0, 16);
  buffered_ = 0;
  haveStream_ = false;
  phase_ = kPhaseIV;
  ivBits_ = aadBits_ = textBits_ = 0;
  iv96_ = true;
  // Moving from J0 to the first text counter spends one, leaving 4294967294 (2^32 - 2) for text
  // blocks.
  budget_ = 0xFFFFFFFF;
  ready_ = true;
  return 0;
}

int GCMContext::AddIV(const uint8_t* iv, size_t length) {
  if (!ready_ || phase_ != kPhaseIV || buffered_ > 16) return kCipherWrongPhase;
  // Judged with the bytes already waiting: 5 and then 7 bytes still count as a 12-byte IV, 10 and
  // then 6 do not.
  if (buffered_ + length > 12) iv96_ = false;
  while (length) {
    if (buffered_ == 0 && length >= 16) {
      size_t blocks = length / 16;
      ghash_.UpdateBlocks(x_, iv, blocks);
      ivBits_ += 128 * blocks;
      iv += 16 * blocks, length -= 16 * blocks;
      continue;
    }
    size_t take = 16 - buffered_ < length ? 16 - buffered_ : length;
    std::memcpy(buffer_ + buffered_, iv, take);
    buffered_ += static_cast<uint32_t>(take);
    iv += take, length -= take;
    if (buffered_ == 16) {
      ghash_.UpdateBlocks(x_, buffer_, 1);
      ivBits_ += 128;
      buffered_ = 0;
    }
  }
  return 0;
}

int GCMContext::FinishIV() {
  // An empty IV would make J0 a constant of the key alone: refused.
  if (ivBits_ == 0 && buffered_ == 0) return kCipherBadBlockSize;
  if (iv96_ && buffered_ == 12 && ivBits_ == 0) {
    std::memcpy(y_, buffer_, 12);
    y_[12] = y_[13] = y_[14] = 0;
    y_[15] = 1;
  } else {
    if (buffered_) {
      // Clears what an earlier block may have left behind. An 8-byte IV is hashed as its bytes and
      // 8 zeros, then a block ending in the bit count 64.
      std::memset(buffer_ + buffered_, 0, 16 - buffered_);
      ghash_.UpdateBlocks(x_, buffer_, 1);
      ivBits_ += 8 * uint64_t{buffered_};
    }
    uint8_t lengths[16] = {};
    Store64BE(lengths + 8, ivBits_);
    ghash_.UpdateBlocks(x_, lengths, 1);
    std::memcpy(y_, x_, 16);
  }
  // J0 is kept aside for the tag because y_ moves on. The hash restarts from zero so that the IV's
  // hash does not run into the message's.
  std::memcpy(j0_, y_, 16);
  std::memset(x_, 0, 16);
  std::memset(buffer_, 0, 16);
  buffered_ = 0;
  phase_ = kPhaseAAD;
  return 0;
}

int GCMContext::AddAAD(const uint8_t* aad, size_t length) {
  if (!ready_ || buffered_ > 16) return kCipherWrongPhase;
  // Process and Done refuse the IV phase, so a message without associated data still needs this
  // call, with length 0.
  if (phase_ == kPhaseIV) {
    if (int rc = FinishIV()) return rc;
  }
  if (phase_ != kPhaseAAD) return kCipherWrongPhase;
  aadBits_ += 8 * uint64_t{length};
  // Bytes go into X directly; X is multiplied at each 16-byte boundary.
  while (length) {
    if (buffered_ == 0 && length >= 16) {
      size_t blocks = length / 16;
      ghash_.UpdateBlocks(x_, aad, blocks);
      aad += 16 * blocks, length -= 16 * blocks;
      continue;
    }
    x_[buffered_++] ^= *aad++;
    --length;
    if (buffered_ == 16) {
      ghash_.Multiply(x_);
      buffered_ = 0;
    }
  }
  return 0;
}

void GCMContext::FinishAAD() {
  // Bytes were XORed straight into x_, so the missing end of a partial block already counts as
  // zeros and only the multiplication is due.
  if (buffered_) ghash_.Multiply(x_);
  buffered_ = 0;
}

int GCMContext::Increment() {
  if (budget_ == 0) return kCipherCounterBudget;
  --budget_;
  // Only the last four bytes count, wrapping from 0xFFFFFFFF to 0 without a carry into the first
  // twelve.
  Store32BE(y_ + 12, Load32BE(y_ + 12) + 1);
  return 0;
}

int GCMContext::Process(const uint8_t* in, size_t length, uint8_t* out, bool encrypting) {
  if (!ready_ || buffered_ > 16 || phase_ == kPhaseIV) return kCipherWrongPhase;
  int rc;
  if (phase_ == kPhaseAAD) {
    FinishAAD();
    phase_ = kPhaseText;
    haveStream_ = false;
    // Text starts at J0 + 1; the keystream of J0 itself is reserved for masking the tag.
    if ((rc = Increment())) return rc;
  }
  while (length) {
    if (buffered_ == 0 && length >= 16 && budget_ > 0) {
      // Whole blocks: the counter blocks through AES at once, GHASH over the ciphertext. At
      // most the budget's worth, so the increments cannot fail.
      size_t n = length / 16;
      if (n > budget_) n = budget_;
      // The hash covers ciphertext, so decrypting hashes first: with out equal to in, the XOR
      // would overwrite it. Encrypting has to wait for the output.
      if (!encrypting) ghash_.UpdateBlocks(x_, in, n);
      // Nothing here moves y_ on afterwards, so this relies on CtrXor32 leaving it n counters
      // further.
      if ((rc = aes_.CtrXor32(y_, in, out, n))) return rc;
      if (encrypting) ghash_.UpdateBlocks(x_, out, n);
      budget_ -= static_cast<uint32_t>(n);
      textBits_ += 128 * uint64_t{n};
      haveStream_ = false;
      in += 16 * n, out += 16 * n, length -= 16 * n;
      continue;
    }
    // Made only when a byte needs it, and kept across calls: after 5 bytes, the next call carries
    // on at keystream byte 5.
    if (!haveStream_) {
      if ((rc = aes_.EncryptBlock(y_, buffer_))) return rc;
      haveStream_ = true;
    }
    // The ciphertext byte in either direction, taken before the output is written in case both
    // share a buffer.
    uint8_t c = encrypting ? static_cast<uint8_t>(*in ^ buffer_[buffered_]) : *in;
    *out = static_cast<uint8_t>(*in ^ buffer_[buffered_]);
    x_[buffered_++] ^= c;
    ++in, ++out, --length;
    if (buffered_ == 16) {
      textBits_ += 128;
      ghash_.Multiply(x_);
      buffered_ = 0;
      haveStream_ = false;
      if ((rc = Increment())) return rc;
    }
  }
  return 0;
}

int GCMContext::Done(uint8_t* tag, int32_t& tagLength, bool encrypting) {
  if (!ready_ || buffered_ > 16 || phase_ == kPhaseIV) return kCipherWrongPhase;
  if (phase_ == kPhaseAAD) FinishAAD();
  if (phase_ == kPhaseText && buffered_) {
    // Full blocks were counted as they completed, so only the open block's bytes are added here.
    textBits_ += 8 * uint64_t{buffered_};
    ghash_.Multiply(x_);
  }
  uint8_t lengths[16];
  Store64BE(lengths, aadBits_);
  Store64BE(lengths + 8, textBits_);
  ghash_.UpdateBlocks(x_, lengths, 1);
  uint8_t t[16];
  // The mask comes from the saved J0, since y_ has moved on with the text.
  int rc = aes_.EncryptBlock(j0_, t);
  if (rc) return rc;
  XorBytes(t, t, x_, 16);
  int32_t n = tagLength < 16 ? tagLength : 16;
  // A negative length would turn into a huge size in the memcpy below.
  if (n < 0) n = 0;
  // The message is over: a second Done or more text is out of order.
  ready_ = false;
  if (encrypting) {
    std::memcpy(tag, t, static_cast<size_t>(n));
    tagLength = n;
    Wipe(t, sizeof t);
    return 0;
  }
  uint8_t diff = 0;
  // Gathers the differences without stopping at the first, so timing does not tell how many
  // leading bytes matched.
  for (int32_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(t[i] ^ tag[i]);
  Wipe(t, sizeof t);
  return diff ? kCipherTagMismatch : 0;
}

}  // namespace tavrel

#include "crypto/cipher/block_modes.h"

#include <cstring>

#include "crypto/cipher/block_padding.h"
#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using cipher_bytes::XorBytes;

namespace {

// Blocks handled per pass of the bulk paths (CTR counter blocks, CBC decryption).
constexpr size_t kBatchBytes = 1024;

// Grows out by n bytes and returns where they start.
uint8_t* Grow(ByteString& out, int32_t n, int& rc) {
  int32_t old = out.Length();
  rc = out.SetLength(old + n);
  return rc ? nullptr : out.Bytes() + old;
}

}  // namespace

uint8_t* ScratchBlock::Get(int32_t bytes, int& rc) {
  rc = 0;
  if (bytes <= static_cast<int32_t>(sizeof inline_)) return inline_;
  if (wide_.Length() < bytes && (rc = wide_.SetLength(bytes))) return nullptr;
  return wide_.Bytes();
}

void IncrementCounterBE(uint8_t* counter, int32_t length) {
  for (int32_t i = length - 1; i >= 0; --i)
    if (++counter[i] != 0) break;
}

int BlockModeState::Reset(const uint8_t* iv, int32_t ivLength, int blockBytes) {
  int rc = chain_.SetLength(0);
  if (!rc) rc = chain_.SetLength(blockBytes);
  if (rc) return rc;
  if (iv && ivLength > 0)
    std::memcpy(chain_.Bytes(), iv,
                static_cast<size_t>(ivLength < blockBytes ? ivLength : blockBytes));
  position_ = 0;
  streamTail_ = 0;
  keystream_.SetLength(0);
  hold_.SetLength(0);
  return 0;
}

int BlockModeState::CryptBlocks(BlockCipher& c, const BlockModeSettings& s, const uint8_t* data,
                                int32_t length, ByteString& out) {
  if (chain_.Length() != c.BlockBytes()) {
    int rc = Reset(chain_.Bytes(), chain_.Length(), c.BlockBytes());
    if (rc) return rc;
  }
  const int rc = RunMode(c, s, data, length, out);
  if (!rc && length > 0) streamTail_ = (streamTail_ + length % c.BlockBytes()) % c.BlockBytes();
  return rc;
}

int BlockModeState::RunMode(BlockCipher& c, const BlockModeSettings& s, const uint8_t* data,
                            int32_t length, ByteString& out) {
  switch (s.mode) {
    case kModeECB:
      return CryptWhole(c, false, s.encrypting, data, length, out);
    case kModeCBC:
      return CryptWhole(c, true, s.encrypting, data, length, out);
    case kModeOFB:
      return s.feedbackBits == 8 ? CryptShift8(c, true, s.encrypting, data, length, out)
                                 : CryptOFB(c, data, length, out);
    case kModeCFB:
      return s.feedbackBits == 8 ? CryptShift8(c, false, s.encrypting, data, length, out)
                                 : CryptCFB(c, s.encrypting, data, length, out);
    case kModeCTS:
      return CryptCTS(c, s.encrypting, data, length, out);
    case kModeCTR:
      return CryptCTR(c, data, length, out);
    default:
      return kCipherModeNotSupported;
  }
}

bool BlockModeState::UnpadsFinalBlock(const BlockModeSettings& s) {
  return !s.encrypting && s.padding != kPaddingNone && s.mode != kModeOFB && s.mode != kModeCTS;
}

int BlockModeState::Final(BlockCipher& c, const BlockModeSettings& s, const uint8_t* data,
                          int32_t length, ByteString& out) {
  const int32_t b = c.BlockBytes();
  if (int rc = CheckPaddingForBlock(s.padding, b)) return rc;
  if (length < 0) length = 0;
  if (s.mode == kModeCTS) {
    if (chain_.Length() != b) Reset(chain_.Bytes(), chain_.Length(), b);
    return FinalCTS(c, s.encrypting, data, length, out);
  }
  // The pad completes the last block of the whole stream: earlier calls of the modes that take
  // any length may have ended inside a block.
  const int32_t r = (streamTail_ + length % b) % b;
  const bool anyLength = s.mode == kModeCFB || s.mode == kModeCTR;
  if (s.encrypting) {
    if (s.mode == kModeOFB || (s.padding == kPaddingNone && (r == 0 || anyLength)))
      return CryptBlocks(c, s, data, length, out);
    if (s.padding == kPaddingNone) return kCipherNotWholeBlocks;
    ByteString padded;
    int rc = padded.Assign(data, length);
    if (!rc) rc = padded.SetLength(length + (b - r));
    if (!rc) rc = AddBlockPadding(padded.Bytes() + length, b - r, s.padding);
    if (rc) return rc;
    return CryptBlocks(c, s, padded.Bytes(), padded.Length(), out);
  }
  const bool anyLengthIn = s.mode == kModeOFB || (anyLength && s.padding == kPaddingNone);
  if (!anyLengthIn && r != 0) return kCipherNotWholeBlocks;
  const int32_t start = out.Length();
  int rc = CryptBlocks(c, s, data, length, out);
  if (rc || !UnpadsFinalBlock(s)) return rc;
  // The pad is in the last block of this call (the non-final calls hold that block back);
  // the caller's earlier content and earlier blocks are never looked at.
  if (out.Length() - start < b) return kCipherBadPadding;
  int32_t kept = b;
  if ((rc = RemoveBlockPadding(out.Bytes() + out.Length() - b, kept, s.padding, b))) return rc;
  return out.SetLength(out.Length() - (b - kept));
}

int BlockModeState::CryptWhole(BlockCipher& c, bool cbc, bool enc, const uint8_t* data,
                               int32_t length, ByteString& out) {
  const int32_t b = c.BlockBytes();
  if (length <= 0) return 0;
  if (length % b) return kCipherNotWholeBlocks;
  int rc;
  uint8_t* dst = Grow(out, length, rc);
  if (rc) return rc;
  const size_t blocks = static_cast<size_t>(length / b);
  if (cbc) return enc ? CbcEncryptInto(c, data, dst, blocks) : CbcDecryptInto(c, data, dst, blocks);
  return enc ? c.EncryptBlocks(data, dst, blocks) : c.DecryptBlocks(data, dst, blocks);
}

int BlockModeState::CbcEncryptInto(BlockCipher& c, const uint8_t* in, uint8_t* out, size_t blocks) {
  return c.EncryptCbc(chain_.Bytes(), in, out, blocks);
}

int BlockModeState::CbcDecryptInto(BlockCipher& c, const uint8_t* in, uint8_t* out, size_t blocks) {
  const size_t b = static_cast<size_t>(c.BlockBytes());
  uint8_t* iv = chain_.Bytes();
  const size_t batch = kBatchBytes / b ? kBatchBytes / b : 1;
  int rc;
  uint8_t* next = scratch_[0].Get(static_cast<int32_t>(b), rc);
  if (rc) return rc;
  while (blocks) {
    size_t n = blocks < batch ? blocks : batch;
    // The last ciphertext block of the batch is the next chaining value (saved first, in case
    // the output overwrites the input).
    std::memcpy(next, in + (n - 1) * b, b);
    if ((rc = c.DecryptBlocks(in, out, n))) return rc;
    // Each plaintext block takes the ciphertext before it, which is still in the input.
    for (size_t i = n - 1; i > 0; --i) XorBytes(out + i * b, out + i * b, in + (i - 1) * b, b);
    XorBytes(out, out, iv, b);
    std::memcpy(iv, next, b);
    in += n * b, out += n * b, blocks -= n;
  }
  return 0;
}

int BlockModeState::CryptOFB(BlockCipher& c, const uint8_t* data, int32_t length, ByteString& out) {
  const int32_t b = c.BlockBytes();
  if (length <= 0) return 0;
  int rc;
  uint8_t* dst = Grow(out, length, rc);
  if (rc) return rc;
  // The register is the keystream block; a call that ends inside it leaves the rest of it to
  // the next call, so the stream does not depend on how it is cut into calls.
  uint8_t* r = chain_.Bytes();
  for (int32_t done = 0; done < length;) {
    if (position_ == 0 && (rc = c.EncryptBlock(r, r))) return rc;
    const int32_t m = length - done < b - position_ ? length - done : b - position_;
    XorBytes(dst + done, data + done, r + position_, static_cast<size_t>(m));
    done += m;
    position_ = position_ + m == b ? 0 : position_ + m;
  }
  return 0;
}

int BlockModeState::CryptCFB(BlockCipher& c, bool enc, const uint8_t* data, int32_t length,
                             ByteString& out) {
  const int32_t b = c.BlockBytes();
  if (length <= 0) return 0;
  int rc;
  if (keystream_.Length() != b && (rc = keystream_.SetLength(b))) return rc;
  uint8_t* dst = Grow(out, length, rc);
  if (rc) return rc;
  // The register fills with the ciphertext of the current block while its keystream block is
  // used up; only a full register gives the next keystream block, whatever the calls were.
  uint8_t* reg = chain_.Bytes();
  uint8_t* k = keystream_.Bytes();
  for (int32_t done = 0; done < length;) {
    if (position_ == 0 && (rc = c.EncryptBlock(reg, k))) return rc;
    const int32_t m = length - done < b - position_ ? length - done : b - position_;
    const size_t mm = static_cast<size_t>(m);
    if (enc) {
      XorBytes(dst + done, data + done, k + position_, mm);
      std::memcpy(reg + position_, dst + done, mm);
    } else {
      // The ciphertext is kept first: the output may overwrite the input.
      std::memcpy(reg + position_, data + done, mm);
      XorBytes(dst + done, data + done, k + position_, mm);
    }
    done += m;
    position_ = position_ + m == b ? 0 : position_ + m;
  }
  return 0;
}

int BlockModeState::CryptShift8(BlockCipher& c, bool ofb, bool enc, const uint8_t* data,
                                int32_t length, ByteString& out) {
  const int32_t b = c.BlockBytes();
  if (length <= 0) return 0;
  int rc;
  uint8_t* dst = Grow(out, length, rc);
  if (rc) return rc;
  uint8_t* reg = chain_.Bytes();
  uint8_t* k = scratch_[1].Get(b, rc);
  if (rc) return rc;
  for (int32_t i = 0; i < length; ++i) {
    if ((rc = c.EncryptBlock(reg, k))) return rc;
    const uint8_t in = data[i];
    const uint8_t o = in ^ k[0];
    dst[i] = o;
    std::memmove(reg, reg + 1, static_cast<size_t>(b - 1));
    reg[b - 1] = ofb ? k[0] : enc ? o : in;
  }
  return 0;
}

int BlockModeState::CryptCTR(BlockCipher& c, const uint8_t* data, int32_t length, ByteString& out) {
  const int32_t b = c.BlockBytes();
  if (length <= 0) return 0;
  int rc;
  if (keystream_.Length() != b && (rc = keystream_.SetLength(b))) return rc;
  uint8_t* dst = Grow(out, length, rc);
  if (rc) return rc;
  uint8_t* counter = chain_.Bytes();
  uint8_t* s = keystream_.Bytes();
  int32_t done = 0;
  // Whole keystream blocks at once while the position is at a block boundary.
  if (position_ == 0 && length >= b) {
    const int32_t n = length / b;
    if ((rc = c.CtrXor(counter, data, dst, static_cast<size_t>(n)))) return rc;
    done = n * b;
  }
  while (done < length) {
    if (position_ == 0 && (rc = c.EncryptBlock(counter, s))) return rc;
    int32_t m = length - done < b - position_ ? length - done : b - position_;
    XorBytes(dst + done, data + done, s + position_, static_cast<size_t>(m));
    done += m;
    if (position_ + m == b) {
      IncrementCounterBE(counter, b);
      position_ = 0;
    } else {
      position_ += m;
    }
  }
  return 0;
}

int BlockModeState::CryptCTS(BlockCipher& c, bool enc, const uint8_t* data, int32_t length,
                             ByteString& out) {
  const int32_t b = c.BlockBytes();
  int rc = hold_.Append(data, length);
  if (rc || hold_.Length() <= 2 * b) return rc;
  // Leave between b + 1 and 2b bytes held back.
  int32_t keep = hold_.Length() % b;
  keep = keep == 0 ? 2 * b : keep + b;
  int32_t take = hold_.Length() - keep;
  if ((rc = CryptWhole(c, true, enc, hold_.Bytes(), take, out))) return rc;
  ByteString rest(hold_.Bytes() + take, keep);
  return hold_.AssignString(rest);
}

int BlockModeState::FinalCTS(BlockCipher& c, bool enc, const uint8_t* data, int32_t length,
                             ByteString& out) {
  const int32_t b = c.BlockBytes();
  ByteString head;
  int rc = CryptCTS(c, enc, data, length, head);
  if (rc) return rc;
  if (hold_.Length() <= b) return kCipherCtsTooShort;
  const int32_t d = hold_.Length() - b;
  const size_t bb = static_cast<size_t>(b);
  uint8_t* t = scratch_[1].Get(b, rc);
  uint8_t* x = rc ? nullptr : scratch_[2].Get(b, rc);
  uint8_t* y = rc ? nullptr : scratch_[3].Get(b, rc);
  uint8_t* saved = rc ? nullptr : scratch_[4].Get(b, rc);
  if (rc) return rc;
  const uint8_t* a = hold_.Bytes();
  std::memset(t, 0, bb);
  std::memcpy(t, hold_.Bytes() + b, static_cast<size_t>(d));
  uint8_t* chain = chain_.Bytes();
  if (enc) {
    // x = C' (the encryption of A), y = L (the encryption of the zero-padded tail after it).
    if ((rc = CbcEncryptInto(c, a, x, 1))) return rc;
    if ((rc = CbcEncryptInto(c, t, y, 1))) return rc;
  } else {
    std::memcpy(saved, chain, bb);
    // x = Z: A decrypted with the zero-padded stolen part as its chaining value.
    std::memcpy(chain, t, bb);
    if ((rc = CbcDecryptInto(c, a, x, 1))) return rc;
    std::memcpy(chain, saved, bb);
    std::memcpy(t + d, x + d, static_cast<size_t>(b - d));
    if ((rc = CbcDecryptInto(c, t, y, 1))) return rc;
  }
  if (!(rc = out.AppendString(head)) && !(rc = out.Append(y, b))) rc = out.Append(x, d);
  hold_.SetLength(0);
  return rc;
}

}  // namespace tavrel

// The block modes over any block cipher: ECB, CBC, OFB and CFB (full-block or 8-bit feedback),
// CTR, and CBC with ciphertext stealing (CS3), with the padding of the final piece. The state
// (chaining value, CTR keystream and position, CTS hold-back) carries the stream across calls.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/cipher/block_cipher.h"

namespace tavrel {

struct BlockModeSettings {
  int mode = 1;          // CipherMode
  int padding = 1;       // CipherPadding
  int feedbackBits = 0;  // 8: the 8-bit variants of CFB and OFB
  bool encrypting = true;
};

// A work block of a mode: inline for blocks up to 1024 bytes, a heap string for wider ones
// (only XXTEA has them), so no block size the cipher admits runs past it.
class ScratchBlock {
 public:
  // bytes of room, or null with rc set when the heap string cannot grow.
  uint8_t* Get(int32_t bytes, int& rc);

 private:
  uint8_t inline_[1024] = {};
  ByteString wide_;
};

class BlockModeState {
 public:
  // What every key schedule does: the chaining value becomes the IV made exactly one block long
  // (zero bytes fill a shorter or missing IV), the CTR position 0, the CTS hold-back empty.
  int Reset(const uint8_t* iv, int32_t ivLength, int blockBytes);

  // Runs the mode over length bytes and appends the result to out. 2002 for a mode it does not
  // serve (GCM, XTS, OCB and unknown codes), 2003 for ECB or CBC input that is not whole blocks.
  int CryptBlocks(BlockCipher& cipher, const BlockModeSettings& s, const uint8_t* data,
                  int32_t length, ByteString& out);
  // The final piece: pads (encrypting) or unpads (decrypting) as the padding code says; in CTS
  // mode the stolen final blocks. 2003, 2004 and 2007 as the modes define them. Unpadding looks
  // at the last block of this call only, which must be there (2004 otherwise).
  int Final(BlockCipher& cipher, const BlockModeSettings& s, const uint8_t* data, int32_t length,
            ByteString& out);
  // Whether Final removes padding: then non-final calls keep the last block back for it.
  static bool UnpadsFinalBlock(const BlockModeSettings& s);

  // ECB or CBC: whole blocks only.
  int CryptWhole(BlockCipher& c, bool cbc, bool enc, const uint8_t* data, int32_t length,
                 ByteString& out);
  int CryptOFB(BlockCipher& c, const uint8_t* data, int32_t length, ByteString& out);
  int CryptCFB(BlockCipher& c, bool enc, const uint8_t* data, int32_t length, ByteString& out);
  // OFB and CFB with 8-bit feedback: one cipher call per byte, the register shifted by a byte
  // that is the keystream byte (OFB) or the ciphertext byte (CFB).
  int CryptShift8(BlockCipher& c, bool ofb, bool enc, const uint8_t* data, int32_t length,
                  ByteString& out);
  int CryptCTR(BlockCipher& c, const uint8_t* data, int32_t length, ByteString& out);
  int CryptCTS(BlockCipher& c, bool enc, const uint8_t* data, int32_t length, ByteString& out);
  int FinalCTS(BlockCipher& c, bool enc, const uint8_t* data, int32_t length, ByteString& out);

  const ByteString& ChainingValue() const { return chain_; }

 private:
  int RunMode(BlockCipher& c, const BlockModeSettings& s, const uint8_t* data, int32_t length,
              ByteString& out);
  int CbcEncryptInto(BlockCipher& c, const uint8_t* in, uint8_t* out, size_t blocks);
  int CbcDecryptInto(BlockCipher& c, const uint8_t* in, uint8_t* out, size_t blocks);

  // 0: the next CBC chaining value; 1-4: the keystream block of OFB-8/CFB-8 and the stolen
  // blocks of CTS.
  ScratchBlock scratch_[5];
  ByteString chain_;
  // The keystream block of CTR and CFB and the bytes of it used (also OFB's, whose keystream
  // block is the register); the stream's length modulo the block, for the final pad.
  ByteString keystream_;
  int32_t position_ = 0;
  int32_t streamTail_ = 0;
  ByteString hold_;
};

// Adds one to a big-endian counter of any length, wrapping to zero after all bytes are 0xFF.
void IncrementCounterBE(uint8_t* counter, int32_t length);

}  // namespace tavrel

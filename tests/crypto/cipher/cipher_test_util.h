// Small drivers shared by the cipher tests: a mode run over a whole buffer.
#pragma once

#include "core/text/byte_string.h"
#include "crypto/cipher/block_modes.h"
#include "crypto/cipher/cipher_result.h"
#include "vector_reader.h"

namespace tavrel::test::cipher {

inline Bytes ToBytes(const ByteString& s) { return Bytes(s.Bytes(), s.Bytes() + s.Length()); }

// One CryptBlocks call over the whole input (no padding); rc receives the result.
inline Bytes RunMode(BlockCipher& c, int mode, bool encrypting, const Bytes& iv, const Bytes& in,
                     int feedbackBits = 0, int* rc = nullptr) {
  BlockModeState state;
  state.Reset(iv.data(), static_cast<int32_t>(iv.size()), c.BlockBytes());
  BlockModeSettings s;
  s.mode = mode;
  s.encrypting = encrypting;
  s.feedbackBits = feedbackBits;
  ByteString out;
  int r = state.CryptBlocks(c, s, in.data(), static_cast<int32_t>(in.size()), out);
  if (rc) *rc = r;
  return ToBytes(out);
}

}  // namespace tavrel::test::cipher

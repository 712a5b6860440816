// ChaCha20-Poly1305 (RFC 8439) with the 12-byte, 8-byte and XChaCha20 24-byte nonces, and a
// no-padding form whose MAC input is the associated data followed by the ciphertext alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/poly1305.h"

namespace tavrel {

class ChaCha20Poly1305Context {
 public:
  // The ChaCha20 key setup (codes as ChaCha20's); the first keystream block gives the Poly1305
  // key, so the data starts with the block after the initial counter.
  int Init(const uint8_t* key, int32_t keyLength, const uint8_t* nonce, int32_t nonceLength,
           uint32_t counterLow, uint32_t counterHigh, int variant, bool noPadding);
  // The associated data, once, before any text.
  int AddAAD(const uint8_t* aad, size_t length);
  int Crypt(const uint8_t* in, size_t length, uint8_t* out, bool encrypting);
  // Encrypting: writes the 16-byte tag and sets tagLength to 16. Decrypting: the expected tag
  // must be present (-1 otherwise), 16 bytes long and equal (1000 otherwise).
  int Finish(uint8_t* tag, int32_t& tagLength, bool encrypting);

 private:
  ChaCha20Context chacha_;
  Poly1305Context poly_;
  uint64_t aadLength_ = 0;
  uint64_t dataLength_ = 0;
  bool aadDone_ = false;
  bool noPadding_ = false;
  bool ready_ = false;
};

}  // namespace tavrel

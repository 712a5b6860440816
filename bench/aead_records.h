// The records the cipher benchmarks seal: 16 KB of fixed pseudo-random data, a key, an IV (the
// AEAD nonce is its first 12 bytes) and a 13-byte AAD as a TLS record has it; and one record
// sealed by the engine contexts directly. A record layer keys its cipher once per connection, so
// the records keep the key: AES-GCM starts each one from a context keyed once (key schedule and
// GHASH tables made once), ChaCha20-Poly1305 only sets its key words and nonce.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/byte_string.h"
#include "crypto/cipher/aead_crypt.h"

namespace tavrel::bench {

struct RecordInputs {
  std::vector<uint8_t> data = std::vector<uint8_t>(16384);
  uint8_t key[32], iv[16], aad[13];
  RecordInputs() {
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(i * 3);
    for (int i = 0; i < 13; ++i) aad[i] = static_cast<uint8_t>(i);
  }
};

inline const RecordInputs& Records() {
  static const RecordInputs inputs;
  return inputs;
}

// A GCM context keyed with the first keyBytes of the key, in its IV phase.
inline GCMContext KeyedGCM(const RecordInputs& in, int keyBytes) {
  GCMContext gcm;
  gcm.Init(in.key, keyBytes);
  return gcm;
}

// AES-GCM from the keyed context over the first length bytes: the ciphertext is appended to out,
// the 16-byte tag to tag.
inline void SealGCM(const RecordInputs& in, const GCMContext& keyed, int32_t length,
                    ByteString& out, ByteString& tag) {
  GCMContext gcm = keyed;
  gcm.AddIV(in.iv, 12);
  gcm.AddAAD(in.aad, 13);
  CryptGCM(gcm, true, in.data.data(), length, out, true, tag, 16);
}

// ChaCha20-Poly1305 with the 32-byte key: the ciphertext is appended to out, tag becomes the tag.
inline void SealChaChaPoly(const RecordInputs& in, int32_t length, ByteString& out,
                           ByteString& tag) {
  ChaCha20Poly1305Context cp;
  cp.Init(in.key, 32, in.iv, 12, 0, 0, 0, false);
  cp.AddAAD(in.aad, 13);
  tag.SetLength(0);
  CryptChaChaPoly(cp, true, in.data.data(), length, out, true, tag);
}

}  // namespace tavrel::bench

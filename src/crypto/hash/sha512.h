// SHA-512 and its truncated variants SHA-384, SHA-512/224 and SHA-512/256 (FIPS 180-4). The
// variants differ only in their initial values; the caller keeps the first 48, 28 or 32 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class SHA512Context {
 public:
  SHA512Context() { SHA512Context::Init(); }
  virtual ~SHA512Context() = default;
  // Loads the initial values of this variant and clears counter, buffer and digest.
  virtual void Init();

  uint64_t state[8];
  uint64_t count[2];  // message length in bits: high word, low word
  uint8_t buffer[128];
  uint8_t digest[65];  // the digest and a zero byte
};

class SHA384Context : public SHA512Context {
 public:
  SHA384Context() { SHA384Context::Init(); }
  void Init() override;
};

class SHA512_224Context : public SHA512Context {
 public:
  SHA512_224Context() { SHA512_224Context::Init(); }
  void Init() override;
};

class SHA512_256Context : public SHA512Context {
 public:
  SHA512_256Context() { SHA512_256Context::Init(); }
  void Init() override;
};

void SHA512Update(SHA512Context& ctx, const void* data, uint32_t length);
// Writes the 64-byte digest into ctx.digest, clears state, counter and buffer, returns the digest.
const uint8_t* SHA512Final(SHA512Context& ctx);
int SHA512Copy(SHA512Context& destination, const SHA512Context& source);

}  // namespace tavrel

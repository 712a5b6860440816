// SHA-256 and SHA-224 (FIPS 180-4). SHA-224 is SHA-256 with its own initial values; the caller
// keeps the first 28 bytes of the digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class SHA256Context {
 public:
  SHA256Context() { SHA256Context::Init(); }
  virtual ~SHA256Context() = default;
  // Loads the initial values of this variant and clears counter, buffer and digest.
  virtual void Init();

  uint32_t state[8];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
  uint8_t digest[33];  // the digest and a zero byte
};

class SHA224Context : public SHA256Context {
 public:
  SHA224Context() { SHA224Context::Init(); }
  void Init() override;
};

void SHA256Update(SHA256Context& ctx, const void* data, uint32_t length);
// Writes the 32-byte digest into ctx.digest, clears state, counter and buffer, returns the digest.
const uint8_t* SHA256Final(SHA256Context& ctx);
int SHA256Copy(SHA256Context& destination, const SHA256Context& source);

namespace sha256detail {
extern const uint32_t kRoundConstants[64];
void CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count);
// The SHA-NI form; only call it when the processor has SHA and SSE4.1.
void CompressShaNi(uint32_t* state, const uint8_t* blocks, std::size_t count);
}  // namespace sha256detail

}  // namespace tavrel

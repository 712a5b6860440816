// Hash_DRBG of NIST SP 800-90A over a HashObject, seeded from an OSRandom of its own.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/hash_object.h"
#include "crypto/random_source.h"

namespace tavrel {

class HashDRBG {
 public:
  // One generate step of SP 800-90A is at most 2^19 bits; longer requests run several steps.
  static constexpr int32_t kMaxRequestBytes = 65536;

  // Seeds from the operating-system generator: 0, kResultNoRandomSource or a hash result.
  int Instantiate(uint32_t hashId, const uint8_t* nonce, int32_t nonceLength,
                  const uint8_t* personalization, int32_t personalizationLength,
                  int32_t securityStrength, bool predictionResistance);
  // The same with the entropy input given (known-answer tests).
  int InstantiateWithEntropy(uint32_t hashId, const uint8_t* entropy, int32_t entropyLength,
                             const uint8_t* nonce, int32_t nonceLength,
                             const uint8_t* personalization, int32_t personalizationLength);
  // Fresh entropy from the operating system, or the given one when entropy is non-null.
  int Reseed(const uint8_t* additional, int32_t additionalLength, const uint8_t* entropy = nullptr,
             int32_t entropyLength = 0);
  // Fills count bytes; requests above kMaxRequestBytes are served in steps of that size, the
  // additional input taking part in the first.
  int Generate(uint8_t* buffer, int32_t offset, int32_t count, const uint8_t* additional = nullptr,
               int32_t additionalLength = 0);

  // Hashgen of SP 800-90A (10.1.1): count bytes hashed from V and its successors (V + 1, ...);
  // V itself is left as it was.
  int HashGen(uint8_t* out, int32_t count);
  // Hash_df of SP 800-90A (10.3.1): the seed length's bytes derived from input.
  int HashDF(const uint8_t* input, int32_t length, ByteString& out);

  int32_t SeedLengthBits() const { return seedBits_; }
  const ByteString& V() const { return v_; }
  const ByteString& C() const { return c_; }
  uint32_t ReseedCounter() const { return reseedCounter_; }

 private:
  int SetHash(uint32_t hashId);
  int Update(const ByteString& seedMaterial);
  int HashDf(const ByteString& input, ByteString& out);
  int HashParts(uint8_t prefix, const ByteString& a, const uint8_t* b, int32_t bLength,
                ByteString& out);
  int GenerateStep(uint8_t* out, int32_t count, const uint8_t* additional,
                   int32_t additionalLength);

  OSRandom entropySource_;
  HashObject hash_;
  int32_t seedBits_ = 440;
  int32_t entropyBytes_ = 32;
  bool predictionResistance_ = false;
  ByteString v_;
  ByteString c_;
  ByteString scratch_;
  uint32_t reseedCounter_ = 0;
  bool ready_ = false;
};

}  // namespace tavrel

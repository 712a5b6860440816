// Argon2d, Argon2i and Argon2id (RFC 9106, version 0x13) over BLAKE2b, for the key derivation
// of password-protected private-key files.
//
// Parameters outside the hash's domain are refused before anything is allocated: passes below 1
// with kResultBadIterationCount, the others (type, lanes, memory per lane, tag length, block
// memory beyond a 32-bit size or above the memory cap) with kResultBadArgon2Parameter; each
// refusal has a text that names the parameter. The output is untouched on every failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/blake2b.h"

namespace tavrel {

constexpr int kResultBadArgon2Parameter = 607;
// The most block memory a derivation may take unless the caller sets a lower cap: 1 GiB.
constexpr int32_t kArgon2DefaultMemoryCapKiB = 1 << 20;

// Finishes H' (the variable-length hash) on a state whose outputLength the caller has set to
// min(tagLength, 64) and into which it has fed the 4-byte little-endian tagLength and the input;
// writes tagLength bytes to out.
void Argon2VarHash(BLAKE2bState& state, int32_t tagLength, uint8_t* out);

struct Argon2Params {
  int32_t type = 0;  // 0 Argon2d, 1 Argon2i, 2 Argon2id
  int32_t passes = 0;
  int32_t memoryKiB = 0;
  int32_t lanes = 0;
  int32_t tagLength = 80;
  WipingString salt;
  WipingString secret;
  WipingString associatedData;
  uint8_t lengthScratch[4] = {};
  // Block memory allowed, in KiB; a value below 1 or above the default means the default.
  int32_t memoryCapKiB = kArgon2DefaultMemoryCapKiB;

  // 0, or the refusal of the parameters with its text (when text is given).
  int Check(const char** text) const;
  // tagLength bytes into out: 0, a refusal of Check, or 200 when the blocks cannot be allocated.
  int Hash(const void* password, int32_t passwordLength, ByteString& out,
           const char** text = nullptr);

 private:
  void FeedLength(BLAKE2bState& state, uint32_t value);
};

// 9999 in FIPS mode; otherwise the Argon2 tag of tagLength bytes into out, or a refusal.
int Argon2DeriveKey(int32_t type, const void* password, int32_t passwordLength, const void* salt,
                    int32_t saltLength, int32_t passes, int32_t memoryKiB, int32_t lanes,
                    int32_t tagLength, ByteString& out, const void* secret, int32_t secretLength,
                    const void* associatedData, int32_t associatedDataLength,
                    int32_t memoryCapKiB = kArgon2DefaultMemoryCapKiB,
                    const char** errorText = nullptr);

// Test hook: called after every pass with the block memory (blockCount blocks of 128 words).
using Argon2PassObserver = void (*)(int32_t pass, const uint64_t* words, std::size_t blockCount,
                                    void* context);
void SetArgon2PassObserver(Argon2PassObserver observer, void* context);

// "Argon2d" 0, "Argon2i" 1, "Argon2id" 2 (in any case); -1 for any other name.
int32_t Argon2TypeFromName(const char* name);

}  // namespace tavrel

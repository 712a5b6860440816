// What the RSA and DSA engines share: the engine kind with its key-size rule, the key size and
// the random source (with a seam through which tests supply fixed bytes).
#pragma once

#include <cstdint>

#include "crypto/random_source.h"

namespace tavrel {

// 0 when bits is a size the kind admits: RSA (0) 384 to 4096 in steps of 8; DSA (1) and 2 512
// to 4096 in steps of 64; 3 only 128; any other kind only 0. Else 1206.
int CheckKeySize(int32_t kind, int32_t bits);

class KeyEngineBase {
 public:
  // Fills count bytes at buffer; 0 or a failure code.
  using RandomFill = int (*)(void* context, uint8_t* buffer, int32_t count);

  explicit KeyEngineBase(int32_t engineKind) : kind(engineKind) {}
  virtual ~KeyEngineBase() = default;
  KeyEngineBase(const KeyEngineBase&) = delete;
  KeyEngineBase& operator=(const KeyEngineBase&) = delete;

  // The rule of CheckKeySize; the size is stored on success.
  int SetKeySize(int32_t bits);
  int32_t KeySize() const { return keySize_; }

  // Replaces the engine's random bytes (paddings, salts, seeds, nonces, blinding); null restores
  // the random source.
  void SetRandomFill(RandomFill fill, void* context) {
    fill_ = fill;
    fillContext_ = context;
  }
  int DrawRandom(uint8_t* buffer, int32_t count);
  RandomSource& Random() { return random_; }

  int32_t kind;

 protected:
  int32_t keySize_ = 1024;

 private:
  RandomSource random_;
  RandomFill fill_ = nullptr;
  void* fillContext_ = nullptr;
};

}  // namespace tavrel

// The ML-KEM parameter sets (512, 768, 1024), the result codes of the ML-KEM code and the
// polynomial type every step works on.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr int kResultMLKEMBadParameterSet = 1601;
constexpr int kResultMLKEMBadSeed = 1602;  // seed not 64 bytes, or message not 32 bytes
constexpr int kResultMLKEMBadEncapsulationKey = 1603;
constexpr int kResultMLKEMBadDecapsulationKey = 1604;
constexpr int kResultMLKEMBadCiphertext = 1605;
constexpr int kResultMLKEMKeyOutOfRange = 1606;     // an ek coefficient of 3329 or more
constexpr int kResultMLKEMSecretOutOfRange = 1607;  // a bad s coefficient, or h not H(ek)

constexpr int32_t kMLKEMMaxK = 4;
constexpr int32_t kMLKEMSecretBytes = 32;

struct MLKEMParams {
  // 1601 for a set other than 512, 768 or 1024 (the fields are then left as they were).
  int Init(int32_t parameterSet);
  // The set whose encapsulation (decapsulation) key has this length, or 0.
  static int32_t SetOfEncapsulationKey(int32_t length);
  static int32_t SetOfDecapsulationKey(int32_t length);

  int32_t set = 0;
  int32_t k = 0;
  int32_t du = 0;
  int32_t dv = 0;
  int32_t eta1 = 0;
  int32_t eta2 = 0;
  int32_t ekSize = 0;
  int32_t dkSize = 0;
  int32_t ctSize = 0;
};

}  // namespace tavrel

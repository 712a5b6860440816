/*
 * Sends each ML-KEM operation to CNG or to the library's own code, asking plat::IsCNGKEMAvailable
 * on every call. On the own path a function sets up the parameters, draws the randomness the
 * operation needs, runs it and wipes that randomness; decapsulation draws none.
 */
#include "pubkey/mlkem/mlkem.h"

#include "crypto/random_source.h"
#include "platform/cng_functions.h"
#include "platform/heap.h"
#include "pubkey/mlkem/mlkem_internal.h"

namespace tavrel {

int MLKEMGenerateKeyPair(int32_t parameterSet, ByteString& decapsulationKey,
                         ByteString& encapsulationKey) {
  if (plat::IsCNGKEMAvailable()) {
    return CNGMLKEMGenerateKeyPair(parameterSet, decapsulationKey, encapsulationKey);
  }
  MLKEMParams params;
  int result = params.Init(parameterSet);
  if (result) return result;
  // MLKEMKeyGen expands the first 32 bytes into the key and stores the last 32 in it as z, so the
  // seed is as secret as the key. The wipe below is reached on failure too.
  uint8_t seed[64];
  result = FillRandom(seed, 0, 64);
  if (!result) result = MLKEMKeyGen(params, seed, 64, decapsulationKey, encapsulationKey);
  plat::WipeBytes(seed, sizeof seed);
  return result;
}

int MLKEMEncapsulate(const uint8_t* encapsulationKey, int32_t keyLength, ByteString& ciphertext,
                     ByteString& sharedSecret) {
  if (plat::IsCNGKEMAvailable()) {
    return CNGMLKEMEncapsulate(encapsulationKey, keyLength, ciphertext, sharedSecret);
  }
  MLKEMParams params;
  // The length alone selects the set: 1184 bytes mean 768. Init's own error is replaced because
  // the caller passed a key, not a set.
  if (params.Init(MLKEMParams::SetOfEncapsulationKey(keyLength)) != 0) {
    return kResultMLKEMBadEncapsulationKey;
  }
  // The shared secret is derived from m and the key's hash, so there is no return between here and
  // the wipe.
  uint8_t m[32];
  int result = FillRandom(m, 0, 32);
  if (!result) {
    result = MLKEMEncaps(params, encapsulationKey, keyLength, m, 32, ciphertext, sharedSecret);
  }
  plat::WipeBytes(m, sizeof m);
  return result;
}

int MLKEMDecapsulate(const uint8_t* decapsulationKey, int32_t keyLength, const uint8_t* ciphertext,
                     int32_t ciphertextLength, ByteString& sharedSecret) {
  if (plat::IsCNGKEMAvailable()) {
    return CNGMLKEMDecapsulate(decapsulationKey, keyLength, ciphertext, ciphertextLength,
                               sharedSecret);
  }
  MLKEMParams params;
  if (params.Init(MLKEMParams::SetOfDecapsulationKey(keyLength)) != 0) {
    return kResultMLKEMBadDecapsulationKey;
  }
  return MLKEMDecaps(params, decapsulationKey, keyLength, ciphertext, ciphertextLength,
                     sharedSecret);
}

}  // namespace tavrel

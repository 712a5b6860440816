// ML-KEM decapsulation with arbitrary keys and ciphertexts: no crash, and an accepted pair
// always yields a 32-byte secret.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/mlkem/mlkem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 8192) return 0;
  // Two length bytes split the input into key and ciphertext; a valid key of the chosen set
  // is generated instead when the first byte's low bit is set, so the ciphertext path is
  // reached too.
  const int32_t split = (data[0] | (data[1] << 8)) % static_cast<int32_t>(size - 1);
  const uint8_t* rest = data + 2;
  const int32_t restLength = static_cast<int32_t>(size - 2);
  tavrel::ByteString dk, ek;
  if (data[0] & 1) {
    static const int32_t kSets[] = {512, 768, 1024};
    if (tavrel::MLKEMGenerateKeyPair(kSets[data[1] % 3], dk, ek) != 0) std::abort();
  } else {
    dk.Assign(rest, split < restLength ? split : restLength);
  }
  const uint8_t* ct = (data[0] & 1) ? rest : rest + dk.Length();
  const int32_t ctLength = (data[0] & 1) ? restLength : restLength - dk.Length();
  tavrel::ByteString secret;
  const int result = tavrel::MLKEMDecapsulate(dk.Bytes(), dk.Length(), ct, ctLength, secret);
  if (result == 0 && secret.Length() != 32) std::abort();
  return 0;
}

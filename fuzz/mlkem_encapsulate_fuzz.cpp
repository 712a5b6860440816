// ML-KEM encapsulation against arbitrary keys: no crash, and a key that is accepted yields a
// ciphertext of its set's size and a 32-byte secret.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/mlkem/mlkem.h"
#include "pubkey/mlkem/mlkem_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 33 || size > 2000) return 0;
  // The first 32 bytes are the message of the deterministic form, the rest the key; keys of
  // the right lengths are made from shorter inputs by repetition.
  const uint8_t* m = data;
  tavrel::ByteString key(data + 32, static_cast<int32_t>(size - 32));
  static const int32_t kLengths[] = {800, 1184, 1568};
  const int32_t wanted = kLengths[data[0] % 3];
  if (key.Length() < wanted && (data[1] & 1)) {
    while (key.Length() < wanted) key.AppendByte(key.Bytes()[key.Length() % (size - 32)]);
    key.SetLength(wanted);
  }
  tavrel::ByteString ciphertext, secret;
  const int result = tavrel::MLKEMEncapsulate(key.Bytes(), key.Length(), ciphertext, secret);
  tavrel::MLKEMParams params;
  if (result == 0) {
    if (params.Init(tavrel::MLKEMParams::SetOfEncapsulationKey(key.Length())) != 0 ||
        ciphertext.Length() != params.ctSize || secret.Length() != 32) {
      std::abort();
    }
    tavrel::ByteString c2, k2;
    if (tavrel::MLKEMEncaps(params, key.Bytes(), key.Length(), m, 32, c2, k2) != 0) std::abort();
  }
  return 0;
}

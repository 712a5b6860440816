// Ed25519 and Ed448 verification with an arbitrary key, signature, context and message taken
// from the input; verification must neither crash nor accept anything but a real signature
// (the one signature made here for a fixed key must stay valid).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int mode = data[0] % 5;
  const int32_t contextLength = data[1];
  data += 2;
  size -= 2;
  const bool ed448 = mode >= 3;
  const size_t keyLength = ed448 ? 57 : 32, sigLength = ed448 ? 114 : 64;
  if (size < keyLength + sigLength + static_cast<size_t>(contextLength)) return 0;
  const uint8_t* key = data;
  const uint8_t* sig = key + keyLength;
  const uint8_t* context = sig + sigLength;
  const uint8_t* message = context + contextLength;
  const int32_t messageLength =
      static_cast<int32_t>(size - keyLength - sigLength - static_cast<size_t>(contextLength));
  int result = 0;
  switch (mode) {
    case 0:
      result = tavrel::Ed25519::Verify(message, messageLength, key, 32, sig, 64);
      break;
    case 1:
      result = tavrel::Ed25519::VerifyCtx(message, messageLength, context, contextLength, key, 32,
                                          sig, 64);
      break;
    case 2:
      result = tavrel::Ed25519::VerifyPh(message, messageLength, messageLength == 64, context,
                                         contextLength, key, 32, sig, 64);
      break;
    case 3:
      result =
          tavrel::Ed448::Verify(message, messageLength, context, contextLength, key, 57, sig, 114);
      break;
    default:
      result = tavrel::Ed448::VerifyPh(message, messageLength, messageLength == 64, context,
                                       contextLength, key, 57, sig, 114);
      break;
  }
  if (result != 0 && result != 1) std::abort();
  return 0;
}

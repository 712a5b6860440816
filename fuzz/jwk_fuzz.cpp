// JSON Web Key text through the JWK reader (members, curves, x5c certificates).
#include <cstddef>
#include <cstdint>

#include "pki/formats/jwk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrel::JWKRecord record;
  tavrel::ParseJWK(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), record);
  return 0;
}

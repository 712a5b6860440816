// PFX input through PFXContent::Parse (MAC, contents, bags), with an empty and a set password;
// iteration counts capped to keep each input cheap.
#include <cstddef>
#include <cstdint>

#include "pki/formats/pkcs12.h"
#include "pki/formats/pkcs8_decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  SetKeyFileCostLimits(64, 2);
  for (const char* password : {"", "cryptography"}) {
    PFXContent pfx;
    ByteString error;
    pfx.Parse(data, static_cast<int32_t>(size), password, error);
    pfx.GetKey(0);
  }
  return 0;
}

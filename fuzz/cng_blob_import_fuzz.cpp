// KeyHolder::ImportCNGBlob on arbitrary bytes: it must not crash, and a refused blob must leave
// the record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/keys/key_holder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  tavrel::KeyHolder key;
  key.keyType = tavrel::kKeyDSA;
  const int result = key.ImportCNGBlob(data, static_cast<int32_t>(size));
  if (result != 0 &&
      (key.keyType != tavrel::kKeyDSA || !key.rsaParts.n.IsEmpty() || !key.ecParts.x.IsEmpty())) {
    std::abort();
  }
  return 0;
}

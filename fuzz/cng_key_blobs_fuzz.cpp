// The readers of blobs CNG returns (RSA export, DSA versions 1 and 2, the DH private blob) on
// arbitrary bytes: no crash or over-read (the input is copied to a heap block of its exact size
// so that AddressSanitizer sees any read beyond it), and a refused blob leaves the parts alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pubkey/keys/cng_key_blobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  const int32_t length = static_cast<int32_t>(size);
  for (bool withPrivate : {false, true}) {
    tavrel::RSAKeyParts rsa;
    rsa.e.AssignCStr("kept");
    if (tavrel::ReadRSAKeyBlob(exact.get(), length, withPrivate, rsa) != 0 &&
        !rsa.e.EqualsBytes("kept", 4))
      std::abort();
  }
  tavrel::DSAKeyParts dsa;
  dsa.p.AssignCStr("kept");
  if (tavrel::ReadDSAKeyBlob(exact.get(), length, dsa) != 0 && !dsa.p.EqualsBytes("kept", 4))
    std::abort();
  tavrel::ByteString y("kept"), x;
  if (tavrel::ReadDHPrivateBlob(exact.get(), length, y, x) != 0 && !y.EqualsBytes("kept", 4))
    std::abort();
  // The other direction: whatever the reader accepted, the writer packs again.
  if (dsa.p.Length() != 4 || !dsa.p.EqualsBytes("kept", 4)) {
    tavrel::ByteString blob;
    const char16_t* type = nullptr;
    tavrel::BuildDSAKeyBlob(dsa, blob, &type);
  }
  return 0;
}

// "SECURITY KEY" descriptions through ReadSecurityKey, and what reads back through
// WriteSecurityKey and ReadSecurityKey again.
#include <cstddef>
#include <cstdint>

#include "pki/pkcs11/pkcs11_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  if (size > 1 << 16) return 0;
  CertificateWithKey token;
  if (ReadSecurityKey(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), token) != 0)
    return 0;
  ByteString text;
  if (WriteSecurityKey(token.key.attributeNames, token.key.attributeValues, text) != 0)
    __builtin_trap();
  CertificateWithKey again;
  if (ReadSecurityKey(text.CStr(), text.Length(), again) != 0) __builtin_trap();
  return 0;
}

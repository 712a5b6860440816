// XML key documents through ParseXMLKeys.
#include <cstddef>
#include <cstdint>

#include "pki/formats/xml_keys.h"

// Passes the whole input to ParseXMLKeys with its length, as no zero byte ends it; the result is
// dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  X509CertificateList certificates;
  KeyHolderList keys;
  ParseXMLKeys(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), certificates, keys);
  return 0;
}

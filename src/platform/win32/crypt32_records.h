// The crypt32 records that more than one caller reads, in the layouts the system passes.
#pragma once

#include <cstdint>

namespace plat {

// CERT_CONTEXT.
struct CertContext {
  uint32_t encodingType;
  uint8_t* encoded;
  uint32_t encodedLength;
  void* info;
  void* store;
};

// CRYPT_DATA_BLOB and CERT_NAME_BLOB.
struct DataBlob {
  uint32_t length;
  uint8_t* data;
};

}  // namespace plat

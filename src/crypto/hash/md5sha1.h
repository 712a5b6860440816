// MD5SHA1: the MD5 digest followed by the SHA-1 digest of the same data (the TLS 1.0 and 1.1
// handshake hash of RSA signatures).
#pragma once

#include <cstdint>

#include "crypto/hash/md5.h"
#include "crypto/hash/sha1.h"

namespace tavrel {

struct MD5SHA1Context {
  MD5Context md5;
  SHA1Context sha1;
  uint8_t digest[37];  // 16 bytes MD5, 20 bytes SHA-1, a zero byte
};

void MD5SHA1Init(MD5SHA1Context& ctx);
void MD5SHA1Update(MD5SHA1Context& ctx, const void* data, uint32_t length);
// The 36-byte digest, or null when the SHA-1 half overflowed.
const uint8_t* MD5SHA1Final(MD5SHA1Context& ctx);
int MD5SHA1Copy(MD5SHA1Context& destination, const MD5SHA1Context& source);

}  // namespace tavrel

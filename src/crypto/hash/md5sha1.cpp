/*
 * Runs MD5 and SHA-1 side by side over the same input and joins their digests, MD5 in bytes 0 to
 * 15 and SHA-1 in bytes 16 to 35.
 */
#include "crypto/hash/md5sha1.h"

#include <cstring>

namespace tavrel {

void MD5SHA1Init(MD5SHA1Context& ctx) {
  MD5Init(ctx.md5);
  SHA1Init(ctx.sha1);
  std::memset(ctx.digest, 0, sizeof ctx.digest);
}

void MD5SHA1Update(MD5SHA1Context& ctx, const void* data, uint32_t length) {
  MD5Update(ctx.md5, data, length);
  // An overflow is not reported here, but the flag stays in ctx.sha1 and makes MD5SHA1Final return
  // null.
  SHA1Update(ctx.sha1, data, length);
}

const uint8_t* MD5SHA1Final(MD5SHA1Context& ctx) {
  const uint8_t* md5 = MD5Final(ctx.md5);
  const uint8_t* sha1 = SHA1Final(ctx.sha1);
  if (!sha1) return nullptr;
  std::memcpy(ctx.digest, md5, 16);
  std::memcpy(ctx.digest + 16, sha1, 20);
  ctx.digest[36] = 0;
  return ctx.digest;
}

int MD5SHA1Copy(MD5SHA1Context& destination, const MD5SHA1Context& source) {
  MD5Copy(destination.md5, source.md5);
  SHA1Copy(destination.sha1, source.sha1);
  std::memcpy(destination.digest, source.digest, sizeof source.digest);
  return 0;
}

}  // namespace tavrel

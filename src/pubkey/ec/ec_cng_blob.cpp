// ECKeyParts::FromCNGBlob: the key record of a BCRYPT_ECCKEY_BLOB.
#include <cstdint>

#include "pubkey/keys/key_parts.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

namespace {

constexpr int kResultECBlobSize = 1409;
constexpr int32_t kBlobHeader = 8;  // magic, then the coordinate length

}  // namespace

int ECKeyParts::FromCNGBlob(const ByteString& blob) {
  const int32_t length = blob.Length();
  if (length < kBlobHeader) return kResultECBlobSize;
  // The magics of public blobs (ECS1, ECS3, ECS5, ECK1, ECK3, ECK5) end in an odd byte.
  const bool isPublic = (blob.Bytes()[3] & 1) != 0;
  const int32_t size = (length - kBlobHeader) / (isPublic ? 2 : 3);
  int32_t id;
  switch (size) {
    case 32:
      id = 0;
      break;
    case 48:
      id = 1;
      break;
    case 66:
      id = 2;
      break;
    default:
      return kResultECBlobSize;
  }
  // Read into a record of its own: the key changes only on success, and a public blob leaves
  // no private scalar of an earlier key beside the new point.
  const uint8_t* parts = blob.Bytes() + kBlobHeader;
  ECKeyParts read;
  read.curveId = id;
  if (int e = read.x.Assign(parts, size)) return e;
  if (int e = read.y.Assign(parts + size, size)) return e;
  if (!isPublic) {
    if (int e = read.d.Assign(parts + 2 * size, size)) return e;
  }
  return Copy(read);
}

}  // namespace tavrel

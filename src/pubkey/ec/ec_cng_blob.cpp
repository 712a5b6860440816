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
  const uint8_t* parts = blob.Bytes() + kBlobHeader;
  curveId = id;
  curve = nullptr;
  if (int e = x.Assign(parts, size)) return e;
  if (int e = y.Assign(parts + size, size)) return e;
  // A public blob leaves no private scalar of an earlier key beside the new point.
  return isPublic ? d.Clear() : d.Assign(parts + 2 * size, size);
}

}  // namespace tavrel

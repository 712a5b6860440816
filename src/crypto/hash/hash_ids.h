// The hash ids by which every user names a hash algorithm (the crypto provider's hash ids are
// these plus 23).
#pragma once

#include <cstdint>

namespace tavrel {

enum HashId : uint32_t {
  kHashSHA1 = 0,
  kHashMD5 = 1,
  kHashSHA256 = 2,
  kHashSHA224 = 3,
  kHashSHA512 = 4,
  kHashSHA512_224 = 5,
  kHashSHA512_256 = 6,
  kHashSHA384 = 7,
  kHashRIPEMD160 = 8,
  kHashMD4 = 9,
  kHashMD2 = 10,
  kHashMD5SHA1 = 11,
  kHashSHA3_224 = 12,
  kHashSHA3_256 = 13,
  kHashSHA3_384 = 14,
  kHashSHA3_512 = 15,
  kHashSHAKE128 = 16,
  kHashSHAKE256 = 17,
};

constexpr uint32_t kHashIdCount = 18;

// Result codes of the hash objects.
constexpr int kResultUnknownHash = 2001;

// Digest bytes of a hash id (SHAKE: the default output length), 0 for an unknown id.
int32_t HashDigestSize(uint32_t id);

}  // namespace tavrel

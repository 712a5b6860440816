// Hashing helpers of the RSA paddings.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/hash_object.h"

namespace tavrel {

// The hash of a padding: the given name, SHA-1 when it is null or empty.
inline const char* PaddingHashName(const char* name) {
  return name && *name ? name : "SHA1";
}

// Hash of a || b || c with the algorithm selected in h.
int HashPieces(HashObject& h, const void* a, int32_t aLength, const void* b, int32_t bLength,
               const void* c, int32_t cLength, ByteString& out);

// The digest of label under the named hash; the empty label's digests of SHA-1 and SHA-2 are
// constants.
int LabelHash(const char* hashName, const uint8_t* label, int32_t labelLength, ByteString& out);

}  // namespace tavrel

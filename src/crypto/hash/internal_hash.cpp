/*
 * Forwards engine calls to a HashObject, treating null or empty data as nothing to feed, and
 * clones a running hash.
 */
#include "crypto/hash/internal_hash.h"

namespace tavrel {

int InternalHash::Update(const void* data, int32_t length, int32_t final) {
  if (data && length >= 1) {
    if (int rc = hash.Update(data, static_cast<uint32_t>(length))) return rc;
  }
  return final ? hash.Final() : 0;
}

HashEngine* InternalHash::Clone() const {
  InternalHash* copy = new (std::nothrow) InternalHash;
  if (!copy) return nullptr;
  // A partial copy is deleted, so callers see a complete clone or null.
  if (copy->hash.CopyFrom(hash) != 0) {
    delete copy;
    return nullptr;
  }
  return copy;
}

}  // namespace tavrel

// The HashEngine of the library's own code: a HashObject behind the engine interface.
#pragma once

#include "crypto/hash/hash_engine.h"
#include "crypto/hash/hash_object.h"

namespace tavrel {

class InternalHash : public HashEngine {
 public:
  const uint8_t* Digest() const override { return hash.digest.Bytes(); }
  int32_t DigestLength() const override { return hash.digest.Length(); }
  int SelectAlgorithm(int32_t algorithm) override {
    return hash.SetAlgorithm(static_cast<uint32_t>(algorithm));
  }
  int Update(const void* data, int32_t length, int32_t final) override;
  int Reset() override { return hash.Reset(); }
  HashEngine* Clone() const override;

  HashObject hash;
};

}  // namespace tavrel

// CNGHash and CNGHMAC: SHA-1, SHA-256, SHA-384 and SHA-512, keyed or not, through the system's
// CNG hash functions, behind the same engine interfaces as the library's own hashes.
//
// CNG index: 0 SHA-1, 1 SHA-256, 2 SHA-384, 3 SHA-512. Results: 0, 600 (index outside 0-3 or no
// bcrypt functions), -1 (algorithm cannot be opened), or the CNG status unchanged.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/hash_engine.h"
#include "platform/cng_functions.h"

namespace tavrel {

class CNGHash : public HashEngine {
 public:
  CNGHash() = default;
  ~CNGHash() override;
  CNGHash(const CNGHash&) = delete;
  CNGHash& operator=(const CNGHash&) = delete;

  const uint8_t* Digest() const override { return digest_.Bytes(); }
  int32_t DigestLength() const override { return digest_.Length(); }
  int SelectAlgorithm(int32_t index) override;
  int Update(const void* data, int32_t length, int32_t final) override;
  int Reset() override;
  HashEngine* Clone() const override;

  // HMAC: marks the engine keyed, keeps the key, then selects the index.
  int SetKey(int32_t index, const void* key, int32_t keyLength);
  bool IsReusable() const { return reusable_; }

 private:
  int CreateHash();
  void DestroyHash();

  int32_t index_ = 99;
  plat::BcryptHandle hash_ = nullptr;
  plat::BcryptHandle algorithm_ = nullptr;
  TextString digest_;
  bool reusable_ = false;
  ShortTextString key_;
  bool keyed_ = false;
  uint8_t* object_ = nullptr;
  uint32_t objectSize_ = 0;
};

class CNGHMAC : public MACEngine {
 public:
  const uint8_t* MAC() const override { return hash_.Digest(); }
  int32_t MACLength() const override { return hash_.DigestLength(); }
  int Init(int32_t index, const void* key, int32_t keyLength) override {
    return hash_.SetKey(index, key, keyLength);
  }
  int Update(const void* data, int32_t length, int32_t final) override {
    return hash_.Update(data, length, final);
  }
  int Reset() override { return hash_.Reset(); }

 private:
  CNGHash hash_;
};

}  // namespace tavrel

// The two engine interfaces through which the crypto provider drives hashing and MACs, whether
// the library's own code or the system's CNG does the work. Engines live on the process heap:
// create them with `new (std::nothrow)`, release them with `delete`.
#pragma once

#include <cstdint>

#include "crypto/hash/heap_new.h"

namespace tavrel {

class HashEngine : public ProcessHeapObject {
 public:
  virtual ~HashEngine() = default;
  // The digest of the last Update with the final flag.
  virtual const uint8_t* Digest() const = 0;
  virtual int32_t DigestLength() const = 0;
  virtual int SelectAlgorithm(int32_t algorithm) = 0;
  // Feeds length bytes and, when final is non-zero, finishes the digest.
  virtual int Update(const void* data, int32_t length, int32_t final) = 0;
  // Starts a new digest with the same algorithm.
  virtual int Reset() = 0;
  // A new engine of the same kind continuing the running state; null when out of memory.
  virtual HashEngine* Clone() const = 0;
};

class MACEngine : public ProcessHeapObject {
 public:
  virtual ~MACEngine() = default;
  virtual const uint8_t* MAC() const = 0;
  virtual int32_t MACLength() const = 0;
  // Selects the algorithm and the key.
  virtual int Init(int32_t algorithm, const void* key, int32_t keyLength) = 0;
  // Feeds data and, when final is non-zero, finishes the MAC.
  virtual int Update(const void* data, int32_t length, int32_t final) = 0;
  // Starts a new MAC with the same algorithm and key.
  virtual int Reset() = 0;
};

}  // namespace tavrel

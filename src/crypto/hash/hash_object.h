// HashObject: one object that computes any of the hash ids 0 to 17 and keeps the digest of its
// last Final. Only the context of the selected id usually exists; CopyFrom may leave others.
//
// Result codes: 0 success, 200 out of memory (or a context that could not be created),
// 2001 unknown hash id or name.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/hash_ids.h"

namespace tavrel {

class KeccakHash;

class HashObject {
 public:
  HashObject();  // ready to hash with SHA-1
  ~HashObject();
  HashObject(const HashObject&) = delete;
  HashObject& operator=(const HashObject&) = delete;

  // Drops every context and starts the given id. Returns 0 also for an id outside 0 to 17
  // (Update and Final then fail with 2001).
  int SetAlgorithm(uint32_t newId);
  // By name ("SHA-256", "sha3_256", "MD160", ... in any case); 2001 and no change when unknown.
  int SetAlgorithmByName(const char* name);
  int Update(const void* data, uint32_t length);
  // Finishes the selected context and stores its digest in `digest`.
  int Final();
  // Re-initialises every context held; `digest` keeps its content.
  int Reset();
  // Takes over id, digest and the running state of every context the source holds.
  int CopyFrom(const HashObject& source);
  // Reset, Update, Final, and the digest into out.
  int HashData(const void* data, uint32_t length, ByteString& out);
  // Ids 12 to 15: 0 selects the SHA-3 padding, non-zero the original Keccak padding.
  int SetKeccakPadding(int32_t flag);

  // The SHA-3 or SHAKE context of the selected id (12 to 17), or null; callers may set its
  // outputBits before Final.
  KeccakHash* KeccakContext() const;

  uint32_t id = kHashSHA1;
  TextString digest;

 private:
  void ReleaseContexts();

  void* contexts_[kHashIdCount] = {};
};

}  // namespace tavrel

/*
 * Computes SHA-1 and SHA-2 digests, and HMACs once a key is set, by driving one CNG hash object
 * per engine. Selecting an algorithm comes first: it takes a provider handle from a shared table,
 * sizes the work buffer and creates the hash. Update then feeds data, and its final call leaves
 * the result in digest_. The provider handles stay open in the table for other engines, while the
 * hash handle, buffer and key copy belong to the engine.
 */
#include "crypto/cng/cng_hash.h"

#include <mutex>
#include <new>

#include "crypto/cng/cng_names.h"
#include "crypto/crypto_provider_results.h"

namespace tavrel {

namespace {

constexpr uint32_t kHashReusableFlag = 0x20;  // BCRYPT_HASH_REUSABLE_FLAG
constexpr uint32_t kHmacFlag = 8;             // BCRYPT_ALG_HANDLE_HMAC_FLAG
constexpr int32_t kDigestBytes[4] = {20, 32, 48, 64};

}  // namespace

// The hash goes before object_, because CNG keeps the hash state in that buffer until the handle
// is destroyed.
CNGHash::~CNGHash() {
  DestroyHash();
  delete[] object_;
}

void CNGHash::DestroyHash() {
  const plat::CngHashFunctions& t = plat::CngHashTable();
  if (hash_ && t.BCryptDestroyHash) t.BCryptDestroyHash(hash_);
  hash_ = nullptr;
}

// keyed_ stays true from here on, so a later SelectAlgorithm on this engine still gives an HMAC
// under the stored key.
int CNGHash::SetKey(int32_t index, const void* key, int32_t keyLength) {
  keyed_ = true;
  // An empty key is a key too: a reused engine must not keep the previous one.
  if (key && keyLength > 0) {
    if (int result = key_.Assign(key, keyLength)) return result;
  } else {
    key_.Clear();
  }
  return SelectAlgorithm(index);
}

int CNGHash::SelectAlgorithm(int32_t index) {
  index_ = index;
  if (index < 0 || index > 3) return kProviderNoCNGAlgorithm;
  plat::CngHashFunctions& t = plat::CngHashTable();
  if (!t.BCryptOpenAlgorithmProvider || !t.BCryptGetProperty || !t.BCryptCreateHash ||
      !t.BCryptHashData || !t.BCryptFinishHash || !t.BCryptDestroyHash)
    return kProviderNoCNGAlgorithm;
  // Plain hashes use slots 0-3 and HMACs 4-7, because the HMAC flag is fixed when the provider is
  // opened: HMAC-SHA-256 is 1 + 4 = slot 5.
  const int slot = index + (keyed_ ? 4 : 0);
  {
    std::lock_guard<std::mutex> guard(CNGOpenLock());
    if (!t.algorithms[slot]) {
      const char16_t* name = CNGHashAlgorithmName(index);
      const uint32_t base = keyed_ ? kHmacFlag : 0;
      plat::BcryptHandle handle = nullptr;
      // A system without reusable hashes refuses the flag, so a second open goes without it; the
      // slot records which one worked, and CreateHash passes the matching flag.
      if (t.BCryptOpenAlgorithmProvider(&handle, name, nullptr, base | kHashReusableFlag) == 0) {
        t.reusable[slot] = true;
      } else if (t.BCryptOpenAlgorithmProvider(&handle, name, nullptr, base) == 0) {
        t.reusable[slot] = false;
      } else {
        return -1;
      }
      t.algorithms[slot] = handle;
    }
    algorithm_ = t.algorithms[slot];
    reusable_ = t.reusable[slot];
  }
  uint32_t length = 0, got = 0;
  plat::NtStatus status = t.BCryptGetProperty(algorithm_, u"ObjectLength",
                                              reinterpret_cast<uint8_t*>(&length), 4, &got, 0);
  if (status) return status;
  if (object_ && objectSize_ < length) {
    delete[] object_;
    object_ = nullptr;
  }
  if (!object_) {
    object_ = new (std::nothrow) uint8_t[length ? length : 1];
    if (!object_) return 200;
    objectSize_ = length;
  }
  DestroyHash();
  return CreateHash();
}

int CNGHash::CreateHash() {
  const plat::CngHashFunctions& t = plat::CngHashTable();
  if (!t.BCryptCreateHash || !algorithm_) return kProviderNoCNGAlgorithm;
  uint8_t* secret = keyed_ ? key_.Bytes() : nullptr;
  const uint32_t secretLength = keyed_ ? static_cast<uint32_t>(key_.Length()) : 0;
  return t.BCryptCreateHash(algorithm_, &hash_, object_, objectSize_, secret, secretLength,
                            reusable_ ? kHashReusableFlag : 0);
}

int CNGHash::Update(const void* data, int32_t length, int32_t final) {
  const plat::CngHashFunctions& t = plat::CngHashTable();
  if (data && length > 0) {
    if (!hash_ || !t.BCryptHashData) return kProviderNoCNGAlgorithm;
    plat::NtStatus status = t.BCryptHashData(hash_, static_cast<const uint8_t*>(data),
                                             static_cast<uint32_t>(length), 0);
    if (status) return status;
  }
  if (!final) return 0;
  // index_ starts at 99, so the range check also guards the kDigestBytes lookup.
  if (index_ < 0 || index_ > 3 || !hash_ || !t.BCryptFinishHash) return kProviderNoCNGAlgorithm;
  if (int result = digest_.SetLength(kDigestBytes[index_])) return result;
  return t.BCryptFinishHash(hash_, digest_.Bytes(), static_cast<uint32_t>(digest_.Length()), 0);
}

int CNGHash::Reset() {
  digest_.Clear();
  // BCryptFinishHash leaves a reusable hash ready for the next message, key included; any other
  // hash has to be created again.
  if (reusable_ && hash_) return 0;
  DestroyHash();
  return CreateHash();
}

HashEngine* CNGHash::Clone() const {
  const plat::CngHashFunctions& t = plat::CngHashTable();
  if (!hash_ || !t.BCryptDuplicateHash) return nullptr;
  CNGHash* copy = new (std::nothrow) CNGHash;
  if (!copy) return nullptr;
  copy->object_ = new (std::nothrow) uint8_t[objectSize_ ? objectSize_ : 1];
  copy->objectSize_ = objectSize_;
  if (!copy->object_ ||
      t.BCryptDuplicateHash(hash_, &copy->hash_, copy->object_, objectSize_, 0) != 0) {
    // Cleared so that the destructor does not pass CNG a handle that was not duplicated.
    copy->hash_ = nullptr;
    delete copy;
    return nullptr;
  }
  // The copy needs the key too, since its own Reset may have to create the hash again.
  if (copy->digest_.AssignString(digest_) || copy->key_.AssignString(key_)) {
    delete copy;
    return nullptr;
  }
  copy->algorithm_ = algorithm_;
  copy->index_ = index_;
  copy->reusable_ = reusable_;
  copy->keyed_ = keyed_;
  return copy;
}

}  // namespace tavrel

/*
 * Derives keys with PBKDF2, choosing between a portable implementation and CNG by the FIPS
 * setting. The portable path maps the HMAC id to a hash id, prepares the two keyed hash states
 * once, then computes each output block by chaining MACs and XORing them together. Blocks share
 * the keyed states, which are only copied from after setup, and one work object that every MAC
 * overwrites. The CNG path translates the id to a name, the name to a hash and a handle slot, and
 * leaves the iteration to the system.
 */
#include "crypto/pbkdf2.h"

#include <cstring>
#include <mutex>

#include "crypto/cng/cng_names.h"
#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_ids.h"
#include "platform/cng_functions.h"

namespace tavrel {

namespace {

// BCryptDeriveKeyPBKDF2 needs an algorithm handle opened for HMAC; a plain hash handle does not
// serve as its PRF.
constexpr uint32_t kHmacFlag = 8;  // BCRYPT_ALG_HANDLE_HMAC_FLAG

int32_t HashIdOfHMAC(int32_t hmacId) {
  // The ids do not run in parallel: 49 maps to 4, but 50 jumps to 7 and 51 to 8.
  static constexpr int32_t kIds[7] = {0, 1, 2, 3, 4, 7, 8};
  return hmacId >= 45 && hmacId <= 51 ? kIds[hmacId - 45] : -1;
}

// HMAC with the keyed inner and outer states computed once: every iteration copies them instead
// of hashing the padded key again.
struct KeyedStates {
  // After Init each has absorbed exactly one padded key block and is not finalized; MAC relies on
  // that and copies them without changing them.
  HashObject inner, outer;
  int Init(uint32_t hashId, const void* password, int32_t passwordLength) {
    const int32_t block = HMACBlockSize(static_cast<int32_t>(hashId));
    // Zero-filled because HMAC pads a short key with zeros up to the block size.
    uint8_t key[HMACObject::kMaxBlock] = {};
    // Only a password longer than the block is hashed first. With SHA-1 (64-byte block) 65 bytes
    // become a 20-byte digest followed by 44 zeros, while 64 bytes are used as they are.
    if (passwordLength > block) {
      if (int rc = inner.SetAlgorithm(hashId)) return rc;
      if (int rc = inner.Update(password, static_cast<uint32_t>(passwordLength))) return rc;
      if (int rc = inner.Final()) return rc;
      std::memcpy(key, inner.digest.Bytes(), static_cast<size_t>(inner.digest.Length()));
    } else if (passwordLength > 0) {
      std::memcpy(key, password, static_cast<size_t>(passwordLength));
    }
    uint8_t pad[HMACObject::kMaxBlock];
    for (int32_t i = 0; i < block; ++i) pad[i] = key[i] ^ 0x36;
    // Selecting the algorithm again restarts inner, which may just have hashed a long password.
    // From here errors are carried in rc, not returned, so that the clearing of key and pad is
    // still reached.
    int rc = inner.SetAlgorithm(hashId);
    if (!rc) rc = inner.Update(pad, static_cast<uint32_t>(block));
    // pad is reused, so inner must have absorbed the 0x36 form before this loop overwrites it.
    for (int32_t i = 0; i < block; ++i) pad[i] = key[i] ^ 0x5C;
    if (!rc) rc = outer.SetAlgorithm(hashId);
    if (!rc) rc = outer.Update(pad, static_cast<uint32_t>(block));
    std::memset(key, 0, sizeof key);
    std::memset(pad, 0, sizeof pad);
    return rc;
  }
  // work = HMAC(data); work.digest holds the MAC.
  int MAC(HashObject& work, const uint8_t* data, int32_t length) const {
    int rc = work.CopyFrom(inner);
    if (!rc) rc = work.Update(data, static_cast<uint32_t>(length));
    if (!rc) rc = work.Final();
    // The inner digest is copied out because work is about to be replaced by the outer state; 64
    // bytes hold the largest digest, that of SHA-512.
    uint8_t innerDigest[64];
    const int32_t n = work.digest.Length();
    if (!rc) std::memcpy(innerDigest, work.digest.Bytes(), static_cast<size_t>(n));
    if (!rc) rc = work.CopyFrom(outer);
    if (!rc) rc = work.Update(innerDigest, static_cast<uint32_t>(n));
    if (!rc) rc = work.Final();
    return rc;
  }
};

int PBKDF2Block(const KeyedStates& keyed, HashObject& work, const uint8_t* salt, int32_t saltLength,
                uint32_t index, int32_t iterations, uint8_t* t, int32_t hLen) {
  ByteString u;
  if (int rc = u.Assign(salt, saltLength)) return rc;
  // The block index is appended to the salt as four big-endian bytes, so block 1 adds 00 00 00 01.
  // It makes each block's chain differ.
  const uint8_t counter[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                              static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
  if (int rc = u.Append(counter, 4)) return rc;
  // t collects the XOR of all the MACs and so has to start at zero.
  std::memset(t, 0, static_cast<size_t>(hLen));
  // U lives in its own buffer: the next MAC overwrites the work object's digest.
  uint8_t previous[64];
  const uint8_t* data = u.Bytes();
  int32_t length = u.Length();
  for (int32_t i = 0; i < iterations; ++i) {
    if (int rc = keyed.MAC(work, data, length)) return rc;
    length = work.digest.Length();
    std::memcpy(previous, work.digest.Bytes(), static_cast<size_t>(length));
    // Only the first pass hashes salt and index; each later one hashes the MAC before it.
    data = previous;
    for (int32_t j = 0; j < hLen; ++j) t[j] ^= previous[j];
  }
  return 0;
}

}  // namespace

int PBKDF2Derive(HMACObject& hmac, int32_t hashId, const void* password, int32_t passwordLength,
                 const void* salt, int32_t saltLength, int32_t iterations, int32_t keyBits,
                 uint8_t* out) {
  // Checked before the length, so a bad count is reported even when no key bytes are asked for.
  if (iterations < 1) return kResultBadIterationCount;
  const int32_t hLen = HashDigestSize(static_cast<uint32_t>(hashId));
  if (hLen <= 0) return kProviderNotImplemented;
  const int32_t dkLen = keyBits / 8;
  // Nothing to derive counts as success, and out is not touched.
  if (dkLen <= 0) return 0;
  // With SHA-256 the limit is 29 * 32 = 928 bytes. It also keeps the blocks * hLen product below
  // small.
  if (dkLen > 29 * hLen) return 200;
  // Rounds up to whole blocks, since PBKDF2Block always writes hLen bytes: 48 bytes from SHA-1
  // take (48 + 19) / 20 = 3 blocks, and the first 48 of 60 bytes are copied out.
  const int32_t blocks = (dkLen + hLen - 1) / hLen;
  ByteString buffer;
  if (int rc = buffer.SetLength(blocks * hLen)) return rc;
  KeyedStates keyed;
  if (int rc = keyed.Init(static_cast<uint32_t>(hashId), password, passwordLength)) return rc;
  hmac.hashId = hashId;
  for (int32_t i = 1; i <= blocks; ++i) {
    // hmac only lends its inner hash as the work object, so whatever state that held is lost.
    if (int rc = PBKDF2Block(keyed, hmac.inner, static_cast<const uint8_t*>(salt), saltLength,
                             static_cast<uint32_t>(i), iterations, buffer.Bytes() + (i - 1) * hLen,
                             hLen))
      return rc;
  }
  std::memcpy(out, buffer.Bytes(), static_cast<size_t>(dkLen));
  return 0;
}

int PBKDF2DeriveKey(int32_t hmacId, const void* password, int32_t passwordLength, const void* salt,
                    int32_t saltLength, int32_t iterations, int32_t keyLength, uint8_t* out) {
  if (iterations < 1) return kResultBadIterationCount;
  if (!IsFIPSModeOn()) {
    const int32_t hashId = HashIdOfHMAC(hmacId);
    if (hashId < 0) return kProviderNotImplemented;
    HMACObject hmac;
    return PBKDF2Derive(hmac, hashId, password, passwordLength, salt, saltLength, iterations,
                        keyLength * 8, out);
  }
  // The salt is tested before the id, so an unsupported HMAC with a short salt reports
  // kProviderFIPSRefused.
  if (saltLength < 16) return kProviderFIPSRefused;
  const char* name = nullptr;
  switch (hmacId) {
    case 45:
      name = "HMACSHA1";
      break;
    case 47:
      name = "HMACSHA256";
      break;
    case 50:
      name = "HMACSHA384";
      break;
    case 49:
      name = "HMACSHA512";
      break;
    default:
      return kProviderNotImplemented;
  }
  return CNGDeriveKeyPBKDF2(name, password, passwordLength, salt, saltLength,
                            static_cast<uint64_t>(iterations), out, keyLength);
}

int CNGDeriveKeyPBKDF2(const char* hmacName, const void* password, int32_t passwordLength,
                       const void* salt, int32_t saltLength, uint64_t iterations, uint8_t* out,
                       int32_t outLength) {
  static const struct {
    const char* name;
    const char16_t* hash;
    // Index of the cached handle in the function table. Each hash needs a slot of its own, or a
    // handle opened for another hash could be picked up.
    int slot;
  } kNames[] = {{"HMACSHA1", u"SHA1", 0},
                {"HMACSHA384", u"SHA384", 2},
                {"HMACSHA256", u"SHA256", 1},
                {"HMACSHA512", u"SHA512", 3},
                {"HMACMD5", u"MD5", 4}};
  // These defaults must match the "HMACSHA256" row; they stay in force for a null or unlisted
  // name.
  const char16_t* hash = u"SHA256";
  int slot = 1;
  for (const auto& entry : kNames) {
    if (hmacName && std::strcmp(hmacName, entry.name) == 0) {
      hash = entry.hash;
      slot = entry.slot;
    }
  }
  plat::CngPBKDF2Functions& t = plat::CngPBKDF2Table();
  if (!t.BCryptOpenAlgorithmProvider || !t.BCryptDeriveKeyPBKDF2) return kProviderNoCNGAlgorithm;
  plat::BcryptHandle algorithm = nullptr;
  if (plat::NtStatus s =
          OpenCachedAlgorithm(t, t.algorithms[slot], hash, nullptr, kHmacFlag, algorithm))
    return s;
  // The status is passed on as the result, with 0 for success.
  return t.BCryptDeriveKeyPBKDF2(
      algorithm, static_cast<const uint8_t*>(password), static_cast<uint32_t>(passwordLength),
      static_cast<const uint8_t*>(salt), static_cast<uint32_t>(saltLength), iterations, out,
      static_cast<uint32_t>(outLength), 0);
}

}  // namespace tavrel

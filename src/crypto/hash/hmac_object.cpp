/*
 * Computes HMAC with a single HashObject and generates MGF1 masks. Init only stores the key and
 * hash id; while keyPending is set, the first Update or Final calls StartMAC, which derives both
 * pads and feeds the inner one. Final then reuses the same HashObject for the outer hash and sets
 * keyPending again, so the next message starts over with the stored key.
 */
#include "crypto/hash/hmac_object.h"

#include <cstring>

#include "crypto/hash/hash_bytes.h"

namespace tavrel {

int32_t HMACBlockSize(int32_t hashId) {
  switch (hashId) {
    case kHashSHA512:
    case kHashSHA512_224:
    case kHashSHA512_256:
    case kHashSHA384:
      return 128;
    case kHashSHA3_224:
      // The SHA-3 rate is the 200-byte state less twice the digest: 200 - 2 * 28 = 144 here, and
      // 72 for SHA3-512.
      return 144;
    case kHashSHA3_256:
      return 136;
    case kHashSHA3_384:
      return 104;
    case kHashSHA3_512:
      return 72;
    default:
      return 64;
  }
}

HMACObject::HMACObject() = default;

HMACObject::~HMACObject() {
  hashbytes::Wipe(outerPad, sizeof outerPad);
  key.Clear();
}

// An unknown id is not refused here, since SetAlgorithm returns 0 for it; the first Update fails
// with 2001. A null key counts as empty.
int HMACObject::Init(int32_t newHashId, const void* keyBytes, int32_t keyLength) {
  keyPending = 1;
  hashId = newHashId;
  if (int rc = inner.SetAlgorithm(static_cast<uint32_t>(hashId))) return rc;
  return key.Assign(keyBytes, keyBytes ? keyLength : 0);
}

int HMACObject::StartMAC() {
  const int32_t block = HMACBlockSize(hashId);
  const uint32_t algorithm = static_cast<uint32_t>(hashId);
  uint8_t innerPad[kMaxBlock] = {};
  std::memset(outerPad, 0, sizeof outerPad);
  int rc = 0;
  // A key up to the block size is used as it is, padded with zeros. With SHA-256, a 64-byte key is
  // copied whole, while a 100-byte key becomes its 32-byte digest and 32 zeros.
  if (key.Length() <= block) {
    std::memcpy(innerPad, key.Bytes(), static_cast<std::size_t>(key.Length()));
  } else {
    if ((rc = inner.SetAlgorithm(algorithm)) || (rc = inner.Update(key.Bytes(), key.Length())) ||
        (rc = inner.Final())) {
      return rc;
    }
    int32_t n = inner.digest.Length();
    if (n > block) n = block;
    std::memcpy(innerPad, inner.digest.Bytes(), static_cast<std::size_t>(n));
  }
  std::memcpy(outerPad, innerPad, static_cast<std::size_t>(block));
  for (int32_t i = 0; i < block; ++i) {
    innerPad[i] ^= 0x36;
    outerPad[i] ^= 0x5c;
  }
  // Selecting the algorithm again gives a fresh context, needed when the same object has just
  // hashed a long key.
  if (!(rc = inner.SetAlgorithm(algorithm))) rc = inner.Update(innerPad, block);
  hashbytes::Wipe(innerPad, sizeof innerPad);
  if (rc) return rc;
  // Cleared only on success, so a failed start is tried again by the next call.
  keyPending = 0;
  return 0;
}

int HMACObject::Update(const void* data, uint32_t length) {
  if (keyPending) {
    if (int rc = StartMAC()) return rc;
  }
  return inner.Update(data, length);
}

int HMACObject::Final() {
  if (keyPending) {
    if (int rc = StartMAC()) return rc;
  }
  if (int rc = inner.Final()) return rc;
  // The inner digest is set aside because the outer hash runs in the same object and its Final
  // overwrites inner.digest.
  ByteString innerDigest;
  int rc = innerDigest.AssignString(inner.digest);
  if (!rc) rc = inner.SetAlgorithm(static_cast<uint32_t>(hashId));
  if (!rc) rc = inner.Update(outerPad, static_cast<uint32_t>(HMACBlockSize(hashId)));
  if (!rc) rc = inner.Update(innerDigest.Bytes(), static_cast<uint32_t>(innerDigest.Length()));
  if (!rc) rc = inner.Final();
  hashbytes::Wipe(innerDigest.Bytes(), static_cast<std::size_t>(innerDigest.Length()));
  if (rc) return rc;
  keyPending = 1;
  return 0;
}

int HMACObject::Update(const void* data, int32_t length, int32_t final) {
  // Empty input is skipped only once a MAC is running; with keyPending set it still goes on to
  // feed the inner pad.
  if (!keyPending && (!data || length < 1)) return final ? Final() : 0;
  if (int rc = Update(data, static_cast<uint32_t>(length < 0 ? 0 : length))) return rc;
  return final ? Final() : 0;
}

int HMACObject::Reset() {
  keyPending = 1;
  return inner.Reset();
}

int HMACObject::ComputeMAC(const void* data, uint32_t length, ByteString& out) {
  // Init assigns to key, so it is given a separate copy and not a pointer into the string it is
  // overwriting.
  ByteString keyCopy;
  int rc = keyCopy.AssignString(key);
  if (!rc) rc = Init(hashId, keyCopy.Data(), keyCopy.Length());
  if (!rc) rc = Update(data, length);
  if (!rc) rc = Final();
  if (!rc) rc = out.AssignString(inner.digest);
  hashbytes::Wipe(keyCopy.Bytes(), static_cast<std::size_t>(keyCopy.Length()));
  return rc;
}

int MGF1(const void* seed, int32_t seedLength, const char* hashName, int32_t maskLength,
         ByteString& out) {
  if (!seed || maskLength < 0) return kResultBadMGF1Argument;
  HashObject hash;
  if (int rc = hash.SetAlgorithmByName(hashName)) return rc;
  if (maskLength == 0) return 0;
  const int32_t size = HashDigestSize(hash.id);
  if (size <= 0) return kResultUnknownHash;
  const uint32_t seedBytes = static_cast<uint32_t>(seedLength < 0 ? 0 : seedLength);
  ByteString mask;
  int32_t remaining = maskLength;
  int rc = 0;
  for (uint32_t counter = 0; remaining > 0 && rc == 0; ++counter) {
    const uint8_t c[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                          static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    if ((rc = hash.Update(seed, seedBytes)) || (rc = hash.Update(c, 4)) || (rc = hash.Final())) {
      break;
    }
    // The last block is cut to fit: 50 bytes with SHA-1 are taken as 20, 20 and 10, for counters 0
    // to 2.
    const int32_t take = remaining < size ? remaining : size;
    if ((rc = mask.Append(hash.digest.Data(), take))) break;
    remaining -= take;
    rc = hash.SetAlgorithm(hash.id);
  }
  // The mask is collected apart, so an error in the loop leaves out unchanged.
  if (!rc) rc = out.AppendString(mask);
  return rc;
}

}  // namespace tavrel

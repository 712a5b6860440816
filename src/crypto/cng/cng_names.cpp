/*
 * Turns numeric ids and hash names into the algorithm strings CNG expects, and opens and frees
 * provider handles. The lookups return static strings that nobody has to free: an unknown number
 * gives an empty string, an unknown padding hash name a null pointer. Cached algorithm handles are
 * opened under one lock, which CNGHash takes as well.
 */
#include "crypto/cng/cng_names.h"

#include <mutex>

#include "platform/text.h"

namespace tavrel {

const char16_t kSoftwareKeyStorageProvider[] = u"Microsoft Software Key Storage Provider";
const char16_t kPrimitiveProvider[] = u"Microsoft Primitive Provider";

// A function-local static is constructed on first use, even when several threads arrive together,
// so the lock is ready during static initialization too.
std::mutex& CNGOpenLock() {
  static std::mutex lock;
  return lock;
}

// Two id ranges lead to the same names, so 1 and 8 both give SHA256; CNGHash passes only 0 to 3.
const char16_t* CNGHashAlgorithmName(int32_t index) {
  switch (index) {
    case 0:
    case 7:
      return u"SHA1";
    case 1:
    case 8:
      return u"SHA256";
    case 2:
    case 9:
      return u"SHA384";
    case 3:
    case 10:
      return u"SHA512";
    case 4:
      return u"MD2";
    case 5:
      return u"MD4";
    case 6:
    case 11:
      return u"MD5";
    default:
      return u"";
  }
}

const char16_t* CNGECDSAAlgorithmName(int32_t index) {
  switch (index) {
    case 0:
      return u"ECDSA_P256";
    case 1:
      return u"ECDSA_P384";
    case 2:
      return u"ECDSA_P521";
    default:
      return u"";
  }
}

const char16_t* CNGKDFName(int32_t kind) {
  switch (kind) {
    case 0:
      return u"HASH";
    case 1:
      return u"HMAC";
    case 2:
      return u"TLS_PRF";
    case 99:
      return u"TRUNCATE";
    default:
      return u"";
  }
}

const char16_t* CNGPaddingHashName(const char* name) {
  if (!name || !*name) return u"SHA1";
  static const struct {
    const char* text;
    const char16_t* wide;
  } kNames[] = {{"SHA1", u"SHA1"},     {"SHA256", u"SHA256"}, {"SHA384", u"SHA384"},
                {"SHA512", u"SHA512"}, {"MD2", u"MD2"},       {"MD4", u"MD4"},
                {"MD5", u"MD5"}};
  // Case does not matter, so "sha256" finds SHA256.
  for (const auto& entry : kNames)
    if (plat::lstrcmpiA(name, entry.text) == 0) return entry.wide;
  return nullptr;
}

int OpenNCryptStorageProvider(const plat::NcryptKeyFunctions& table, plat::NcryptHandle& handle) {
  if (!table.NCryptOpenStorageProvider) return -1;
  // An open handle is kept, so handle must be 0 or valid on entry.
  if (handle) return 0;
  return table.NCryptOpenStorageProvider(&handle, kSoftwareKeyStorageProvider, 0);
}

int FreeNCryptObject(const plat::NcryptKeyFunctions& table, plat::NcryptHandle& handle) {
  if (!handle) return 0;
  if (!table.NCryptFreeObject) return -1;
  int status = table.NCryptFreeObject(handle);
  // Cleared even if the free call failed, so the handle is not freed twice.
  handle = 0;
  return status;
}

plat::NtStatus OpenCachedAlgorithm(const plat::BcryptAlgorithmFunctions& table,
                                   plat::BcryptHandle& slot, const char16_t* name,
                                   const char16_t* implementation, uint32_t flags,
                                   plat::BcryptHandle& opened) {
  std::lock_guard<std::mutex> guard(CNGOpenLock());
  // slot is set only after a successful open, so the next caller retries a failed one. Once it is
  // set, name, implementation and flags are ignored, so each slot must be used with a single
  // combination.
  if (!slot) {
    if (!table.BCryptOpenAlgorithmProvider) return -1;
    plat::BcryptHandle handle = nullptr;
    plat::NtStatus status = table.BCryptOpenAlgorithmProvider(&handle, name, implementation, flags);
    if (status) return status;
    slot = handle;
  }
  opened = slot;
  return 0;
}

// Two null pointers count as equal, a null and a text do not. The loop stops at the first
// difference or at the end of a, so "SHA1" against "SHA" compares '1' with the terminator and
// gives false.
bool SameWideText(const char16_t* a, const char16_t* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace tavrel

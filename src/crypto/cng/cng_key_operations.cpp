/*
 * Creates RSA and DSA keys through CNG and signs, verifies, encrypts and decrypts with them. RSA
 * works on NCrypt handles and describes its padding in a small record passed by pointer; DSA works
 * on BCrypt handles and has no padding. A create function fills the key handle, the operations use
 * it, and ReleaseKey, which the destructors also call, gives it back. Calls that produce output go
 * through CNGSizedCall, and both Verify methods pass their status through CNGVerifyResult.
 */
#include "crypto/cng/cng_key_operations.h"

#include "crypto/cng/cng_names.h"

namespace tavrel {

namespace {

constexpr uint32_t kPadPKCS1 = 2;                  // BCRYPT_PAD_PKCS1
constexpr uint32_t kPadOAEP = 4;                   // BCRYPT_PAD_OAEP
constexpr uint32_t kPadPSS = 8;                    // BCRYPT_PAD_PSS
constexpr uint32_t kPersistOnlyFlag = 0x80000000;  // NCRYPT_PERSIST_ONLY_FLAG
constexpr uint32_t kAllowPlaintextExport = 2;
// NCrypt reports a mismatch with this code, BCrypt with kInvalidSignature, so CNGVerifyResult
// accepts both.
constexpr plat::NtStatus kBadSignature =
    static_cast<plat::NtStatus>(0x80090006);  // NTE_BAD_SIGNATURE
constexpr plat::NtStatus kInvalidSignature = static_cast<plat::NtStatus>(0xC000A000);

// The three records follow the layouts of BCRYPT_PKCS1_PADDING_INFO, BCRYPT_PSS_PADDING_INFO and
// BCRYPT_OAEP_PADDING_INFO. CNG reads them through an untyped pointer, so field order and types
// must not change.
struct PKCS1Info {
  const char16_t* algorithm;
};
struct PSSInfo {
  const char16_t* algorithm;
  uint32_t salt;
};
struct OAEPInfo {
  const char16_t* algorithm;
  const uint8_t* label;
  uint32_t labelLength;
};

}  // namespace

// Callers have to look at both values: 0xC000A000 gives result 0 with verified 0, so a result of 0
// alone does not mean that the signature matched.
int CNGVerifyResult(plat::NtStatus status, int& verified) {
  verified = status == 0 ? 1 : 0;
  return status == 0 || status == kBadSignature || status == kInvalidSignature ? 0 : status;
}

// The order is fixed, because the properties must be set after the key is created and before it is
// finalized. The null key name makes the key ephemeral, so it lives only as long as its handle. If
// a step after creation fails, the handle stays in key and its owner has to release it.
int NCryptCreateExportableKey(const plat::NcryptKeyFunctions& t, const char16_t* algorithm,
                              int32_t keyBits, plat::NcryptHandle& key) {
  if (!t.NCryptCreatePersistedKey || !t.NCryptSetProperty || !t.NCryptFinalizeKey) return -1;
  plat::NcryptHandle provider = 0;
  int status = OpenNCryptStorageProvider(t, provider);
  if (status == 0) status = t.NCryptCreatePersistedKey(provider, &key, algorithm, nullptr, 0, 0);
  if (status == 0) {
    const uint32_t policy = kAllowPlaintextExport;
    status = t.NCryptSetProperty(key, u"Export Policy", reinterpret_cast<const uint8_t*>(&policy),
                                 4, kPersistOnlyFlag);
  }
  if (status == 0 && keyBits > 0) {
    const uint32_t bits = static_cast<uint32_t>(keyBits);
    status = t.NCryptSetProperty(key, u"Length", reinterpret_cast<const uint8_t*>(&bits), 4, 0);
  }
  if (status == 0) status = t.NCryptFinalizeKey(key, 0);
  // Runs on failure too: provider is still 0 if it could not be opened, and FreeNCryptObject skips
  // that. Its own result is dropped so that status keeps telling how the key creation went.
  FreeNCryptObject(t, provider);
  return status;
}

int NCryptCreateExportableKey(CNGRSAHandle& key, int32_t keyBits) {
  return NCryptCreateExportableKey(plat::NcryptRSATable(), u"RSA", keyBits, key.keyHandle);
}

// The pair cannot be used until BCryptFinalizeKeyPair has run. The algorithm handle serves only
// the generation and is closed whether or not that worked, while the key handle stays with key.
int BCryptCreateKeyPair(CNGDSAHandle& key, int32_t keyBits) {
  const plat::CngDSAFunctions& t = plat::CngDSATable();
  if (!t.BCryptOpenAlgorithmProvider || !t.BCryptGenerateKeyPair || !t.BCryptFinalizeKeyPair ||
      !t.BCryptCloseAlgorithmProvider)
    return -1;
  plat::BcryptHandle algorithm = nullptr;
  int status = t.BCryptOpenAlgorithmProvider(&algorithm, u"DSA", kPrimitiveProvider, 0);
  if (status == 0) {
    status = t.BCryptGenerateKeyPair(algorithm, &key.keyHandle, static_cast<uint32_t>(keyBits), 0);
    if (status == 0) status = t.BCryptFinalizeKeyPair(key.keyHandle, 0);
  }
  if (algorithm) t.BCryptCloseAlgorithmProvider(algorithm, 0);
  return status;
}

int CNGRSAHandle::Sign(const uint8_t* hash, int32_t hashLength, const char* hashName,
                       ByteString& out, bool pss, uint32_t saltLength) {
  if (!keyHandle) return kResultNoKeyHandle;
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptSignHash) return -1;
  // A name the table lacks, such as "RAW", gives a null algorithm, and PKCS#1 signing then leaves
  // out the hash identifier.
  PKCS1Info pkcs1{CNGPaddingHashName(hashName)};
  // With kSaltLengthOfHash a 32-byte SHA-256 hash gets a 32-byte salt; any other value is taken as
  // the salt length in bytes.
  PSSInfo pssInfo{pkcs1.algorithm,
                  saltLength == kSaltLengthOfHash ? static_cast<uint32_t>(hashLength) : saltLength};
  void* info = pss ? static_cast<void*>(&pssInfo) : static_cast<void*>(&pkcs1);
  const uint32_t flags = pss ? kPadPSS : kPadPKCS1;
  // The lambda runs twice, first for the size and then for the signature, so the records that info
  // points to must stay alive until CNGSizedCall returns.
  return CNGSizedCall(out, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.NCryptSignHash(keyHandle, info, hash, static_cast<uint32_t>(hashLength), buffer, size,
                            got, flags);
  });
}

int CNGRSAHandle::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                         int32_t signatureLength, const char* hashName, int& verified, bool pss,
                         uint32_t saltLength) {
  // Cleared before the first early return, so a caller's old 1 cannot survive a call that checked
  // nothing.
  verified = 0;
  if (!keyHandle) return kResultNoKeyHandle;
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptVerifySignature) return -1;
  PKCS1Info pkcs1{CNGPaddingHashName(hashName)};
  PSSInfo pssInfo{pkcs1.algorithm,
                  saltLength == kSaltLengthOfHash ? static_cast<uint32_t>(hashLength) : saltLength};
  void* info = pss ? static_cast<void*>(&pssInfo) : static_cast<void*>(&pkcs1);
  return CNGVerifyResult(
      t.NCryptVerifySignature(keyHandle, info, hash, static_cast<uint32_t>(hashLength), signature,
                              static_cast<uint32_t>(signatureLength), pss ? kPadPSS : kPadPKCS1),
      verified);
}

int CNGRSAHandle::Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                          const uint8_t* label, int32_t labelLength, const char* hashName) {
  if (!keyHandle) return kResultNoKeyHandle;
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptEncrypt) return -1;
  OAEPInfo info{CNGPaddingHashName(hashName), label, static_cast<uint32_t>(labelLength)};
  return CNGSizedCall(out, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    // Only OAEP takes a record; with PKCS#1 v1.5 the label and hash name have no effect.
    return t.NCryptEncrypt(keyHandle, data, static_cast<uint32_t>(length), oaep ? &info : nullptr,
                           buffer, size, got, oaep ? kPadOAEP : kPadPKCS1);
  });
}

int CNGRSAHandle::Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                          const uint8_t* label, int32_t labelLength, const char* hashName) {
  if (!keyHandle) return kResultNoKeyHandle;
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptDecrypt) return -1;
  OAEPInfo info{CNGPaddingHashName(hashName), label, static_cast<uint32_t>(labelLength)};
  // The size from the first call can exceed the plaintext, whose length is known only after
  // unpadding; CNGSizedCall then shortens out to what the second call reports.
  return CNGSizedCall(out, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.NCryptDecrypt(keyHandle, data, static_cast<uint32_t>(length), oaep ? &info : nullptr,
                           buffer, size, got, oaep ? kPadOAEP : kPadPKCS1);
  });
}

// The handle is zeroed whatever the free call returns, so a second release does nothing and later
// operations return kResultNoKeyHandle.
int CNGRSAHandle::ReleaseKey() {
  FreeNCryptObject(plat::NcryptRSATable(), keyHandle);
  keyHandle = 0;
  return 0;
}

int CNGDSAHandle::Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) {
  if (!keyHandle) return kResultNoKeyHandle;
  const plat::CngDSAFunctions& t = plat::CngDSATable();
  if (!t.BCryptSignHash) return -1;
  return CNGSizedCall(out, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    // DSA has no padding, hence the null record and flags 0. CNG writes r followed by s at fixed
    // width, not DER: 20 + 20 = 40 bytes for a 1024-bit key.
    return t.BCryptSignHash(keyHandle, nullptr, hash, static_cast<uint32_t>(hashLength), buffer,
                            size, got, 0);
  });
}

int CNGDSAHandle::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                         int32_t signatureLength, int& verified) {
  verified = 0;
  if (!keyHandle) return kResultNoKeyHandle;
  const plat::CngDSAFunctions& t = plat::CngDSATable();
  if (!t.BCryptVerifySignature) return -1;
  // The signature has to be in the raw r and s form that Sign produces.
  return CNGVerifyResult(
      t.BCryptVerifySignature(keyHandle, nullptr, hash, static_cast<uint32_t>(hashLength),
                              signature, static_cast<uint32_t>(signatureLength), 0),
      verified);
}

int CNGDSAHandle::ReleaseKey() {
  const plat::CngDSAFunctions& t = plat::CngDSATable();
  if (keyHandle && t.BCryptDestroyKey) t.BCryptDestroyKey(keyHandle);
  keyHandle = nullptr;
  return 0;
}

}  // namespace tavrel

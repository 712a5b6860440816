// The CNG calls behind the platform key classes: RSA keys held as NCrypt keys of the software key
// storage provider, DSA keys as BCrypt key pairs. Every operation on a key without a handle
// returns -2 without calling CNG; CNG statuses are returned unchanged.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "platform/cng_functions.h"

namespace tavrel {

constexpr int kResultNoKeyHandle = -2;
// A PSS salt length that stands for the length of the hash.
constexpr uint32_t kSaltLengthOfHash = 0xFFFFFFFF;

// Sizes out with a first call without output, then fills it: call(buffer, size, &got).
template <typename Call>
int CNGSizedCall(ByteString& out, Call call) {
  uint32_t size = 0;
  if (plat::NtStatus s = call(nullptr, 0u, &size)) return s;
  if (int rc = out.SetLength(static_cast<int32_t>(size))) return rc;
  if (plat::NtStatus s = call(out.Bytes(), size, &size)) return s;
  return out.SetLength(static_cast<int32_t>(size));
}

// A verification status as result and flag: success 1, a signature that does not match
// (NTE_BAD_SIGNATURE, STATUS_INVALID_SIGNATURE) 0 with result 0, any other status returned.
int CNGVerifyResult(plat::NtStatus status, int& verified);

class CNGRSAHandle {
 public:
  ~CNGRSAHandle() { ReleaseKey(); }
  // hashName: "SHA1" (also for an empty name), "SHA256", ...; "RAW" signs the value as given.
  int Sign(const uint8_t* hash, int32_t hashLength, const char* hashName, ByteString& out, bool pss,
           uint32_t saltLength);
  // 0 with verified 1 or 0 (a signature that does not match is not an error).
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, const char* hashName, int& verified, bool pss,
             uint32_t saltLength);
  // OAEP with the label and hash, or PKCS#1 v1.5.
  int Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep, const uint8_t* label,
              int32_t labelLength, const char* hashName);
  int Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep, const uint8_t* label,
              int32_t labelLength, const char* hashName);
  int ReleaseKey();

  plat::NcryptHandle keyHandle = 0;
};

class CNGDSAHandle {
 public:
  ~CNGDSAHandle() { ReleaseKey(); }
  int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out);
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, int& verified);
  int ReleaseKey();

  plat::BcryptHandle keyHandle = nullptr;
};

// A new exportable RSA key of keyBits (0: the provider's default length).
int NCryptCreateExportableKey(CNGRSAHandle& key, int32_t keyBits);
// A new key of algorithm in the software key storage provider whose plaintext export is allowed
// ("Export Policy" 2, persisted), of keyBits when above 0.
int NCryptCreateExportableKey(const plat::NcryptKeyFunctions& table, const char16_t* algorithm,
                              int32_t keyBits, plat::NcryptHandle& key);
// A new DSA key pair of keyBits.
int BCryptCreateKeyPair(CNGDSAHandle& key, int32_t keyBits);

}  // namespace tavrel

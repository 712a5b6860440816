/*
 * Reaches private keys kept by Windows CNG storage providers: it obtains the key handle behind a
 * certificate, imports a blob as a named key and exports a named key again. The system calls go
 * through a table of function pointers, and import and export return -1 when one they need is
 * absent. Those two run as a chain on status: the first nonzero value skips the remaining steps
 * and is returned after the handles are released. Names and passwords are turned into wide text
 * first.
 */
#include "pubkey/keys/cng_certificate_key.h"

#include <string>

#include "core/text/byte_string.h"
#include "crypto/cng/cng_names.h"
#include "pubkey/keys/cng_key_blobs.h"

namespace tavrel {
namespace {

// Asks the provider to store the property with the key, not just on the open handle.
constexpr uint32_t kPersistFlag = 0x80000000;   // NCRYPT_PERSIST_FLAG
constexpr uint32_t kDoNotFinalizeFlag = 0x400;  // NCRYPT_DO_NOT_FINALIZE_FLAG
// This and the next value mark a handle from the older CryptoAPI, which must be translated before
// NCrypt calls accept it.
constexpr uint32_t kKeySpecExchange = 1;        // AT_KEYEXCHANGE
constexpr uint32_t kKeySpecSignature = 2;       // AT_SIGNATURE

// Names and texts of the callers are system code page text; the provider and key names CNG
// knows are ASCII, so each byte becomes one UTF-16 unit.
std::u16string Widen(const char* text) {
  // A null text gives an empty string. The cast through uint8_t stops sign extension: byte 0xE9
  // becomes 0x00E9, where a signed char would give 0xFFE9.
  std::u16string wide;
  for (const char* c = text; c && *c; ++c) wide += static_cast<char16_t>(static_cast<uint8_t>(*c));
  return wide;
}

int SetUInt32Property(const plat::NcryptKeyFunctions& t, plat::NcryptHandle key,
                      const char16_t* name, uint32_t value, uint32_t flags) {
  return t.NCryptSetProperty(key, name, reinterpret_cast<const uint8_t*>(&value), 4, flags);
}

// "PCP_MIGRATIONPASSWORD" when a password is given.
int SetMigrationPassword(const plat::NcryptKeyFunctions& t, plat::NcryptHandle key,
                         const char* password) {
  WipingString wide;
  if (int e = WideTextProperty(password, wide)) return e;
  // No password means no property call, and that counts as success.
  if (wide.IsEmpty()) return 0;
  return t.NCryptSetProperty(key, u"PCP_MIGRATIONPASSWORD", wide.Bytes(),
                             static_cast<uint32_t>(wide.Length()), kPersistFlag);
}

}  // namespace

// The key argument is written only on success; on a failure the caller's handle keeps its earlier
// value.
int AcquireCertificateKey(const void* certificateContext, const char* pin, uint32_t flags,
                          plat::NcryptHandle& key) {
  const plat::NcryptKeyFunctions& t = plat::NcryptRSATable();
  if (!t.CryptAcquireCertificatePrivateKey) return -1;
  uintptr_t handle = 0;
  uint32_t keyKind = 0;
  int callerFrees = 0;
  // The added flag lets the system hand back a CNG key as well as an older context; keyKind then
  // tells which one arrived. The call returns a BOOL, so zero is the failure.
  if (!t.CryptAcquireCertificatePrivateKey(certificateContext, flags | kAcquireAllowNCryptKey,
                                           nullptr, &handle, &keyKind, &callerFrees))
    return -1;
  plat::NcryptHandle ncrypt = 0;
  if (keyKind == kNCryptKeySpec) {
    ncrypt = handle;
  } else if (keyKind == kKeySpecExchange || keyKind == kKeySpecSignature) {
    int status = t.NCryptTranslateHandle
                     ? t.NCryptTranslateHandle(nullptr, &ncrypt, handle, 0, keyKind, 0)
                     : -1;
    if (t.CryptReleaseContext) t.CryptReleaseContext(handle, 0);
    if (status) return status;
  } else {
    // No key this code can use; a context the caller owns is not left behind.
    if (callerFrees && t.CryptReleaseContext) t.CryptReleaseContext(handle, 0);
    return -1;
  }
  WipingString widePin;
  int status = WideTextProperty(pin, widePin);
  // The PIN is set before the handle is given out, so the provider has it by the first private key
  // operation. An empty PIN leaves the property alone.
  if (!status && !widePin.IsEmpty())
    status = t.NCryptSetProperty(ncrypt, u"SmartCardPin", widePin.Bytes(),
                                 static_cast<uint32_t>(widePin.Length()), 0);
  if (status) {
    FreeNCryptObject(t, ncrypt);
    return status;
  }
  key = ncrypt;
  return 0;
}

int ImportKeyToStorageProvider(uint32_t importFlags, const char* keyName, const uint8_t* blob,
                               int32_t blobLength, uint32_t keyUsage, const char* providerName,
                               const char* blobType, const uint8_t* smartCardCertificate,
                               int32_t smartCardCertificateLength, const char* migrationPassword) {
  // Without a name or a blob there is nothing to store, and the result is 0, so a 0 alone does not
  // prove that a key was imported.
  if (!keyName || !*keyName || !blob || blobLength <= 0) return 0;
  const plat::NcryptKeyFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptOpenStorageProvider || !t.NCryptImportKey || !t.NCryptSetProperty ||
      !t.NCryptFinalizeKey)
    return -1;
  const std::u16string provider = Widen(providerName), name = Widen(keyName),
                       type = Widen(blobType);
  // The size is in bytes and includes the terminating zero: "key" takes 2 * (3 + 1) = 8. The
  // buffer points into name, which must therefore live until the import call returns.
  CNGBuffer nameBuffer{static_cast<uint32_t>(2 * (name.size() + 1)), kBufferPKCSKeyName,
                       name.c_str()};
  CNGBufferList list{0, 1, &nameBuffer};
  plat::NcryptHandle providerHandle = 0, key = 0;
  int status = t.NCryptOpenStorageProvider(&providerHandle, provider.c_str(), 0);
  // The key is left unfinalized so that export policy, usage and migration password can be set
  // before NCryptFinalizeKey completes it.
  if (!status)
    status = t.NCryptImportKey(providerHandle, 0, type.c_str(), &list, &key, blob,
                               static_cast<uint32_t>(blobLength), importFlags | kDoNotFinalizeFlag);
  if (!status)
    status = SetUInt32Property(t, key, u"Export Policy", StorageProviderExportPolicy(providerName),
                               kPersistFlag);
  if (!status) status = SetUInt32Property(t, key, u"Key Usage", keyUsage, kPersistFlag);
  if (!status) status = SetMigrationPassword(t, key, migrationPassword);
  if (!status) status = t.NCryptFinalizeKey(key, 0);
  // The certificate is attached after finalizing, so a failure here returns an error although the
  // key is already in the provider.
  if (!status && smartCardCertificate && smartCardCertificateLength > 0)
    status = t.NCryptSetProperty(key, u"SmartCardKeyCertificate", smartCardCertificate,
                                 static_cast<uint32_t>(smartCardCertificateLength), 0);
  // Runs after success and failure alike, the key before its provider. Freeing a handle does not
  // delete the stored key.
  FreeNCryptObject(t, key);
  FreeNCryptObject(t, providerHandle);
  return status;
}

int ExportKeyFromStorageProvider(const char* keyName, uint8_t* output, const char* providerName,
                                 const char* blobType, const char* migrationPassword,
                                 int32_t& outputSize) {
  // outputSize carries the buffer's capacity in and the blob's size out; it is cleared at once so
  // that every failure reports 0.
  const int32_t capacity = outputSize;
  outputSize = 0;
  const plat::NcryptKeyFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptOpenStorageProvider || !t.NCryptOpenKey || !t.NCryptExportKey ||
      !t.NCryptSetProperty)
    return -1;
  const std::u16string provider = Widen(providerName), name = Widen(keyName),
                       type = Widen(blobType);
  plat::NcryptHandle providerHandle = 0, key = 0;
  int status = t.NCryptOpenStorageProvider(&providerHandle, provider.c_str(), 0);
  if (!status) status = t.NCryptOpenKey(providerHandle, &key, name.c_str(), 0, 0);
  if (!status) status = SetMigrationPassword(t, key, migrationPassword);
  uint32_t size = 0;
  // A null output passes capacity 0 and only asks for the size, so a caller can call once to
  // measure and again to fetch. A negative capacity counts as 0 instead of turning into a huge
  // unsigned size.
  if (!status)
    status = t.NCryptExportKey(key, 0, type.c_str(), nullptr, output,
                               output ? static_cast<uint32_t>(capacity < 0 ? 0 : capacity) : 0,
                               &size, 0);
  if (!status) outputSize = static_cast<int32_t>(size);
  FreeNCryptObject(t, key);
  FreeNCryptObject(t, providerHandle);
  return status;
}

}  // namespace tavrel

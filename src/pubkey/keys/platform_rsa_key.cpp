#include "pubkey/keys/platform_rsa_key.h"

#include "crypto/cng/cng_names.h"
#include "platform/text.h"
#include "pubkey/keys/cng_certificate_key.h"
#include "pubkey/keys/cng_key_blobs.h"

namespace tavrel {
namespace {

constexpr uint32_t kPolicyExportAll = 15;  // export, plaintext export, archiving, both

uint32_t SaltLength(int32_t given) {
  return given == -1 ? kSaltLengthOfHash : static_cast<uint32_t>(given);
}

}  // namespace

bool IsCNGSignatureHashName(const char* name) {
  return !name || !*name || plat::lstrcmpiA(name, "RAW") == 0 || CNGPaddingHashName(name);
}

int PlatformRSAKey::SetParts(const RSAKeyParts& source) {
  RSAKeyParts padded;
  if (int e = padded.Copy(source)) return e;
  if (int e = padded.PadToModulusLength()) return e;
  if (int e = parts_.Copy(padded)) return e;
  return Import();
}

int PlatformRSAKey::Import() {
  key_.ReleaseKey();
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  plat::NcryptHandle provider = 0;
  if (int status = OpenNCryptStorageProvider(t, provider)) return status;
  WipingString blob;
  const char16_t* type = nullptr;
  int status = BuildRSAKeyBlob(parts_, blob, &type);
  if (!status)
    status = t.NCryptImportKey
                 ? t.NCryptImportKey(provider, 0, type, nullptr, &key_.keyHandle, blob.Bytes(),
                                     static_cast<uint32_t>(blob.Length()), 0)
                 : -1;
  FreeNCryptObject(t, provider);
  if (status) key_.keyHandle = 0;
  return status;
}

int PlatformRSAKey::Export(int32_t bits, RSAKeyParts& out, bool withPrivate) {
  if (!key_.keyHandle) {
    if (int status = NCryptCreateExportableKey(key_, bits)) {
      key_.ReleaseKey();
      return status;
    }
  }
  const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
  if (!t.NCryptExportKey) return -1;
  const char16_t* type = withPrivate ? u"RSAFULLPRIVATEBLOB" : u"RSAPUBLICBLOB";
  WipingString blob;
  int status = CNGSizedCall(blob, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.NCryptExportKey(key_.keyHandle, 0, type, nullptr, buffer, size, got, 0);
  });
  if (status) return status;
  return ReadRSAKeyBlob(blob.Bytes(), blob.Length(), withPrivate, out);
}

int PlatformRSAKey::Generate(int32_t modulusBits, RSAKeyParts& out) {
  if (int status = Export(modulusBits, out, true)) return status;
  return parts_.Copy(out);
}

int PlatformRSAKey::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                           int32_t signatureLength, const char* hashName, int32_t& valid, bool pss,
                           int32_t saltLength, bool) {
  valid = 0;
  if (!IsCNGSignatureHashName(hashName)) return kResultUnknownCNGHash;
  int verified = 0;
  const int status = key_.Verify(hash, hashLength, signature, signatureLength, hashName, verified,
                                 pss, SaltLength(saltLength));
  valid = verified;
  return status;
}

int PlatformRSAKey::Sign(const uint8_t* hash, int32_t hashLength, const char* hashName,
                         ByteString& out, bool pss, int32_t saltLength) {
  if (!IsCNGSignatureHashName(hashName)) return kResultUnknownCNGHash;
  return key_.Sign(hash, hashLength, hashName, out, pss, SaltLength(saltLength));
}

// CNG takes the MGF1 hash from the OAEP hash; mgfHashName is not passed.
int PlatformRSAKey::Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                            const uint8_t* label, int32_t labelLength, const char* hashName,
                            const char*) {
  if (oaep && !CNGPaddingHashName(hashName)) return kResultUnknownCNGHash;
  return key_.Encrypt(data, length, out, oaep, label, labelLength, hashName);
}

int PlatformRSAKey::Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                            const uint8_t* label, int32_t labelLength, const char* hashName,
                            const char*) {
  if (oaep && !CNGPaddingHashName(hashName)) return kResultUnknownCNGHash;
  return key_.Decrypt(data, length, out, oaep, label, labelLength, hashName);
}

int PlatformRSAKey::CompleteParts(RSAKeyParts& parts) {
  if (parts.e.IsEmpty() || parts.n.IsEmpty() || parts.p.IsEmpty() || parts.q.IsEmpty()) return 0;
  if (!parts.d.IsEmpty() && !parts.dp.IsEmpty() && !parts.dq.IsEmpty() && !parts.qi.IsEmpty())
    return 0;
  // Only e, n, p and q go in (an "RSA2" blob): CNG derives the rest.
  RSAKeyParts primes;
  int status = primes.e.AssignString(parts.e);
  if (!status) status = primes.n.AssignString(parts.n);
  if (!status) status = primes.p.AssignString(parts.p);
  if (!status) status = primes.q.AssignString(parts.q);
  if (!status) status = SetParts(primes);
  if (!status) {
    const plat::NcryptRSAFunctions& t = plat::NcryptRSATable();
    const uint32_t policy = kPolicyExportAll;
    status = t.NCryptSetProperty
                 ? t.NCryptSetProperty(key_.keyHandle, u"Export Policy",
                                       reinterpret_cast<const uint8_t*>(&policy), 4, 0)
                 : -1;
  }
  if (!status) status = Export(8 * parts.ModulusLength(), parts, true);
  key_.ReleaseKey();
  return status;
}

int PlatformRSAKey::OpenCertificateKey(const void* certificateContext, const char* pin,
                                       uint32_t flags) {
  key_.ReleaseKey();
  plat::NcryptHandle handle = 0;
  if (int status = AcquireCertificateKey(certificateContext, pin, flags, handle)) return status;
  key_.keyHandle = handle;
  RSAKeyParts read;
  int status = Export(0, read, true);
  if (status) status = Export(0, read, false);
  return status ? status : parts_.Copy(read);
}

}  // namespace tavrel

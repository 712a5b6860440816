// The RSA key held by CNG: an NCrypt key of the software key storage provider (or a certificate's
// key kept by Windows) beside the object's own copy of the parts.
#pragma once

#include "crypto/cng/cng_key_operations.h"
#include "pubkey/keys/key_interfaces.h"

namespace tavrel {

// 9998 for a hash name CNG has no algorithm for ("RAW" and the empty name are known).
constexpr int kResultUnknownCNGHash = 9998;
bool IsCNGSignatureHashName(const char* name);

class PlatformRSAKey : public RSAKey {
 public:
  RSAKeyParts& GetParts() override { return parts_; }
  // Pads a copy of source to the modulus length, keeps it and imports it.
  int SetParts(const RSAKeyParts& source) override;
  // The held key's parts, or those of a new key of modulusBits (0: the provider's length).
  int Generate(int32_t modulusBits, RSAKeyParts& out) override;
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, const char* hashName, int32_t& valid, bool pss,
             int32_t saltLength, bool strict) override;
  int Sign(const uint8_t* hash, int32_t hashLength, const char* hashName, ByteString& out, bool pss,
           int32_t saltLength) override;
  int Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep, const uint8_t* label,
              int32_t labelLength, const char* hashName, const char* mgfHashName) override;
  int Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep, const uint8_t* label,
              int32_t labelLength, const char* hashName, const char* mgfHashName) override;
  int Clear() override { return key_.ReleaseKey(); }
  // d, dp, dq and qi from e, n, p and q through an import and a full export; the key used for
  // it is freed afterwards whatever the outcome.
  int CompleteParts(RSAKeyParts& parts) override;
  // The certificate's key (see AcquireCertificateKey), its parts exported in private form or,
  // when that is refused, in public form.
  virtual int OpenCertificateKey(const void* certificateContext, const char* pin, uint32_t flags);

  plat::NcryptHandle KeyHandle() const { return key_.keyHandle; }

 private:
  int Import();
  int Export(int32_t bits, RSAKeyParts& out, bool withPrivate);

  CNGRSAHandle key_;
  RSAKeyParts parts_;
};

}  // namespace tavrel

// The DSA key held by CNG: a BCrypt key pair of the primitive provider beside the object's own
// copy of the parts. Signatures are raw r || s.
#pragma once

#include "crypto/cng/cng_key_operations.h"
#include "pubkey/keys/key_interfaces.h"

namespace tavrel {

class PlatformDSAKey : public DSAKey {
 public:
  DSAKeyParts& GetParts() override { return parts_; }
  // Pads a copy of source to its sizes, keeps it and imports it (a version 1 blob up to 1024
  // bits, version 2 above).
  int SetParts(const DSAKeyParts& source) override;
  int Generate(int32_t keyBits, DSAKeyParts& out) override;
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, int32_t& valid) override;
  int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) override;
  int Clear() override { return key_.ReleaseKey(); }

 private:
  int Export(int32_t bits, DSAKeyParts& out, bool withPrivate);

  CNGDSAHandle key_;
  DSAKeyParts parts_;
};

}  // namespace tavrel

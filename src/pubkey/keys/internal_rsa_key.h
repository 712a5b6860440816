// InternalRSAKey: the RSAKey of the library's own RSA engine.
#pragma once

#include "pubkey/keys/key_interfaces.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {

class InternalRSAKey : public RSAKey {
 public:
  RSAKeyParts& GetParts() override { return parts_; }
  int SetParts(const RSAKeyParts& source) override;
  // The size rule of the engine (1206), then a new key with e = 65537.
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
  int Clear() override { return engine_.ClearKey(); }
  // dp, dq and qi from d, p and q where missing; d itself is not derived.
  int CompleteParts(RSAKeyParts& parts) override { return parts.ComputeCRT(); }

  RSAEngine& Engine() { return engine_; }

 private:
  RSAEngine engine_;
  RSAKeyParts parts_;
};

}  // namespace tavrel

// InternalDSAKey: the DSAKey of the library's own DSA engine.
#pragma once

#include "pubkey/dsa/dsa_engine.h"
#include "pubkey/keys/key_interfaces.h"

namespace tavrel {

class InternalDSAKey : public DSAKey {
 public:
  DSAKeyParts& GetParts() override { return parts_; }
  int SetParts(const DSAKeyParts& source) override;
  // The size rule of the engine (1206), then new parameters and a key.
  int Generate(int32_t keyBits, DSAKeyParts& out) override;
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, int32_t& valid) override;
  int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) override {
    return engine_.Sign(hash, hashLength, out);
  }
  int Clear() override { return engine_.ClearKey(); }

  DSAEngine& Engine() { return engine_; }

 private:
  DSAEngine engine_;
  DSAKeyParts parts_;
};

}  // namespace tavrel

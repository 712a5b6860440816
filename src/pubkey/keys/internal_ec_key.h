// InternalECKey: the ECKey of the library's own EC engine (ECDSA, EdDSA, agreements).
#pragma once

#include "pubkey/ec/ec_engine.h"
#include "pubkey/keys/key_interfaces.h"

namespace tavrel {

class InternalECKey : public ECKey {
 public:
  ECKeyParts& GetParts() override { return parts_; }
  // The parts with their private values, then the engine's key check and load.
  int SetParts(const ECKeyParts& source) override;
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, int32_t& valid) override {
    return engine_.Verify(hash, hashLength, signature, signatureLength, valid);
  }
  int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) override {
    return engine_.Sign(hash, hashLength, out);
  }
  int EdDSAVerify(const uint8_t* message, int32_t messageLength, const uint8_t* signature,
                  int32_t signatureLength, int32_t& valid, int prehash, const uint8_t* context,
                  int32_t contextLength) override {
    return engine_.EdDSAVerify(message, messageLength, signature, signatureLength, &valid, prehash,
                               context, contextLength);
  }
  int EdDSASign(const uint8_t* message, int32_t messageLength, ByteString& out, int prehash,
                const uint8_t* context, int32_t contextLength) override {
    return engine_.EdDSASign(message, messageLength, out, prehash, context, contextLength);
  }
  int DeriveKey(const ECKeyParts& peer, int32_t method, ByteString& out, const uint8_t* first,
                int32_t firstLength, const uint8_t* second, int32_t secondLength,
                const uint8_t* hmacKey, int32_t hmacKeyLength) override;
  int DeriveKeyConcat(const ECKeyParts& peer, const char* hashName, const uint8_t* algorithmId,
                      int32_t algorithmIdLength, const uint8_t* partyUInfo,
                      int32_t partyUInfoLength, const uint8_t* partyVInfo, int32_t partyVInfoLength,
                      const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                      const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                      ByteString& out) override;
  int CompletePublicPart(ECKeyParts& parts) override { return parts.CompletePublicPart(); }

  ECEngine& Engine() { return engine_; }

 private:
  ECKeyParts parts_;
  ECEngine engine_;
};

}  // namespace tavrel

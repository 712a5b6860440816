// No system chain engine natively.
#include "platform/certificate_chain.h"

namespace plat {

void LoadCrypt32(bool) {}
void UnloadCrypt32() {}
bool IsCrypt32Loaded() {
  return false;
}

uint32_t GetCertificateChain(const uint8_t*, int32_t, ChainElementSink, void*,
                             uint32_t& errorStatus, uint32_t& infoStatus) {
  errorStatus = infoStatus = 0;
  return kNoChainEngine;
}

uint32_t GetContextChain(const void*, ChainElementSink, void*, uint32_t& errorStatus,
                         uint32_t& infoStatus) {
  errorStatus = infoStatus = 0;
  return kNoChainEngine;
}

void CheckChainPolicy(const ChainPolicyRequest&, ChainPolicyAnswer& answer) {
  answer = ChainPolicyAnswer();
  answer.chainError = kNoChainEngine;
}

uint32_t CertificateNameTexts(const uint8_t*, int32_t, char* subject, char* issuer,
                              uint32_t capacity) {
  if (capacity) subject[0] = issuer[0] = 0;
  return kNoChainEngine;
}

}  // namespace plat

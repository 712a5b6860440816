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

uint32_t VerifyCertificateChainPolicy(const uint8_t*, int32_t, const char16_t*, bool,
                                      uint32_t& policyStatus) {
  policyStatus = 0;
  return kNoChainEngine;
}

}  // namespace plat

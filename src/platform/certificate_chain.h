// The system's certificate chain engine (crypt32's CertGetCertificateChain and the SSL chain
// policy) for a DER certificate. Natively there is none: both calls answer kNoChainEngine.
// crypt32 is loaded by the library's start-up and freed by its tear-down; a call made while
// nothing is started starts the library first (as the first object creation does). Without
// crypt32 (or one of its functions) both calls answer kNoChainEngine.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kNoChainEngine = 0x7F;  // ERROR_PROC_NOT_FOUND

// The start-up's part: loads "crypt32.dll" and fills the table by name, unless it is loaded
// already (pretendMissing: behave as on a system without it). The tear-down's part frees it
// and empties the table.
void LoadCrypt32(bool pretendMissing);
void UnloadCrypt32();
bool IsCrypt32Loaded();

// Receives each chain element's DER, end certificate first; a non-zero answer stops the walk.
using ChainElementSink = int (*)(void* context, const uint8_t* der, int32_t length);

// 0 with the elements of every simple chain passed to the sink (an element equal to the one
// before it ends a cyclic simple chain) and the trust status of the last simple chain; else the
// system error of the failing call.
uint32_t GetCertificateChain(const uint8_t* der, int32_t length, ChainElementSink sink,
                             void* context, uint32_t& errorStatus, uint32_t& infoStatus);

// The same for a system certificate context, whose own store (the certificates of an imported
// PFX) is searched for the issuers as well.
uint32_t GetContextChain(const void* certificate, ChainElementSink sink, void* context,
                         uint32_t& errorStatus, uint32_t& infoStatus);

// One SSL chain-policy check: the chain is built from the certificate with the further
// certificates given (the ones the peer sent) as an additional store, at the current time and
// without a usage requirement; its elements go to the sink when one is given.
struct ChainPolicyRequest {
  const uint8_t* der = nullptr;
  int32_t length = 0;
  const uint8_t* const* extra = nullptr;
  const int32_t* extraLengths = nullptr;
  int32_t extraCount = 0;
  const char16_t* serverName = nullptr;  // none: no name check
  bool serverAuth = true;                // else the client-authentication policy
  uint32_t policyFlags = 0;
  ChainElementSink sink = nullptr;
  void* sinkContext = nullptr;
};

struct ChainPolicyAnswer {
  uint32_t chainError = 0;    // the chain could not be built: the system error
  uint32_t policyError = 0;   // the policy call failed: the system error
  uint32_t policyStatus = 0;  // else the policy status (0 when the chain passes)
};

void CheckChainPolicy(const ChainPolicyRequest& request, ChainPolicyAnswer& answer);

// The subject and issuer of a DER certificate as X.500 texts (no "+" joining), each cut to
// capacity - 1 characters; 0 or the system error (kNoChainEngine without crypt32).
uint32_t CertificateNameTexts(const uint8_t* der, int32_t length, char* subject, char* issuer,
                              uint32_t capacity);

}  // namespace plat

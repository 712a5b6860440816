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

// 0 with the SSL policy status of the certificate's chain (0 when it passes) for the server
// name given (none: no name check); serverAuth selects the server-authentication policy.
uint32_t VerifyCertificateChainPolicy(const uint8_t* der, int32_t length,
                                      const char16_t* serverName, bool serverAuth,
                                      uint32_t& policyStatus);

}  // namespace plat

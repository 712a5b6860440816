// The SSPI calls the authentication context uses, typed over the dispatch table that the
// start-up copies from InitSecurityInterfaceA (system_tables.h). The records have the layout of
// the system's (32-bit words and pointers); the declarations are ours. A test may install a
// table of its own to record what the library hands to the system.
#pragma once

#include <cstdint>

#include "platform/system_tables.h"

namespace plat {

struct SecHandle {
  uintptr_t lower = 0;
  uintptr_t upper = 0;
  bool IsHeld() const { return lower || upper; }
};

struct SecBuffer {
  uint32_t size = 0;
  uint32_t type = 0;
  void* data = nullptr;
};

struct SecBufferDesc {
  uint32_t version = 0;
  uint32_t count = 0;
  SecBuffer* buffers = nullptr;
};

// SEC_WINNT_AUTH_IDENTITY_A / _W: lengths count characters; flags 1 narrow, 2 UTF-16.
struct SecAuthIdentity {
  void* user = nullptr;
  uint32_t userLength = 0;
  void* domain = nullptr;
  uint32_t domainLength = 0;
  void* password = nullptr;
  uint32_t passwordLength = 0;
  uint32_t flags = 0;
};

// SecPkgContext_Bindings: the channel bindings of a TLS context (attribute 26).
struct SecContextBindings {
  uint32_t length = 0;
  void* bindings = nullptr;
};

constexpr uint32_t kSecBufferData = 1;
constexpr uint32_t kSecBufferToken = 2;
constexpr uint32_t kSecBufferPadding = 9;
constexpr uint32_t kSecBufferStream = 10;
constexpr uint32_t kSecBufferChannelBindings = 14;
constexpr uint32_t kSecCredentialsOutbound = 2;
constexpr uint32_t kSecCredentialsInbound = 1;
constexpr uint32_t kSecNativeDataRepresentation = 16;
constexpr uint32_t kSecAttributeEndpointBindings = 26;
constexpr uint32_t kSecQOPWrapNoEncrypt = 0x80000001;
constexpr int32_t kSecContinueNeeded = 0x00090312;

struct SSPICalls {
  int32_t(TAVREL_SYSAPI* AcquireCredentialsHandleA)(const char* principal, const char* package,
                                                    uint32_t credentialUse, void* logonId,
                                                    void* authData, void* getKey, void* getKeyArg,
                                                    SecHandle* credentials,
                                                    int64_t* expiry) = nullptr;
  int32_t(TAVREL_SYSAPI* FreeCredentialsHandle)(SecHandle* credentials) = nullptr;
  int32_t(TAVREL_SYSAPI* InitializeSecurityContextA)(SecHandle* credentials, SecHandle* context,
                                                     const char* target, uint32_t requested,
                                                     uint32_t reserved1, uint32_t representation,
                                                     SecBufferDesc* input, uint32_t reserved2,
                                                     SecHandle* newContext, SecBufferDesc* output,
                                                     uint32_t* attributes,
                                                     int64_t* expiry) = nullptr;
  int32_t(TAVREL_SYSAPI* AcceptSecurityContext)(SecHandle* credentials, SecHandle* context,
                                                SecBufferDesc* input, uint32_t requested,
                                                uint32_t representation, SecHandle* newContext,
                                                SecBufferDesc* output, uint32_t* attributes,
                                                int64_t* expiry) = nullptr;
  int32_t(TAVREL_SYSAPI* DeleteSecurityContext)(SecHandle* context) = nullptr;
  int32_t(TAVREL_SYSAPI* ApplyControlToken)(SecHandle* context, SecBufferDesc* input) = nullptr;
  int32_t(TAVREL_SYSAPI* QueryContextAttributesA)(SecHandle* context, uint32_t attribute,
                                                  void* buffer) = nullptr;
  int32_t(TAVREL_SYSAPI* FreeContextBuffer)(void* buffer) = nullptr;
  int32_t(TAVREL_SYSAPI* EncryptMessage)(SecHandle* context, uint32_t qop, SecBufferDesc* message,
                                         uint32_t sequence) = nullptr;
  int32_t(TAVREL_SYSAPI* DecryptMessage)(SecHandle* context, SecBufferDesc* message,
                                         uint32_t sequence, uint32_t* qop) = nullptr;
};

// The calls of the loaded table (read into storage, the caller's), or the table a test
// installed; null while secur32 or its table is missing.
const SSPICalls* SSPI(SSPICalls& storage);
// Test seam: null restores the system's table.
void SetSSPICallsForTest(const SSPICalls* calls);

}  // namespace plat

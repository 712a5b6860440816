// A recording SSPI table for the tests of the SSPI context: each entry keeps what the library
// handed to it and answers with the status and bytes the test set.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sspi_calls.h"

namespace tavrel::test {

struct SSPIRecord {
  // Set by the test.
  int32_t acquireStatus = 0;
  int32_t initStatus = 0;
  std::string initToken;
  uint32_t initTokenSize = 0;  // reported size when not the token's own (0: the token's)
  int32_t queryStatus = 0;
  int32_t encryptStatus = 0;
  int32_t decryptStatus = 0;
  std::string decrypted;
  uint32_t decryptQop = 0;
  // Seen by the calls.
  std::vector<std::string> calls;  // entry names in call order
  std::string package;
  uint32_t credentialUse = 0;
  bool identityGiven = false;
  plat::SecAuthIdentity identity;
  std::string identityUser, identityDomain, identityPassword;  // bytes of the counts given
  std::string target;
  uint32_t requested = 99, representation = 0;
  bool contextGiven = false;
  std::vector<std::pair<uint32_t, std::string>> inputBuffers;  // type and bytes
  std::vector<uint32_t> outputTypes;
  std::vector<uint32_t> outputSizes;
  uint32_t qop = 0, sequence = 99;
  std::vector<std::pair<uint32_t, std::string>> wrapBuffers;
  std::vector<uint32_t> unwrapTypes;
  int freedBindings = 0;
};

// Installs the table for the lifetime of the object; the record is shared with the entries.
class RecordingSSPI {
 public:
  RecordingSSPI();
  ~RecordingSSPI();
  SSPIRecord record;
  plat::SSPICalls calls;
};

namespace recording {

inline SSPIRecord* g_record = nullptr;
inline uint8_t g_bindings[8] = {1, 2, 3, 4, 5, 6, 7, 8};

inline std::string Counted(const void* text, uint32_t count, uint32_t flags) {
  if (!text) return std::string();
  return std::string(static_cast<const char*>(text), count * (flags == 2 ? 2 : 1));
}

inline int32_t TAVREL_SYSAPI Acquire(const char*, const char* package, uint32_t use, void*,
                                     void* auth, void*, void*, plat::SecHandle* credentials,
                                     int64_t*) {
  SSPIRecord& r = *g_record;
  r.calls.push_back("AcquireCredentialsHandleA");
  r.package = package ? package : "";
  r.credentialUse = use;
  r.identityGiven = auth != nullptr;
  if (auth) {
    r.identity = *static_cast<plat::SecAuthIdentity*>(auth);
    r.identityUser = Counted(r.identity.user, r.identity.userLength, r.identity.flags);
    r.identityDomain = Counted(r.identity.domain, r.identity.domainLength, r.identity.flags);
    r.identityPassword = Counted(r.identity.password, r.identity.passwordLength, r.identity.flags);
  }
  if (r.acquireStatus == 0) *credentials = plat::SecHandle{0x11, 0x22};
  return r.acquireStatus;
}

inline int32_t TAVREL_SYSAPI FreeCredentials(plat::SecHandle*) {
  g_record->calls.push_back("FreeCredentialsHandle");
  return 0;
}

inline int32_t TAVREL_SYSAPI Init(plat::SecHandle*, plat::SecHandle* context, const char* target,
                                  uint32_t requested, uint32_t, uint32_t representation,
                                  plat::SecBufferDesc* input, uint32_t, plat::SecHandle* newContext,
                                  plat::SecBufferDesc* output, uint32_t*, int64_t*) {
  SSPIRecord& r = *g_record;
  r.calls.push_back("InitializeSecurityContextA");
  r.target = target ? target : "";
  r.requested = requested;
  r.representation = representation;
  r.contextGiven = context != nullptr;
  r.inputBuffers.clear();
  for (uint32_t i = 0; input && i < input->count; ++i) {
    const plat::SecBuffer& b = input->buffers[i];
    r.inputBuffers.emplace_back(b.type, std::string(static_cast<const char*>(b.data), b.size));
  }
  r.outputTypes.clear();
  r.outputSizes.clear();
  for (uint32_t i = 0; output && i < output->count; ++i) {
    r.outputTypes.push_back(output->buffers[i].type);
    r.outputSizes.push_back(output->buffers[i].size);
  }
  if (r.initStatus >= 0) {
    *newContext = plat::SecHandle{0x33, 0x44};
    plat::SecBuffer& out = output->buffers[0];
    std::memcpy(out.data, r.initToken.data(),
                r.initToken.size() < out.size ? r.initToken.size() : out.size);
    out.size = r.initTokenSize ? r.initTokenSize : static_cast<uint32_t>(r.initToken.size());
  }
  return r.initStatus;
}

inline int32_t TAVREL_SYSAPI DeleteContext(plat::SecHandle*) {
  g_record->calls.push_back("DeleteSecurityContext");
  return 0;
}

inline int32_t TAVREL_SYSAPI Query(plat::SecHandle*, uint32_t attribute, void* buffer) {
  SSPIRecord& r = *g_record;
  r.calls.push_back("QueryContextAttributesA " + std::to_string(attribute));
  if (r.queryStatus >= 0) {
    auto* bindings = static_cast<plat::SecContextBindings*>(buffer);
    bindings->length = sizeof(g_bindings);
    bindings->bindings = g_bindings;
  }
  return r.queryStatus;
}

inline int32_t TAVREL_SYSAPI FreeBuffer(void* buffer) {
  if (buffer == g_bindings) ++g_record->freedBindings;
  return 0;
}

inline int32_t TAVREL_SYSAPI Encrypt(plat::SecHandle*, uint32_t qop, plat::SecBufferDesc* message,
                                     uint32_t sequence) {
  SSPIRecord& r = *g_record;
  r.calls.push_back("EncryptMessage");
  r.qop = qop;
  r.sequence = sequence;
  r.wrapBuffers.clear();
  for (uint32_t i = 0; i < message->count; ++i) {
    plat::SecBuffer& b = message->buffers[i];
    r.wrapBuffers.emplace_back(b.type, std::string(static_cast<const char*>(b.data), b.size));
  }
  if (r.encryptStatus == 0) {
    // A token of 3 bytes, the data as it is (no encryption asked), 1 byte of padding.
    std::memcpy(message->buffers[0].data, "TOK", 3);
    message->buffers[0].size = 3;
    if (message->buffers[2].size) {
      static_cast<uint8_t*>(message->buffers[2].data)[0] = 'P';
      message->buffers[2].size = 1;
    }
  }
  return r.encryptStatus;
}

inline int32_t TAVREL_SYSAPI Decrypt(plat::SecHandle*, plat::SecBufferDesc* message,
                                     uint32_t sequence, uint32_t* qop) {
  SSPIRecord& r = *g_record;
  r.calls.push_back("DecryptMessage");
  r.sequence = sequence;
  r.unwrapTypes.clear();
  for (uint32_t i = 0; i < message->count; ++i) r.unwrapTypes.push_back(message->buffers[i].type);
  if (r.decryptStatus == 0) {
    // The data lies inside the stream, as the package decrypts in place.
    plat::SecBuffer& stream = message->buffers[0];
    std::memcpy(stream.data, r.decrypted.data(), r.decrypted.size());
    message->buffers[1].data = stream.data;
    message->buffers[1].size = static_cast<uint32_t>(r.decrypted.size());
    *qop = r.decryptQop;
  }
  return r.decryptStatus;
}

}  // namespace recording

inline RecordingSSPI::RecordingSSPI() {
  using namespace recording;
  g_record = &record;
  calls.AcquireCredentialsHandleA = &Acquire;
  calls.FreeCredentialsHandle = &FreeCredentials;
  calls.InitializeSecurityContextA = &Init;
  calls.DeleteSecurityContext = &DeleteContext;
  calls.QueryContextAttributesA = &Query;
  calls.FreeContextBuffer = &FreeBuffer;
  calls.EncryptMessage = &Encrypt;
  calls.DecryptMessage = &Decrypt;
  plat::SetSSPICallsForTest(&calls);
}

inline RecordingSSPI::~RecordingSSPI() {
  plat::SetSSPICallsForTest(nullptr);
  recording::g_record = nullptr;
}

}  // namespace tavrel::test

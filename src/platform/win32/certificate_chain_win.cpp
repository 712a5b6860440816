// The chain engine of crypt32, reached through a table of the functions it needs. The records
// below are declared here with the layouts the system passes.
#include <cstring>

#include "platform/certificate_chain.h"
#include "platform/startup.h"
#include "platform/win32/crypt32_records.h"
#include "platform/win32/crypt32_table_win.h"
#include "platform/win32/win.h"

namespace plat {
namespace {

constexpr uint32_t kX509Encoding = 0x00010001;  // X509_ASN_ENCODING | PKCS_7_ASN_ENCODING
constexpr uint32_t kTrustIsCyclic = 0x80;
constexpr uint32_t kTrustIsPartialChain = 0x10000;
constexpr uint32_t kPolicyNoChain = 0x800B010A;                   // CERT_E_CHAINING
const char* const kSSLPolicy = reinterpret_cast<const char*>(4);  // CERT_CHAIN_POLICY_SSL

struct TrustStatus {
  uint32_t errorStatus;
  uint32_t infoStatus;
};

struct ChainElement {
  uint32_t size;
  const CertContext* certificate;
  TrustStatus trust;
};

struct SimpleChain {
  uint32_t size;
  TrustStatus trust;
  uint32_t elementCount;
  ChainElement** elements;
};

struct ChainContext {
  uint32_t size;
  TrustStatus trust;
  uint32_t chainCount;
  SimpleChain** chains;
};

// CERT_CHAIN_PARA with an empty usage match: 16 bytes on this platform.
struct ChainParameters {
  uint32_t size;
  uint32_t usageType;
  uint32_t usageCount;
  char** usages;
};

struct SSLPolicyParameters {
  uint32_t size;
  uint32_t authType;  // 1 client, 2 server
  uint32_t checks;
  const wchar_t* serverName;
};

struct PolicyParameters {
  uint32_t size;
  uint32_t flags;
  void* extra;
};

struct PolicyStatus {
  uint32_t size;
  uint32_t error;
  int32_t chainIndex;
  int32_t elementIndex;
  void* extra;
};

struct Crypt32Functions {
  const CertContext*(WINAPI* CertCreateCertificateContext)(uint32_t, const uint8_t*,
                                                           uint32_t) = nullptr;
  BOOL(WINAPI* CertFreeCertificateContext)(const CertContext*) = nullptr;
  BOOL(WINAPI* CertGetCertificateChain)
  (void*, const CertContext*, FILETIME*, void*, ChainParameters*, uint32_t, void*,
   const ChainContext**) = nullptr;
  void(WINAPI* CertFreeCertificateChain)(const ChainContext*) = nullptr;
  BOOL(WINAPI* CertVerifyCertificateChainPolicy)
  (const char*, const ChainContext*, PolicyParameters*, PolicyStatus*) = nullptr;
  // The peer's further certificates go into a memory store of the chain call's own.
  void*(WINAPI* CertOpenStore)(const char*, uint32_t, void*, uint32_t, const void*) = nullptr;
  BOOL(WINAPI* CertAddEncodedCertificateToStore)
  (void*, uint32_t, const uint8_t*, uint32_t, uint32_t, const CertContext**) = nullptr;
  BOOL(WINAPI* CertCloseStore)(void*, uint32_t) = nullptr;
  uint32_t(WINAPI* CertNameToStrA)(uint32_t, const DataBlob*, uint32_t, char*, uint32_t) = nullptr;
};

// The start of CERT_INFO up to the subject name, in this platform's layout.
struct CertInfoNames {
  uint32_t version;
  DataBlob serial;
  const char* algorithmOid;
  DataBlob algorithmParameters;
  DataBlob issuer;
  FILETIME notBefore;
  FILETIME notAfter;
  DataBlob subject;
};

const char* const kMemoryStore = reinterpret_cast<const char*>(2);  // CERT_STORE_PROV_MEMORY
constexpr uint32_t kAddAlways = 4;                                  // CERT_STORE_ADD_ALWAYS
constexpr uint32_t kX500NameNoPlus = 0x20000003;  // CERT_X500_NAME_STR | NO_PLUS_FLAG

HMODULE g_crypt32 = nullptr;
Crypt32Functions g_functions;

template <typename Fn>
void Lookup(HMODULE module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The table of the running library (started first when nothing is).
const Crypt32Functions& Functions() {
  EnsureStarted();
  return g_functions;
}

// The chain of a context made from the DER, or the system error.
uint32_t BuildChain(const Crypt32Functions& f, const uint8_t* der, int32_t length,
                    const CertContext*& context, const ChainContext*& chain) {
  context = nullptr;
  chain = nullptr;
  if (!f.CertCreateCertificateContext || !f.CertFreeCertificateContext ||
      !f.CertGetCertificateChain || !f.CertFreeCertificateChain) {
    return kNoChainEngine;
  }
  context = f.CertCreateCertificateContext(kX509Encoding, der, static_cast<uint32_t>(length));
  if (!context) return ::GetLastError();
  ChainParameters parameters{};
  parameters.size = sizeof parameters;
  if (!f.CertGetCertificateChain(nullptr, context, nullptr, context->store, &parameters, 0, nullptr,
                                 &chain)) {
    const uint32_t error = ::GetLastError();
    f.CertFreeCertificateContext(context);
    context = nullptr;
    return error ? error : kNoChainEngine;
  }
  return 0;
}

// Each element of every simple chain to the sink; an element equal to the one before it ends a
// cyclic simple chain.
void WalkChain(const ChainContext* chain, ChainElementSink sink, void* sinkContext) {
  for (uint32_t i = 0; i < chain->chainCount; ++i) {
    const SimpleChain* simple = chain->chains[i];
    const CertContext* previous = nullptr;
    for (uint32_t j = 0; j < simple->elementCount; ++j) {
      const CertContext* element = simple->elements[j]->certificate;
      if ((simple->trust.errorStatus & kTrustIsCyclic) && previous &&
          previous->encodedLength == element->encodedLength &&
          std::memcmp(previous->encoded, element->encoded, element->encodedLength) == 0) {
        break;
      }
      if (sink(sinkContext, element->encoded, static_cast<int32_t>(element->encodedLength)) != 0)
        break;
      previous = element;
    }
  }
}

void Release(const Crypt32Functions& f, const CertContext* context, const ChainContext* chain) {
  if (chain) f.CertFreeCertificateChain(chain);
  if (context) f.CertFreeCertificateContext(context);
}

}  // namespace

void LoadCrypt32(bool pretendMissing) {
  if (g_crypt32 || pretendMissing) return;
  g_crypt32 = ::LoadLibraryA("crypt32.dll");
  if (!g_crypt32) return;
  crypt32::Fill(g_crypt32);
  Lookup(g_crypt32, "CertCreateCertificateContext", g_functions.CertCreateCertificateContext);
  Lookup(g_crypt32, "CertFreeCertificateContext", g_functions.CertFreeCertificateContext);
  Lookup(g_crypt32, "CertGetCertificateChain", g_functions.CertGetCertificateChain);
  Lookup(g_crypt32, "CertFreeCertificateChain", g_functions.CertFreeCertificateChain);
  Lookup(g_crypt32, "CertVerifyCertificateChainPolicy",
         g_functions.CertVerifyCertificateChainPolicy);
  Lookup(g_crypt32, "CertOpenStore", g_functions.CertOpenStore);
  Lookup(g_crypt32, "CertAddEncodedCertificateToStore",
         g_functions.CertAddEncodedCertificateToStore);
  Lookup(g_crypt32, "CertCloseStore", g_functions.CertCloseStore);
  Lookup(g_crypt32, "CertNameToStrA", g_functions.CertNameToStrA);
}

void UnloadCrypt32() {
  g_functions = Crypt32Functions();
  crypt32::Clear();
  if (g_crypt32) {
    ::FreeLibrary(g_crypt32);
    g_crypt32 = nullptr;
  }
}

bool IsCrypt32Loaded() {
  return g_crypt32 != nullptr;
}

uint32_t GetCertificateChain(const uint8_t* der, int32_t length, ChainElementSink sink,
                             void* sinkContext, uint32_t& errorStatus, uint32_t& infoStatus) {
  errorStatus = infoStatus = 0;
  const Crypt32Functions& f = Functions();
  const CertContext* context = nullptr;
  const ChainContext* chain = nullptr;
  if (uint32_t error = BuildChain(f, der, length, context, chain)) return error;
  WalkChain(chain, sink, sinkContext);
  if (chain->chainCount) {
    errorStatus = chain->chains[chain->chainCount - 1]->trust.errorStatus;
    infoStatus = chain->chains[chain->chainCount - 1]->trust.infoStatus;
  }
  Release(f, context, chain);
  return 0;
}

uint32_t GetContextChain(const void* certificate, ChainElementSink sink, void* sinkContext,
                         uint32_t& errorStatus, uint32_t& infoStatus) {
  errorStatus = infoStatus = 0;
  const Crypt32Functions& f = Functions();
  const CertContext* context = static_cast<const CertContext*>(certificate);
  if (!context) return kNoChainEngine;
  if (!f.CertGetCertificateChain || !f.CertFreeCertificateChain) return kNoChainEngine;
  ChainParameters parameters{};
  parameters.size = sizeof parameters;
  const ChainContext* chain = nullptr;
  // The context's own store (an imported PFX's certificates) is searched for the issuers too.
  if (!f.CertGetCertificateChain(nullptr, context, nullptr, context->store, &parameters, 0, nullptr,
                                 &chain)) {
    const uint32_t error = ::GetLastError();
    return error ? error : kNoChainEngine;
  }
  WalkChain(chain, sink, sinkContext);
  if (chain->chainCount) {
    errorStatus = chain->chains[chain->chainCount - 1]->trust.errorStatus;
    infoStatus = chain->chains[chain->chainCount - 1]->trust.infoStatus;
  }
  f.CertFreeCertificateChain(chain);
  return 0;
}

void CheckChainPolicy(const ChainPolicyRequest& request, ChainPolicyAnswer& answer) {
  answer = ChainPolicyAnswer();
  const Crypt32Functions& f = Functions();
  if (!f.CertVerifyCertificateChainPolicy || !f.CertOpenStore ||
      !f.CertAddEncodedCertificateToStore || !f.CertCloseStore || !f.CertGetCertificateChain ||
      !f.CertFreeCertificateChain || !f.CertFreeCertificateContext) {
    answer.chainError = kNoChainEngine;
    return;
  }
  void* store = f.CertOpenStore(kMemoryStore, 0, nullptr, 0, nullptr);
  if (!store) {
    answer.chainError = ::GetLastError();
    return;
  }
  const CertContext* context = nullptr;
  const ChainContext* chain = nullptr;
  if (!f.CertAddEncodedCertificateToStore(store, kX509Encoding, request.der,
                                          static_cast<uint32_t>(request.length), kAddAlways,
                                          &context)) {
    answer.chainError = ::GetLastError();
    f.CertCloseStore(store, 0);
    return;
  }
  for (int32_t i = 0; i < request.extraCount; ++i) {
    // One the system cannot read is left out: the chain is built without it.
    f.CertAddEncodedCertificateToStore(store, kX509Encoding, request.extra[i],
                                       static_cast<uint32_t>(request.extraLengths[i]), kAddAlways,
                                       nullptr);
  }
  ChainParameters parameters{};
  parameters.size = sizeof parameters;
  if (!f.CertGetCertificateChain(nullptr, context, nullptr, store, &parameters, 0, nullptr,
                                 &chain)) {
    const uint32_t error = ::GetLastError();
    answer.chainError = error ? error : kNoChainEngine;
    f.CertFreeCertificateContext(context);
    f.CertCloseStore(store, 0);
    return;
  }
  SSLPolicyParameters ssl{};
  ssl.size = sizeof ssl;
  ssl.authType = request.serverAuth ? 2 : 1;
  ssl.serverName = reinterpret_cast<const wchar_t*>(request.serverName);
  PolicyParameters policy{};
  policy.size = sizeof policy;
  policy.flags = request.policyFlags;
  policy.extra = &ssl;
  PolicyStatus status{};
  status.size = sizeof status;
  if (f.CertVerifyCertificateChainPolicy(kSSLPolicy, chain, &policy, &status)) {
    answer.policyStatus = status.error;
    // A chain that stops below any root is never a pass (some engines' SSL policy lets it be).
    if (answer.policyStatus == 0 && (chain->trust.errorStatus & kTrustIsPartialChain))
      answer.policyStatus = kPolicyNoChain;
  } else {
    answer.policyError = ::GetLastError();
  }
  if (request.sink) WalkChain(chain, request.sink, request.sinkContext);
  f.CertFreeCertificateChain(chain);
  f.CertFreeCertificateContext(context);
  f.CertCloseStore(store, 0);
}

uint32_t CertificateNameTexts(const uint8_t* der, int32_t length, char* subject, char* issuer,
                              uint32_t capacity) {
  if (capacity) subject[0] = issuer[0] = 0;
  const Crypt32Functions& f = Functions();
  if (!f.CertCreateCertificateContext || !f.CertFreeCertificateContext || !f.CertNameToStrA)
    return kNoChainEngine;
  const CertContext* context =
      f.CertCreateCertificateContext(kX509Encoding, der, static_cast<uint32_t>(length));
  if (!context) return ::GetLastError();
  const auto* info = static_cast<const CertInfoNames*>(context->info);
  f.CertNameToStrA(kX509Encoding, &info->subject, kX500NameNoPlus, subject, capacity);
  f.CertNameToStrA(kX509Encoding, &info->issuer, kX500NameNoPlus, issuer, capacity);
  f.CertFreeCertificateContext(context);
  return 0;
}

}  // namespace plat

// The system certificate stores through crypt32 (loaded by the library's start-up). Each call
// takes its function from the loaded module and answers the Windows failure value when the
// module or the function is missing.
#include <cstring>
#include <vector>

#include "platform/certificate_store.h"
#include "platform/startup.h"
#include "platform/win32/crypt32_records.h"
#include "platform/win32/crypt32_table_win.h"
#include "platform/win32/win.h"

namespace plat {
namespace {

constexpr uint32_t kEncoding = 0x00010001;  // X509_ASN_ENCODING | PKCS_7_ASN_ENCODING
constexpr uint32_t kCurrentUser = 0x10000;
constexpr uint32_t kLocalMachine = 0x20000;
constexpr uint32_t kOpenExisting = 0x4000;
const char* const kSystemStoreProvider = reinterpret_cast<const char*>(9);  // by ANSI name
const char* const kMemoryStoreProvider = reinterpret_cast<const char*>(2);
constexpr uint32_t kFindAny = 0;
constexpr uint32_t kFindSubjectName = 0x20007;
constexpr uint32_t kFindSubjectText = 0x70007;
constexpr uint32_t kX500NameText = 2;
constexpr uint32_t kKeySpecProperty = 6;
constexpr uint32_t kSHA1Property = 3;
constexpr uint32_t kReplaceExisting = 3;
constexpr uint32_t kExportKeys = 7;  // private keys, report keys that cannot go, report none
constexpr uint32_t kNameBufferSize = 2000;
constexpr uint32_t kNoFunction = 0x7F;  // ERROR_PROC_NOT_FOUND

using OpenStoreFn = void*(WINAPI*)(const char*, uint32_t, ULONG_PTR, uint32_t, const void*);
using CloseStoreFn = BOOL(WINAPI*)(void*, uint32_t);
using FindFn = const CertContext*(WINAPI*)(void*, uint32_t, uint32_t, uint32_t, const void*,
                                           const CertContext*);
using StrToNameFn = BOOL(WINAPI*)(uint32_t, const char*, uint32_t, void*, uint8_t*, uint32_t*,
                                  const char**);
using GetPropertyFn = BOOL(WINAPI*)(const CertContext*, uint32_t, void*, uint32_t*);
using DuplicateFn = const CertContext*(WINAPI*)(const CertContext*);
using FreeFn = BOOL(WINAPI*)(const CertContext*);
using AddContextFn = BOOL(WINAPI*)(void*, const CertContext*, uint32_t, const CertContext**);
using ExportFn = BOOL(WINAPI*)(void*, DataBlob*, const wchar_t*, uint32_t);
using ImportFn = void*(WINAPI*)(DataBlob*, const wchar_t*, uint32_t);
using AcquireKeyFn = BOOL(WINAPI*)(const CertContext*, uint32_t, void*, ULONG_PTR*, uint32_t*,
                                   BOOL*);
using AddEncodedFn = BOOL(WINAPI*)(void*, uint32_t, const uint8_t*, uint32_t, uint32_t,
                                   const CertContext**);
using DeleteFn = BOOL(WINAPI*)(const CertContext*);

// CRYPT_KEY_PROV_INFO: where a certificate's key lives.
struct KeyProviderInfo {
  wchar_t* container;
  wchar_t* provider;
  uint32_t providerType;
  uint32_t flags;
  uint32_t parameterCount;
  void* parameters;
  uint32_t keySpec;
};

constexpr uint32_t kKeyProviderProperty = 2;
constexpr uint32_t kDeleteKeySet = 0x10;
constexpr uint32_t kMachineKeySet = 0x20;
constexpr uint32_t kNCryptKeySpec = 0xFFFFFFFF;

// The table entry of the function (null when crypt32 or the function is missing).
template <typename Fn>
Fn Crypt32(crypt32::Function function) {
  return crypt32::Get<Fn>(function);
}

using AcquireContextFn = BOOL(WINAPI*)(ULONG_PTR*, const wchar_t*, const wchar_t*, uint32_t,
                                       uint32_t);
using ReleaseContextFn = BOOL(WINAPI*)(ULONG_PTR, uint32_t);

// The CryptoAPI key-container calls of advapi32 (always loaded in a Windows process).
template <typename Fn>
Fn Advapi32(const char* name) {
  HMODULE module = ::GetModuleHandleA("advapi32.dll");
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const CertContext* AsContext(const void* certificate) {
  return static_cast<const CertContext*>(certificate);
}

const CertContext* Find(void* store, uint32_t type, const void* parameter, uint32_t& error) {
  error = 0;
  auto find = Crypt32<FindFn>(crypt32::kCertFindCertificateInStore);
  if (!find || !store) {
    error = kNoFunction;
    return nullptr;
  }
  const CertContext* found = find(store, kEncoding, 0, type, parameter, nullptr);
  if (!found) error = ::GetLastError();
  return found;
}

}  // namespace

void* OpenSystemStore(const char* name, bool localMachine, uint32_t& error) {
  error = 0;
  auto open = Crypt32<OpenStoreFn>(crypt32::kCertOpenStore);
  if (!open) {
    error = kNoFunction;
    return nullptr;
  }
  void* store =
      open(kSystemStoreProvider, 0, 0,
           (localMachine ? kLocalMachine : kCurrentUser) | kOpenExisting, name ? name : "");
  if (!store) error = ::GetLastError();
  return store;
}

void CloseCertificateStore(void* store) {
  auto close = Crypt32<CloseStoreFn>(crypt32::kCertCloseStore);
  if (store && close) close(store, 0);
}

void* NextStoreCertificate(void* store, void* previous) {
  auto find = Crypt32<FindFn>(crypt32::kCertFindCertificateInStore);
  if (!find || !store) return nullptr;
  return const_cast<CertContext*>(
      find(store, kEncoding, 0, kFindAny, nullptr, AsContext(previous)));
}

void* CertificateStoreOf(const void* certificate) {
  return certificate ? AsContext(certificate)->store : nullptr;
}

void* FindCertificateBySubjectName(void* store, const char* subject, uint32_t& error) {
  auto toName = Crypt32<StrToNameFn>(crypt32::kCertStrToNameA);
  if (!toName) {
    error = kNoFunction;
    return nullptr;
  }
  uint8_t name[kNameBufferSize];
  uint32_t size = sizeof name;
  if (!toName(kEncoding, subject, kX500NameText, nullptr, name, &size, nullptr)) {
    error = ::GetLastError();
    return nullptr;
  }
  DataBlob blob{size, name};
  return const_cast<CertContext*>(Find(store, kFindSubjectName, &blob, error));
}

void* FindCertificateBySubjectText(void* store, const char* text, uint32_t& error) {
  return const_cast<CertContext*>(Find(store, kFindSubjectText, text, error));
}

bool StoreCertificateDER(const void* certificate, const uint8_t*& der, int32_t& length) {
  const CertContext* context = AsContext(certificate);
  der = context ? context->encoded : nullptr;
  length = context ? static_cast<int32_t>(context->encodedLength) : 0;
  return context != nullptr;
}

bool StoreCertificateHasKey(const void* certificate) {
  auto get = Crypt32<GetPropertyFn>(crypt32::kCertGetCertificateContextProperty);
  uint32_t keyKind = 0, size = sizeof keyKind;
  return certificate && get && get(AsContext(certificate), kKeySpecProperty, &keyKind, &size);
}

bool StoreCertificateKeyContainer(const void* certificate, std::string& container) {
  container.clear();
  auto get = Crypt32<GetPropertyFn>(crypt32::kCertGetCertificateContextProperty);
  alignas(8) uint8_t buffer[1000];
  uint32_t size = sizeof buffer;
  if (!certificate || !get || !get(AsContext(certificate), kKeyProviderProperty, buffer, &size))
    return false;
  const KeyProviderInfo* info = reinterpret_cast<const KeyProviderInfo*>(buffer);
  if (!info->container) return false;
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, info->container, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  container.resize(static_cast<size_t>(length));
  ::WideCharToMultiByte(CP_ACP, 0, info->container, -1, container.data(), length, nullptr, nullptr);
  container.resize(static_cast<size_t>(length - 1));
  return true;
}

bool StoreCertificateSHA1(const void* certificate, uint8_t (&hash)[20]) {
  auto get = Crypt32<GetPropertyFn>(crypt32::kCertGetCertificateContextProperty);
  uint32_t size = sizeof hash;
  return certificate && get && get(AsContext(certificate), kSHA1Property, hash, &size) &&
         size == sizeof hash;
}

void* DuplicateStoreCertificate(const void* certificate) {
  auto duplicate = Crypt32<DuplicateFn>(crypt32::kCertDuplicateCertificateContext);
  return certificate && duplicate ? const_cast<CertContext*>(duplicate(AsContext(certificate)))
                                  : nullptr;
}

void FreeStoreCertificate(void* certificate) {
  auto release = Crypt32<FreeFn>(crypt32::kCertFreeCertificateContext);
  if (certificate && release) release(AsContext(certificate));
}

uint32_t ExportStoreCertificatePFX(const void* certificate, std::vector<uint8_t>& pfx,
                                   PFXExportStep& failedStep) {
  pfx.clear();
  failedStep = PFXExportStep::kMemoryStore;
  auto open = Crypt32<OpenStoreFn>(crypt32::kCertOpenStore);
  auto add = Crypt32<AddContextFn>(crypt32::kCertAddCertificateContextToStore);
  auto exportStore = Crypt32<ExportFn>(crypt32::kPFXExportCertStore);
  if (!open || !certificate) return kNoFunction;
  void* memory = open(kMemoryStoreProvider, 0, 0, 0, nullptr);
  if (!memory) return ::GetLastError();
  uint32_t error = 0;
  DataBlob blob{0, nullptr};
  if (!add || !add(memory, AsContext(certificate), kReplaceExisting, nullptr)) {
    error = add ? ::GetLastError() : kNoFunction;
    failedStep = PFXExportStep::kAddToStore;
  } else if (!exportStore || !exportStore(memory, &blob, L"", kExportKeys)) {
    error = exportStore ? ::GetLastError() : kNoFunction;
    failedStep = PFXExportStep::kSizing;
  } else {
    pfx.resize(blob.length);
    blob.data = pfx.data();
    if (!exportStore(memory, &blob, L"", kExportKeys)) {
      error = ::GetLastError();
      pfx.clear();
      failedStep = PFXExportStep::kExport;
    } else {
      pfx.resize(blob.length);
      failedStep = PFXExportStep::kNone;
    }
  }
  if (failedStep != PFXExportStep::kNone && !error) error = 0x80004005;  // E_FAIL: no reason given
  CloseCertificateStore(memory);
  return error;
}

void* ImportPFX(const uint8_t* pfx, int32_t length, const char* password, uint32_t flags,
                uint32_t& error) {
  error = 0;
  auto import = Crypt32<ImportFn>(crypt32::kPFXImportCertStore);
  if (!import) {
    error = kNoFunction;
    return nullptr;
  }
  std::vector<wchar_t> wide;
  if (password) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, password, -1, nullptr, 0);
    wide.resize(n > 0 ? static_cast<size_t>(n) : 1);
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, password, -1, wide.data(), n);
  }
  DataBlob blob{static_cast<uint32_t>(length), const_cast<uint8_t*>(pfx)};
  void* store = import(&blob, password ? wide.data() : nullptr, flags);
  if (!store) error = ::GetLastError();
  if (!wide.empty()) ::SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  return store;
}

uint32_t AcquireCertificateKey(const void* certificate, uintptr_t& key, uint32_t& keySpec,
                               bool& callerReleases) {
  key = 0;
  keySpec = 0;
  callerReleases = false;
  auto acquire = Crypt32<AcquireKeyFn>(crypt32::kCryptAcquireCertificatePrivateKey);
  if (!acquire || !certificate) return kNoFunction;
  ULONG_PTR handle = 0;
  BOOL free = FALSE;
  if (!acquire(AsContext(certificate), 0, nullptr, &handle, &keySpec, &free)) {
    const uint32_t error = ::GetLastError();
    return error ? error : 0x80004005;
  }
  key = handle;
  callerReleases = free != FALSE;
  return 0;
}

void ReleaseCertificateKey(uintptr_t key, uint32_t keySpec) {
  if (!key || keySpec == kNCryptKeySpec) return;  // CNG keys are the CNG table's to free
  if (auto release = Advapi32<ReleaseContextFn>("CryptReleaseContext")) release(key, 0);
}

void* CreateStoreCertificate(const uint8_t* der, int32_t length, uint32_t& error,
                             bool& storeFailed) {
  error = 0;
  storeFailed = true;
  auto open = Crypt32<OpenStoreFn>(crypt32::kCertOpenStore);
  auto add = Crypt32<AddEncodedFn>(crypt32::kCertAddEncodedCertificateToStore);
  void* memory = open ? open(kMemoryStoreProvider, 0, 0, 0, nullptr) : nullptr;
  if (!memory) {
    error = open ? ::GetLastError() : kNoFunction;
    return nullptr;
  }
  storeFailed = false;
  const CertContext* context = nullptr;
  if (!add)
    error = kNoFunction;
  else if (!add(memory, 1, der, static_cast<uint32_t>(length), kReplaceExisting, &context))
    error = ::GetLastError();
  CloseCertificateStore(memory);  // the context keeps the store alive
  return const_cast<CertContext*>(context);
}

void PurgeCertificateStore(void* store) {
  auto get = Crypt32<GetPropertyFn>(crypt32::kCertGetCertificateContextProperty);
  auto remove = Crypt32<DeleteFn>(crypt32::kCertDeleteCertificateFromStore);
  auto duplicate = Crypt32<DuplicateFn>(crypt32::kCertDuplicateCertificateContext);
  if (!store || !get || !remove || !duplicate) return;
  // Deleting a certificate releases the context passed; the walk goes on from a copy.
  for (void* context = NextStoreCertificate(store, nullptr); context;) {
    alignas(8) uint8_t buffer[1000];
    uint32_t size = sizeof buffer;
    if (get(AsContext(context), kKeyProviderProperty, buffer, &size)) {
      const KeyProviderInfo* info = reinterpret_cast<const KeyProviderInfo*>(buffer);
      ULONG_PTR unused = 0;
      if (auto acquire = Advapi32<AcquireContextFn>("CryptAcquireContextW"))
        acquire(&unused, info->container, info->provider, info->providerType,
                kDeleteKeySet | (info->flags & kMachineKeySet));
    }
    const CertContext* doomed = duplicate(AsContext(context));
    context = NextStoreCertificate(store, context);
    remove(doomed);
  }
}

int Crypt32FunctionCount() {
  return crypt32::kFunctionCount;
}

const char* Crypt32FunctionName(int index) {
  return crypt32::Name(index);
}

bool Crypt32FunctionLoaded(int index) {
  return index >= 0 && index < crypt32::kFunctionCount &&
         crypt32::Peek(static_cast<crypt32::Function>(index)) != nullptr;
}

using AcquireContextAFn = BOOL(WINAPI*)(ULONG_PTR*, const char*, const char*, uint32_t, uint32_t);
using ImportKeyFn = BOOL(WINAPI*)(ULONG_PTR, const uint8_t*, uint32_t, ULONG_PTR, uint32_t,
                                  ULONG_PTR*);
using DestroyKeyFn = BOOL(WINAPI*)(ULONG_PTR);

uint32_t AcquireCryptContext(uintptr_t& context, const char* container, const char* provider,
                             uint32_t providerType, uint32_t flags) {
  context = 0;
  auto acquire = Advapi32<AcquireContextAFn>("CryptAcquireContextA");
  if (!acquire) return kNoFunction;
  ULONG_PTR handle = 0;
  if (!acquire(&handle, container, provider, providerType, flags)) {
    const uint32_t error = ::GetLastError();
    return error ? error : 0x80004005;
  }
  if (!(flags & kDeleteKeySet)) context = handle;
  return 0;
}

void ReleaseCryptContext(uintptr_t context) {
  if (!context) return;
  if (auto release = Advapi32<ReleaseContextFn>("CryptReleaseContext")) release(context, 0);
}

uint32_t ImportCryptKey(uintptr_t context, const uint8_t* blob, int32_t length, uint32_t flags,
                        uintptr_t& key) {
  key = 0;
  auto import = Advapi32<ImportKeyFn>("CryptImportKey");
  if (!import || !context) return kNoFunction;
  ULONG_PTR handle = 0;
  if (!import(context, blob, static_cast<uint32_t>(length), 0, flags, &handle)) {
    const uint32_t error = ::GetLastError();
    return error ? error : 0x80004005;
  }
  key = handle;
  return 0;
}

void DestroyCryptKey(uintptr_t key) {
  if (!key) return;
  if (auto destroy = Advapi32<DestroyKeyFn>("CryptDestroyKey")) destroy(key);
}

bool KeyContainersUseMachineKeySet() {
  return GetOSMajorVersion() == 5;
}

}  // namespace plat

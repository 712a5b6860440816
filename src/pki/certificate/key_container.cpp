// CryptoAPI key containers through the platform's CryptoAPI calls.
#include "pki/certificate/key_container.h"

#include <cstdlib>
#include <cstring>

#include "platform/certificate_store.h"

namespace tavrel {
namespace {

constexpr uint32_t kKeySetMissing = 0x80090016;  // NTE_BAD_KEYSET
constexpr uint32_t kKeySetExists = 0x8009000F;   // NTE_EXISTS
constexpr int32_t kProviderRSAFull = 1;
constexpr int32_t kProviderDSS = 3;
constexpr int32_t kProviderRSAAES = 24;

}  // namespace

KeyContainer::~KeyContainer() {
  Release();
}

void KeyContainer::Release() {
  ProviderName.Clear();
  // The key goes before the context it was made in.
  if (Key) plat::DestroyCryptKey(Key);
  if (ProviderContext) plat::ReleaseCryptContext(ProviderContext);
  ProviderContext = 0;
  Key = 0;
  ProviderType = kProviderRSAFull;
}

void KeyContainer::SetProvider(const char* text) {
  Release();
  if (!text || !*text) return;
  if (const char* colon = std::strchr(text, ':')) {
    ProviderName.Assign(text, static_cast<int32_t>(colon - text));
    ProviderType = static_cast<int32_t>(std::strtol(colon + 1, nullptr, 10));
    return;
  }
  ProviderName.AssignCStr(text);
  if (std::strstr(text, "AES"))
    ProviderType = kProviderRSAAES;
  else if (std::strstr(text, "DSS"))
    ProviderType = kProviderDSS;
}

int KeyContainer::Acquire(const char* provider, const char* container, uint32_t flags,
                          bool create) {
  for (;;) {
    SetProvider(provider);
    const char* name = ProviderName.IsEmpty() ? nullptr : ProviderName.CStr();
    const uint32_t type = static_cast<uint32_t>(ProviderType);
    LastError = plat::AcquireCryptContext(ProviderContext, container, name, type, flags);
    AcquiredFlags = flags;
    if (!LastError) return 0;
    if (LastError == kKeySetExists && (flags & kNewKeySet)) return kResultContainerNotAcquired;
    if (LastError == kKeySetMissing && create) {
      LastError =
          plat::AcquireCryptContext(ProviderContext, container, name, type, flags | kNewKeySet);
      AcquiredFlags = flags | kNewKeySet;
      if (!LastError) return 0;
    }
    if (flags & kMachineKeySet) return kResultContainerNotAcquired;
    flags |= kMachineKeySet;
  }
}

}  // namespace tavrel

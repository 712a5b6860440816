// A CryptoAPI key container: the provider context of a named container, the key imported into
// it, and the provider (name and type) it lives in. The container for a key that came without a
// certificate is made here; releasing the record closes the context and destroys the key.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// CRYPT_NEWKEYSET, CRYPT_DELETEKEYSET, CRYPT_MACHINE_KEYSET.
constexpr uint32_t kNewKeySet = 0x8;
constexpr uint32_t kDeleteKeySet = 0x10;
constexpr uint32_t kMachineKeySet = 0x20;
constexpr int kResultContainerNotAcquired = 221;

class KeyContainer {
 public:
  KeyContainer() = default;
  KeyContainer(const KeyContainer&) = delete;
  KeyContainer& operator=(const KeyContainer&) = delete;
  virtual ~KeyContainer();

  // Empties the name, closes the provider context, destroys the key; the type becomes 1 again.
  void Release();
  // Releases, then: an empty text keeps the default provider; "name:type" sets both (the type
  // decimal); any other text is the name, with type 24 when it contains "AES", 3 when it
  // contains "DSS", else 1.
  void SetProvider(const char* text);
  // Opens the container in the provider of the text (SetProvider). A missing key set is made
  // when create is set; a failure without the machine key set tries once more with it. 0, or
  // 221 with the system error of the last try in LastError; AcquiredFlags holds the flags that
  // succeeded. A new key set asked for (flags with
  // kNewKeySet) whose container exists already ends at once with 221: another owner's
  // container is never opened.
  int Acquire(const char* provider, const char* container, uint32_t flags, bool create);

  uintptr_t ProviderContext = 0;
  uintptr_t Key = 0;
  uint32_t Reserved = 0;
  int32_t ProviderType = 1;
  TextString ProviderName;
  uint32_t LastError = 0;
  uint32_t AcquiredFlags = 0;  // the flags of the last acquire that succeeded
};

}  // namespace tavrel

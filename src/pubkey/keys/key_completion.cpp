#include "pubkey/keys/key_completion.h"

#include <memory>

#include "crypto/crypto_provider.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/keys/platform_key_factory.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {
namespace {

int CompleteHolder(KeyHolder& holder) {
  switch (holder.keyType) {
    case kKeyRSA:
      return CompleteRSAKey(holder.rsaParts, 2);
    case kKeyDSA:
      return holder.dsaParts.ComputePublicKey();
    case kKeyEC:
      return CompleteECKey(holder.ecParts);
    case kKeyEdDSA:
      return CompleteECKey(holder.edParts);
    default:
      return 0;
  }
}

// The library image runs this at load; InstallKeyCompletion covers a static link that leaves
// this file's initialisers out until one of its functions is used.
const bool g_installed = (SetKeyCompletion(&CompleteHolder), true);

}  // namespace

int CompleteRSAKey(RSAKeyParts& parts, int32_t mode) {
  if (IsFIPSModeOn() || mode == 1) {
    std::unique_ptr<RSAKey> key(NewPlatformRSAKey());
    if (!key) return kResultOutOfMemory;
    return key->CompleteParts(parts);
  }
  return parts.ComputeCRT();
}

int CompleteECKey(ECKeyParts& parts) {
  if (!parts.HasPrivateKey() || parts.HasPublicKey()) return 0;
  if (!IsFIPSModeOn()) return parts.CompletePublicPart();
  if (!parts.IsPlatformCurve()) return kResultECUnknownCurve;
  std::unique_ptr<ECKey> key(NewPlatformECKey());
  if (!key) return kResultOutOfMemory;
  return key->CompletePublicPart(parts);
}

void InstallKeyCompletion() {
  (void)g_installed;
  SetKeyCompletion(&CompleteHolder);
}

}  // namespace tavrel

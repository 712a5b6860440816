// CryptoProvider's keys of certificates kept by Windows: the key stays in CNG (or on the smart
// card behind it) and is reached through a platform key object.
#include <new>

#include "crypto/crypto_provider.h"
#include "pubkey/keys/cng_key_blobs.h"
#include "pubkey/keys/platform_ec_key.h"
#include "pubkey/keys/platform_rsa_key.h"

namespace tavrel {
namespace {

constexpr int32_t kIdRSA = 18;
constexpr int32_t kIdEC = 22;
const char kRSAPinText[] = "Cannot initialize RSA: smartCardPin contains non-ascii characters.";
const char kECPinText[] = "Cannot initialize ECC: smartCardPin contains non-ascii characters.";
const char kNoContextText[] = "Context must be specified when calling this method.";

// The argument checks both key kinds share: a PIN that is ASCII, and a context.
int CheckSmartCardArguments(CryptoProvider& provider, const void* const* certificateContext,
                            const char* pin, const char* pinText) {
  if (HasNonAsciiByte(pin)) {
    provider.SetLastErrorText(pinText);
    return kResultCNGBadArgument;
  }
  if (!certificateContext || !*certificateContext) {
    provider.SetLastErrorText(kNoContextText);
    return kResultCNGBadArgument;
  }
  return 0;
}

}  // namespace

int CryptoProvider::SetSmartCardRSAKey(const void* const* certificateContext, const char* pin,
                                       uint32_t flags) {
  if (int e = CheckSmartCardArguments(*this, certificateContext, pin, kRSAPinText)) return e;
  Release();
  PlatformRSAKey* key = new (std::nothrow) PlatformRSAKey;
  if (!key) return OutOfMemory();
  id_ = kIdRSA;
  mode_ = 1;
  rsaKey_ = key;
  return key->OpenCertificateKey(*certificateContext, pin, flags);
}

int CryptoProvider::SetSmartCardECKey(const void* const* certificateContext, const char* pin,
                                      uint32_t flags) {
  if (int e = CheckSmartCardArguments(*this, certificateContext, pin, kECPinText)) return e;
  Release();
  PlatformECKey* key = new (std::nothrow) PlatformECKey;
  if (!key) return OutOfMemory();
  id_ = kIdEC;
  mode_ = 1;
  ecKey_ = key;
  return key->OpenCertificateKey(*certificateContext, pin, flags);
}

}  // namespace tavrel

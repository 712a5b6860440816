// CryptoProvider's key slot: which key class serves a key, and its lifetime.
#include <new>

#include "crypto/crypto_provider.h"
#include "pubkey/keys/internal_dsa_key.h"
#include "pubkey/keys/internal_ec_key.h"
#include "pubkey/keys/internal_rsa_key.h"
#include "pubkey/keys/platform_key_factory.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {
namespace {

constexpr int32_t kIdRSA = 18;
constexpr int32_t kIdDSA = 19;
constexpr int32_t kIdEC = 22;
const char kEdDSAOnPlatformText[] = "EdDSA is unsupported in FIPS mode or CNG.";

// 1 (platform) in FIPS mode or when asked for; the own classes otherwise (the default too).
int32_t EffectiveKeyMode(int32_t requested) {
  // The conditional takes the whole || expression as its test, so a request of 0 gives 1 while
  // FIPS mode is on, and a request of 2 gives 0 while it is off.
  return IsFIPSModeOn() || requested == 1 ? 1 : 0;
}

}  // namespace

void CryptoProvider::ReleaseKey() {
  // Deleting a null pointer does nothing, so an empty member needs no test. The pointers are
  // nulled afterwards because the Set methods create a key object just when theirs is null; a
  // stale pointer would be used after its object is gone.
  delete rsaKey_;
  delete dsaKey_;
  delete ecKey_;
  rsaKey_ = nullptr;
  dsaKey_ = nullptr;
  ecKey_ = nullptr;
}

void CryptoProvider::PrepareKeySlot(int32_t id, int32_t requested, int32_t effective) {
  if (HoldsEngine() && (id_ != id || mode_ != requested)) Release();
  id_ = id;
  mode_ = effective;
}

int CryptoProvider::SetRSAKey(const RSAKeyParts& parts, int32_t mode) {
  const int32_t effective = EffectiveKeyMode(mode);
  PrepareKeySlot(kIdRSA, mode, effective);
  // An object that survived PrepareKeySlot is reused and just receives the new parts.
  if (!rsaKey_) {
    // The cast gives both arms of the conditional one type, and nothrow turns a failed allocation
    // into the null tested below.
    rsaKey_ = effective == 1 ? NewPlatformRSAKey()
                             : static_cast<RSAKey*>(new (std::nothrow) InternalRSAKey);
    if (!rsaKey_) return OutOfMemory();
  }
  return rsaKey_->SetParts(parts);
}

int CryptoProvider::SetDSAKey(const DSAKeyParts& parts, int32_t mode) {
  const int32_t effective = EffectiveKeyMode(mode);
  PrepareKeySlot(kIdDSA, mode, effective);
  if (!dsaKey_) {
    dsaKey_ = effective == 1 ? NewPlatformDSAKey()
                             : static_cast<DSAKey*>(new (std::nothrow) InternalDSAKey);
    if (!dsaKey_) return OutOfMemory();
  }
  return dsaKey_->SetParts(parts);
}

int CryptoProvider::SetECKey(const ECKeyParts& parts, int32_t mode) {
  const int32_t effective = EffectiveKeyMode(mode);
  // This test comes before PrepareKeySlot, so a refused EdDSA curve leaves the key already held,
  // id_ and mode_ as they were.
  if (effective == 1 && parts.IsEdDSACurve()) {
    SetLastErrorText(kEdDSAOnPlatformText);
    return kResultECUnknownCurve;
  }
  PrepareKeySlot(kIdEC, mode, effective);
  if (!ecKey_) {
    ecKey_ =
        effective == 1 ? NewPlatformECKey() : static_cast<ECKey*>(new (std::nothrow) InternalECKey);
    if (!ecKey_) return OutOfMemory();
  }
  return ecKey_->SetParts(parts);
}

}  // namespace tavrel

// Where the platform (CNG) key classes come from. Key selection creates every platform key
// through this factory; the CNG key classes install their creators. Until they do, the keys
// created are stand-ins that refuse every operation with -1, as on a system without CNG.
#pragma once

#include "pubkey/keys/key_interfaces.h"

namespace tavrel {

constexpr int kResultPlatformKeyUnavailable = -1;

struct PlatformKeyFactory {
  // Each returns a new key owned by the caller, or null when memory runs out.
  RSAKey* (*createRSA)() = nullptr;
  DSAKey* (*createDSA)() = nullptr;
  ECKey* (*createEC)() = nullptr;
  // A new key pair on curve 0, 1 or 2 with both parts exported into out.
  int (*generateEC)(int32_t curveId, ECKeyParts& out) = nullptr;
};

// Replaces the factory; null entries restore the stand-ins.
void SetPlatformKeyFactory(const PlatformKeyFactory& factory);

RSAKey* NewPlatformRSAKey();
DSAKey* NewPlatformDSAKey();
ECKey* NewPlatformECKey();
int GeneratePlatformECKey(int32_t curveId, ECKeyParts& out);

}  // namespace tavrel

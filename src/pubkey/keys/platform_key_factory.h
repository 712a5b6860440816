// Where the platform key classes come from. Key selection creates every platform key through
// this factory, whose entries are the CNG key classes (PlatformRSAKey, PlatformDSAKey,
// PlatformECKey) unless a test installs others. Natively, and on a Windows system without
// bcrypt or ncrypt, their function tables are empty and every operation answers -1 (or -2 and
// the EC codes for a key that holds no handle).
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

// The CNG key classes.
PlatformKeyFactory CNGKeyFactory();
// Replaces the factory; null entries restore the CNG key classes.
void SetPlatformKeyFactory(const PlatformKeyFactory& factory);

RSAKey* NewPlatformRSAKey();
DSAKey* NewPlatformDSAKey();
ECKey* NewPlatformECKey();
int GeneratePlatformECKey(int32_t curveId, ECKeyParts& out);

}  // namespace tavrel

#include "pubkey/keys/platform_key_factory.h"

#include <new>

#include "pubkey/keys/platform_dsa_key.h"
#include "pubkey/keys/platform_ec_key.h"
#include "pubkey/keys/platform_rsa_key.h"

namespace tavrel {
namespace {

RSAKey* NewCNGRSAKey() {
  return new (std::nothrow) PlatformRSAKey;
}

DSAKey* NewCNGDSAKey() {
  return new (std::nothrow) PlatformDSAKey;
}

ECKey* NewCNGECKey() {
  return new (std::nothrow) PlatformECKey;
}

int GenerateCNGECKey(int32_t curveId, ECKeyParts& out) {
  PlatformECKey key;
  key.GetParts().curveId = curveId;
  return key.Generate(true, out);
}

// Written at start-up (or by tests), read afterwards.
PlatformKeyFactory g_factory;

}  // namespace

PlatformKeyFactory CNGKeyFactory() {
  PlatformKeyFactory f;
  f.createRSA = NewCNGRSAKey;
  f.createDSA = NewCNGDSAKey;
  f.createEC = NewCNGECKey;
  f.generateEC = GenerateCNGECKey;
  return f;
}

void SetPlatformKeyFactory(const PlatformKeyFactory& factory) {
  g_factory = factory;
}

RSAKey* NewPlatformRSAKey() {
  return g_factory.createRSA ? g_factory.createRSA() : NewCNGRSAKey();
}

DSAKey* NewPlatformDSAKey() {
  return g_factory.createDSA ? g_factory.createDSA() : NewCNGDSAKey();
}

ECKey* NewPlatformECKey() {
  return g_factory.createEC ? g_factory.createEC() : NewCNGECKey();
}

int GeneratePlatformECKey(int32_t curveId, ECKeyParts& out) {
  return g_factory.generateEC ? g_factory.generateEC(curveId, out) : GenerateCNGECKey(curveId, out);
}

}  // namespace tavrel

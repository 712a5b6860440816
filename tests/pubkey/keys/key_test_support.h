// Helpers of the key-record tests: records to and from the peer's hexadecimal numbers, the
// FIPS switches set for one test, and a recording stand-in for the platform key classes.
#pragma once

#include <string>
#include <vector>

#include "core/process_switches.h"
#include "pubkey/keys/internal_dsa_key.h"
#include "pubkey/keys/internal_ec_key.h"
#include "pubkey/keys/internal_rsa_key.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/keys/platform_key_factory.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {

// The peer's order: rsa n e d p q; dsa p q g y x; ec (P-256) d x y; EdDSA private public.
inline std::vector<std::string> KeyNumbers(const KeyHolder& k) {
  auto hex = [](const ByteString& b) { return b.IsEmpty() ? std::string("00") : BytesHex(b); };
  switch (k.keyType) {
    case kKeyRSA:
      return {hex(k.rsaParts.n), hex(k.rsaParts.e), hex(k.rsaParts.d), hex(k.rsaParts.p),
              hex(k.rsaParts.q)};
    case kKeyDSA:
      return {hex(k.dsaParts.p), hex(k.dsaParts.q), hex(k.dsaParts.g), hex(k.dsaParts.y),
              hex(k.dsaParts.x)};
    case kKeyEC:
      return {hex(k.ecParts.d), hex(k.ecParts.x), hex(k.ecParts.y)};
    default:
      return {hex(k.edParts.rawPrivate), hex(k.edParts.rawPublic)};
  }
}

inline void LoadKeyNumbers(const std::string& kind, const std::vector<std::string>& v,
                           KeyHolder& k) {
  if (kind == "rsa") {
    k.keyType = kKeyRSA;
    SetRSAParts(k.rsaParts, {v[0], v[1], v[2], v[3], v[4]});
  } else if (kind == "dsa") {
    k.keyType = kKeyDSA;
    ByteString* to[] = {&k.dsaParts.p, &k.dsaParts.q, &k.dsaParts.g, &k.dsaParts.y, &k.dsaParts.x};
    for (int i = 0; i < 5; ++i) SetHexPart(*to[i], v[i]);
  } else if (kind == "ec") {
    k.keyType = kKeyEC;
    k.ecParts.curveId = 0;
    SetHexPart(k.ecParts.d, v[0]);
    SetHexPart(k.ecParts.x, v[1]);
    SetHexPart(k.ecParts.y, v[2]);
  } else {
    k.keyType = kKeyEdDSA;
    k.edParts.curveId = kind == "ed25519" ? 3 : 4;
    SetHexPart(k.edParts.rawPrivate, v[0]);
    SetHexPart(k.edParts.rawPublic, v[1]);
  }
}

// Sets the FIPS switches for the life of the object and puts the defaults back afterwards.
struct FIPSSwitches {
  explicit FIPSSwitches(bool fips, bool allowSHA1 = true, bool allowPKCS1 = true) {
    Switches().useFIPSCompliantAPI = fips;
    Switches().allowSHA1InFIPS = allowSHA1;
    Switches().allowPKCS1InFIPS = allowPKCS1;
  }
  ~FIPSSwitches() {
    Switches().useFIPSCompliantAPI = false;
    Switches().allowSHA1InFIPS = true;
    Switches().allowPKCS1InFIPS = true;
  }
};

// What the recording platform keys saw.
struct PlatformCalls {
  int created = 0;
  int setParts = 0;
  int completed = 0;
  int32_t lastSignatureLength = -1;
  int32_t lastDataLength = -1;
};
inline PlatformCalls g_platformCalls;

// Platform stand-ins that record their calls and work through the own engines, so that FIPS
// paths can be checked end to end.
class RecordingRSAKey : public InternalRSAKey {
 public:
  int SetParts(const RSAKeyParts& source) override {
    ++g_platformCalls.setParts;
    return InternalRSAKey::SetParts(source);
  }
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, const char* hashName, int32_t& valid, bool pss,
             int32_t saltLength, bool strict) override {
    g_platformCalls.lastSignatureLength = signatureLength;
    return InternalRSAKey::Verify(hash, hashLength, signature, signatureLength, hashName, valid,
                                  pss, saltLength, strict);
  }
  int Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep, const uint8_t* label,
              int32_t labelLength, const char* hashName, const char* mgfHashName) override {
    g_platformCalls.lastDataLength = length;
    return InternalRSAKey::Decrypt(data, length, out, oaep, label, labelLength, hashName,
                                   mgfHashName);
  }
  int CompleteParts(RSAKeyParts& parts) override {
    ++g_platformCalls.completed;
    return InternalRSAKey::CompleteParts(parts);
  }
};

class RecordingDSAKey : public InternalDSAKey {
 public:
  int SetParts(const DSAKeyParts& source) override {
    ++g_platformCalls.setParts;
    return InternalDSAKey::SetParts(source);
  }
};

class RecordingECKey : public InternalECKey {
 public:
  int SetParts(const ECKeyParts& source) override {
    ++g_platformCalls.setParts;
    return InternalECKey::SetParts(source);
  }
};

// Installs the recording platform keys for the life of the object.
struct RecordingPlatform {
  RecordingPlatform() {
    g_platformCalls = PlatformCalls();
    PlatformKeyFactory f;
    f.createRSA = []() -> RSAKey* {
      ++g_platformCalls.created;
      return new RecordingRSAKey;
    };
    f.createDSA = []() -> DSAKey* {
      ++g_platformCalls.created;
      return new RecordingDSAKey;
    };
    f.createEC = []() -> ECKey* {
      ++g_platformCalls.created;
      return new RecordingECKey;
    };
    SetPlatformKeyFactory(f);
  }
  ~RecordingPlatform() { SetPlatformKeyFactory(PlatformKeyFactory()); }
};

}  // namespace tavrel::test

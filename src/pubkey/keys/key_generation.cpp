#include "pubkey/keys/key_generation.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include "core/text/format_string.h"
#include "crypto/crypto_provider.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/keys/internal_dsa_key.h"
#include "pubkey/keys/internal_rsa_key.h"
#include "pubkey/keys/platform_key_factory.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {
namespace {

const char kRSASizeText[] =
    "Could not create RSA parameters: FIPS mode requires that the RSA modulus size must be 2048 "
    "bits or more, but the size is only %d bits.";
const char kDSASizeText[] =
    "Could not create DSA parameters: FIPS mode requires that the DSA key size must be 2048 or "
    "3072 bits, but the size is %d bits.";
const char kEdDSAText[] =
    "Could not create EdDSA parameters: EdDSA is not supported in FIPS compliant mode.";
const char kCurveText[] =
    "Could not create ECDSA parameters: The curve %s is not supported in FIPS compliant mode.";

struct NamedCurve {
  const char* name;
  int32_t curveId;
};
constexpr NamedCurve kECDSANames[] = {
    {"ECDSA_P256", 0},
    {"ECDSA_P384", 1},
    {"ECDSA_P521", 2},
    {"ECDSA_SECP160K1", 7},
    {"ECDSA_SECP192K1", 8},
    {"ECDSA_SECP224K1", 9},
    {"ECDSA_SECP256K1", 10},
    {"ECDSA_BRAINPOOLP160R1", 11},
    {"ECDSA_BRAINPOOLP192R1", 12},
    {"ECDSA_BRAINPOOLP224R1", 13},
    {"ECDSA_BRAINPOOLP256R1", 14},
    {"ECDSA_BRAINPOOLP320R1", 15},
    {"ECDSA_BRAINPOOLP384R1", 16},
    {"ECDSA_BRAINPOOLP512R1", 17},
    {"ECDSA_BRAINPOOLP160T1", 18},
    {"ECDSA_BRAINPOOLP192T1", 19},
    {"ECDSA_BRAINPOOLP224T1", 20},
    {"ECDSA_BRAINPOOLP256T1", 21},
    {"ECDSA_BRAINPOOLP320T1", 22},
    {"ECDSA_BRAINPOOLP384T1", 23},
    {"ECDSA_BRAINPOOLP512T1", 24},
};

int Refuse(TextString* errorText, int code, const char* format, ...) {
  if (errorText) {
    va_list args;
    va_start(args, format);
    FormatStringV(*errorText, format, args);
    va_end(args);
  }
  return code;
}

int32_t ECDSACurveOf(const ByteString& upper) {
  for (const NamedCurve& entry : kECDSANames) {
    if (std::strcmp(upper.CStr(), entry.name) == 0) return entry.curveId;
  }
  return -1;
}

}  // namespace

int GenerateRSAKey(int32_t modulusBits, RSAKeyParts& out, TextString* errorText) {
  if (!IsFIPSModeOn()) {
    InternalRSAKey key;
    return key.Generate(modulusBits, out);
  }
  if (modulusBits < 2048) {
    return Refuse(errorText, kProviderFIPSRefused, kRSASizeText, static_cast<int>(modulusBits));
  }
  std::unique_ptr<RSAKey> key(NewPlatformRSAKey());
  if (!key) return kResultOutOfMemory;
  return key->Generate(modulusBits, out);
}

int GenerateDSAKey(int32_t keyBits, DSAKeyParts& out, TextString* errorText) {
  if (!IsFIPSModeOn()) {
    InternalDSAKey key;
    return key.Generate(keyBits, out);
  }
  if (keyBits < 2048) {
    return Refuse(errorText, kProviderFIPSRefused, kDSASizeText, static_cast<int>(keyBits));
  }
  std::unique_ptr<DSAKey> key(NewPlatformDSAKey());
  if (!key) return kResultOutOfMemory;
  return key->Generate(keyBits, out);
}

int GenerateECKeyPair(int32_t curveId, ECKeyParts& out, int32_t mode, TextString* errorText) {
  if (!IsFIPSModeOn() && mode != 1) {
    ECEngine engine;
    engine.key.curveId = curveId;
    return engine.GenerateKey(true, out);
  }
  if (curveId >= 3 && curveId <= 6) return Refuse(errorText, kResultECUnknownCurve, kEdDSAText);
  if (curveId < 0 || curveId > 2) {
    return Refuse(errorText, kResultECUnknownCurve, kCurveText, CurveNameFromId(curveId));
  }
  return GeneratePlatformECKey(curveId, out);
}

int GenerateKeyByName(const char* algorithmName, int32_t bits, KeyHolder& out) {
  ByteString upper;
  if (int e = upper.AssignCStr(algorithmName ? algorithmName : "")) return e;
  for (int32_t i = 0; i < upper.Length(); ++i) {
    const char c = upper.Data()[i];
    if (c >= 'a' && c <= 'z') upper.Data()[i] = static_cast<char>(c - 'a' + 'A');
  }
  int32_t type;
  int result;
  if (std::strcmp(upper.CStr(), "RSA") == 0) {
    type = kKeyRSA;
    result = GenerateRSAKey(bits, out.rsaParts, nullptr);
  } else if (std::strcmp(upper.CStr(), "DSA") == 0) {
    type = kKeyDSA;
    result = GenerateDSAKey(bits, out.dsaParts, nullptr);
  } else if (upper.StartsWith("ECDSA")) {
    const int32_t curveId = ECDSACurveOf(upper);
    if (curveId < 0) return kResultUnknownKeyAlgorithm;
    type = kKeyEC;
    result = GenerateECKeyPair(curveId, out.ecParts, 2, nullptr);
  } else if (upper.StartsWith("ED")) {
    int32_t curveId;
    if (std::strcmp(upper.CStr(), "ED25519") == 0) {
      curveId = 3;
    } else if (std::strcmp(upper.CStr(), "ED448") == 0) {
      curveId = 4;
    } else {
      return kResultUnknownKeyAlgorithm;
    }
    type = kKeyEdDSA;
    result = GenerateECKeyPair(curveId, out.edParts, 2, nullptr);
  } else {
    return kResultUnknownKeyAlgorithm;
  }
  if (result == 0) out.keyType = type;
  return result;
}

}  // namespace tavrel

#include "pubkey/keys/internal_dsa_key.h"

namespace tavrel {

int InternalDSAKey::SetParts(const DSAKeyParts& source) {
  if (&source != &parts_) {
    if (int e = parts_.Copy(source)) return e;
  }
  return engine_.SetKey(parts_);
}

int InternalDSAKey::Generate(int32_t keyBits, DSAKeyParts& out) {
  if (int e = engine_.SetKeySize(keyBits)) return e;
  return engine_.Generate(true, out, 0);
}

int InternalDSAKey::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                           int32_t signatureLength, int32_t& valid) {
  bool ok = false;
  const int result = engine_.Verify(hash, hashLength, signature, signatureLength, ok);
  valid = ok ? 1 : 0;
  return result;
}

}  // namespace tavrel

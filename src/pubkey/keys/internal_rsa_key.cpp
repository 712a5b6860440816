#include "pubkey/keys/internal_rsa_key.h"

namespace tavrel {

int InternalRSAKey::SetParts(const RSAKeyParts& source) {
  if (&source != &parts_) {
    if (int e = parts_.Copy(source)) return e;
  }
  return engine_.SetKey(parts_);
}

int InternalRSAKey::Generate(int32_t modulusBits, RSAKeyParts& out) {
  if (int e = engine_.SetKeySize(modulusBits)) return e;
  return engine_.Generate(true, out, 0);
}

int InternalRSAKey::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                           int32_t signatureLength, const char* hashName, int32_t& valid, bool pss,
                           int32_t saltLength, bool strict) {
  bool ok = false;
  const int result = engine_.Verify(hash, hashLength, hashName, signature, signatureLength, ok, pss,
                                    saltLength, strict);
  valid = ok ? 1 : 0;
  return result;
}

int InternalRSAKey::Sign(const uint8_t* hash, int32_t hashLength, const char* hashName,
                         ByteString& out, bool pss, int32_t saltLength) {
  return engine_.Sign(hash, hashLength, hashName, out, pss, saltLength);
}

int InternalRSAKey::Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                            const uint8_t* label, int32_t labelLength, const char* hashName,
                            const char* mgfHashName) {
  return engine_.Encrypt(data, length, out, oaep, label, labelLength, hashName, mgfHashName);
}

int InternalRSAKey::Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                            const uint8_t* label, int32_t labelLength, const char* hashName,
                            const char* mgfHashName) {
  return engine_.Decrypt(data, length, out, oaep, label, labelLength, hashName, mgfHashName);
}

}  // namespace tavrel

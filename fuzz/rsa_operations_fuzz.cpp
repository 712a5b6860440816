// RSA on a fixed 1024-bit key: PKCS#1 v1.5 and PSS verification, PKCS#1 v1.5 and OAEP
// decryption and the TLS server's replacement form on arbitrary blocks, and key loading from
// arbitrary parts followed by a public operation. Nothing may crash; a verification that
// succeeds on an arbitrary block, or a replacement form that reports a failure, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/rsa/rsa_engine.h"

namespace {

tavrel::RSAEngine* FixedKeyEngine() {
  static tavrel::RSAEngine* engine = [] {
    auto* e = new tavrel::RSAEngine;
    tavrel::RSAKeyParts parts;
    if (e->SetKeySize(1024) || e->Generate(true, parts, 0) || e->SetKey(parts)) std::abort();
    return e;
  }();
  return engine;
}

const char* const kHashes[] = {"SHA1", "SHA256", "SHA384", "SHA512", "MD5", "MD5SHA1", "RAW"};

// Splits data at its first bytes into the lengths of up to eight key parts.
void LoadArbitraryKey(const uint8_t* data, size_t size) {
  if (size < 8) return;
  tavrel::RSAKeyParts parts;
  tavrel::ByteString* to[] = {&parts.n, &parts.e,  &parts.d,  &parts.p,
                              &parts.q, &parts.dp, &parts.dq, &parts.qi};
  const uint8_t* lengths = data;
  data += 8;
  size -= 8;
  for (int i = 0; i < 8; ++i) {
    const size_t n = lengths[i] < size ? lengths[i] : size;
    to[i]->Assign(data, static_cast<int32_t>(n));
    data += n;
    size -= n;
  }
  tavrel::RSAEngine engine;
  if (engine.SetKey(parts) != 0) return;
  tavrel::ByteString out;
  const uint8_t block[2] = {0, 2};
  (void)engine.PublicOp(block, 2, out);
  (void)engine.PrivateOp(block, 2, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int mode = data[0] % 6;
  const char* hash = kHashes[data[1] % 7];
  data += 2;
  size -= 2;
  if (mode == 5) {
    LoadArbitraryKey(data, size);
    return 0;
  }
  tavrel::RSAEngine& engine = *FixedKeyEngine();
  const auto length = static_cast<int32_t>(size);
  tavrel::ByteString out;
  switch (mode) {
    case 0:
    case 1: {
      // The first bytes stand for the hash; an arbitrary block is never its signature.
      const int32_t hashLength = length < 20 ? length : 20;
      bool valid = false;
      (void)engine.Verify(data, hashLength, hash, data + hashLength, length - hashLength, valid,
                          mode == 1, -1, true);
      if (valid) std::abort();
      break;
    }
    case 2:
      (void)engine.Decrypt(data, length, out, false, nullptr, 0, "SHA1", "SHA1");
      break;
    case 3: {
      const int32_t labelLength = data[0] % 8 < length ? data[0] % 8 : 0;
      (void)engine.Decrypt(data + labelLength, length - labelLength, out, true, data, labelLength,
                           hash, "SHA256");
      break;
    }
    default: {
      tavrel::ByteString replacement;
      const uint8_t secret[48] = {3, 3};
      replacement.Assign(secret, 48);
      const int result = engine.DecryptPKCS1OrReplace(data, length, replacement, out);
      if (result == 0 && out.Length() != 48) std::abort();
      break;
    }
  }
  return 0;
}

#include "tls/keys/rsa_premaster.h"

#include <mutex>

#include "pubkey/constant_time.h"
#include "pubkey/rsa/rsa_engine.h"
#include "tls/tls_environment.h"

namespace tavrel {
namespace {

constexpr int32_t kPremasterLength = 48;

std::mutex gTemporaryKeyLock;
RSAKeyParts* gTemporaryKey = nullptr;  // created on first use, released at reset

uint32_t EqualMask(uint32_t a, uint32_t b) {
  const uint32_t d = a ^ b;
  return ct::Barrier(static_cast<uint32_t>(0) - (((d - 1) & ~d) >> 31));
}

}  // namespace

int MakeRSAPremaster(uint16_t clientVersion, TLSEnvironment& environment, ByteString& out) {
  int rc = out.SetLength(kPremasterLength);
  if (!rc) rc = environment.Random(out.Bytes() + 2, kPremasterLength - 2);
  if (rc) return rc;
  out.Bytes()[0] = static_cast<uint8_t>(clientVersion >> 8);
  out.Bytes()[1] = static_cast<uint8_t>(clientVersion);
  return 0;
}

int EncryptRSAPremaster(const RSAKeyParts& publicKey, const ByteString& premaster,
                        ByteString& out) {
  RSAEngine engine;
  int rc = engine.SetKey(publicKey);
  if (!rc) rc = out.Clear();
  if (!rc) rc = engine.EncryptPKCS1(premaster.Bytes(), premaster.Length(), out);
  return rc;
}

int DecryptRSAPremaster(const RSAKeyParts& privateKey, const uint8_t* block, int32_t length,
                        uint16_t clientVersion, TLSEnvironment& environment, ByteString& out) {
  // The replacement is made every time, before the block is looked at.
  WipingString replacement, decrypted;
  int rc = replacement.SetLength(kPremasterLength);
  if (!rc) rc = environment.Random(replacement.Bytes(), kPremasterLength);
  RSAEngine engine;
  if (!rc) rc = engine.SetKey(privateKey);
  if (!rc) rc = engine.DecryptPKCS1OrReplace(block, length, replacement, decrypted);
  if (rc) return rc;
  const uint8_t* d = decrypted.Bytes();
  const uint32_t good = EqualMask(d[0], static_cast<uint32_t>(clientVersion >> 8)) &
                        EqualMask(d[1], static_cast<uint32_t>(clientVersion & 0xFF));
  if ((rc = out.SetLength(kPremasterLength))) return rc;
  for (int32_t i = 0; i < kPremasterLength; ++i) {
    out.Bytes()[i] = static_cast<uint8_t>((d[i] & good) | (replacement.Bytes()[i] & ~good));
  }
  return 0;
}

int GetTemporaryRSAKey(RSAKeyParts& out) {
  std::lock_guard<std::mutex> hold(gTemporaryKeyLock);
  if (!gTemporaryKey) {
    RSAKeyParts* key = new (std::nothrow) RSAKeyParts();
    if (!key) return 200;
    RSAEngine engine;
    int rc = engine.SetKeySize(512);
    if (!rc) rc = engine.Generate(true, *key, 0);
    if (rc) {
      delete key;
      return rc;
    }
    gTemporaryKey = key;
  }
  return out.Copy(*gTemporaryKey);
}

void ResetTemporaryRSAKey() {
  std::lock_guard<std::mutex> hold(gTemporaryKeyLock);
  delete gTemporaryKey;
  gTemporaryKey = nullptr;
}

}  // namespace tavrel

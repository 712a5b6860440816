#include "oauth/pkce.h"

#include "core/codec/base64.h"
#include "crypto/hash/sha256.h"
#include "crypto/random_source.h"

namespace tavrel {

namespace {
PKCERandomBytes gRandomBytes = nullptr;
}

void SetPKCERandomBytesForTesting(PKCERandomBytes source) {
  gRandomBytes = source;
}

const char* MakePKCEChallenge(int32_t method, ByteString& verifier, ByteString& challenge) {
  challenge.Clear();
  verifier.Clear();
  WipingString seed;
  int rc = gRandomBytes ? gRandomBytes(32, seed) : GetRandomBytes(32, seed);
  if (rc || seed.Length() != 32 || Base64UrlEncode(verifier, seed.CStr(), 32)) {
    verifier.Clear();
    return challenge.CStr();
  }
  if (method == kPKCEPlain) {
    if (challenge.AssignString(verifier)) challenge.Clear();
    return challenge.CStr();
  }
  if (method == kPKCES256) {
    SHA256Context sha;
    SHA256Update(sha, verifier.CStr(), static_cast<uint32_t>(verifier.Length()));
    const uint8_t* digest = SHA256Final(sha);
    if (Base64UrlEncode(challenge, digest, 32)) challenge.Clear();
  }
  return challenge.CStr();
}

}  // namespace tavrel

/*
 * Turns a password and salt into key bytes in one of two ways, chosen by the algorithm name. A
 * name containing "hmac" goes to PBKDF2; a bare hash name runs an iterated hash chain on the
 * context's own provider. The key cache sits on top: it asks a temporary context for one long
 * PBKDF2 output, cuts it into two keys and a verifier, and remembers the inputs so that a repeated
 * request costs nothing.
 */
#include "crypto/kdf_pbe_context.h"

#include <cstring>

#include "crypto/pbkdf2.h"
#include "crypto/random_source.h"
#include "platform/text.h"

namespace tavrel {

namespace {

int32_t PRFOfName(const ByteString& lower) {
  static const struct {
    const char* word;
    int32_t id;
  } kWords[] = {{"sha1", 45},   {"sha224", 48}, {"sha256", 47}, {"sha384", 50},
                {"sha512", 49}, {"md5", 46},    {"ripemd", 51}};
  // The first table word found wins, whatever its place in the name: one holding both "sha256" and
  // "sha1" yields 45.
  for (const auto& w : kWords)
    if (lower.Find(w.word, 1) != -1) return w.id;
  return -1;
}

}  // namespace

int PBEContext::DeriveKey(int32_t iterations, const char* algorithm, const char* password,
                          const uint8_t* salt, int32_t saltLength, int32_t keyLength,
                          int32_t orderFlag, ByteString& out) {
  // Each exit goes through this helper, which keeps lastError equal to the returned code.
  auto done = [this](int code) { return lastError = code; };
  ByteString lower;
  if (int rc = lower.AssignCStr(algorithm ? algorithm : "")) return done(rc);
  for (int32_t i = 0; i < lower.Length(); ++i) {
    const char c = lower.CStr()[i];
    if (c >= 'A' && c <= 'Z') lower.SetCharAt(i, static_cast<char>(c - 'A' + 'a'));
  }
  const char* pw = password ? password : "";
  const int32_t pwLength = static_cast<int32_t>(std::strlen(pw));
  if (keyLength < 0) keyLength = 0;
  if (lower.Contains("hmac")) {
    const int32_t prf = PRFOfName(lower);
    if (prf < 0) return done(kResultUnknownKDF);
    if (int rc = out.SetLength(keyLength)) return done(rc);
    return done(
        PBKDF2DeriveKey(prf, pw, pwLength, salt, saltLength, iterations, keyLength, out.Bytes()));
  }
  // The check stands after the PBKDF2 branch, so FIPS mode closes only the plain-hash derivation.
  if (IsFIPSModeOn()) return done(kProviderFIPSRefused);
  int32_t hashId = -1;
  if (plat::lstrcmpiA(lower.CStr(), "md5") == 0) hashId = 24;
  if (plat::lstrcmpiA(lower.CStr(), "sha1") == 0) hashId = 23;
  if (plat::lstrcmpiA(lower.CStr(), "md2") == 0) hashId = 33;
  if (hashId < 0) return done(kResultUnknownKDF);
  if (int rc = provider.SelectHash(hashId, 2)) return done(rc);
  HashEngine* hash = provider.Hash();
  out.Clear();
  ByteString d, input;
  while (out.Length() < keyLength) {
    input.Clear();
    // In the first round d is empty, so both orders hash password || salt; orderFlag matters from
    // the second round on.
    if (orderFlag == 0) input.AppendString(d);
    input.Append(pw, pwLength);
    if (orderFlag == 1) input.AppendString(d);
    if (int rc = input.Append(salt, saltLength)) return done(rc);
    // A count below 1 runs as one pass here, whereas the PBKDF2 branch refuses it.
    for (int32_t i = 0; i < (iterations > 1 ? iterations : 1); ++i) {
      const ByteString& source = i == 0 ? input : d;
      if (int rc = provider.Reset()) return done(rc);
      if (int rc = hash->Update(source.Bytes(), source.Length(), 1)) return done(rc);
      if (int rc = d.Assign(hash->Digest(), hash->DigestLength())) return done(rc);
    }
    // An empty digest would never lengthen out, and the loop would not end.
    if (d.IsEmpty()) return done(kResultUnknownKDF);
    if (int rc = out.AppendString(d)) return done(rc);
  }
  // Cuts the surplus of the last round: a 24-byte key from MD5 takes two 16-byte rounds, and 32
  // bytes become 24.
  return done(out.SetLength(keyLength));
}

int PBKDF2KeyCache::Derive(const char* text, const uint8_t* saltBytes, int32_t saltLength,
                           int32_t length) {
  const char* pw = text ? text : "";
  const int32_t pwLength = static_cast<int32_t>(std::strlen(pw));
  // The firstKey test keeps a fresh object, whose fields are all empty, from passing as a hit.
  if (length == keyLength && password.EqualsBytes(pw, pwLength) &&
      salt.EqualsBytes(saltBytes, saltLength) && !firstKey.IsEmpty())
    return 0;
  PBEContext context;
  ByteString keys;
  // For length 32 this derives 66 bytes: 0-31 firstKey, 32-63 secondKey, 64 and 65 the verifier.
  // They land in a local string, so a failed derivation leaves the cached set intact.
  if (int rc =
          context.DeriveKey(1000, "HMACSHA1", pw, saltBytes, saltLength, 2 * length + 2, 0, keys))
    return rc;
  if (int rc = firstKey.Assign(keys.Bytes(), length)) return rc;
  if (int rc = secondKey.Assign(keys.Bytes() + length, length)) return rc;
  verifier[0] = keys.Bytes()[2 * length];
  verifier[1] = keys.Bytes()[2 * length + 1];
  if (int rc = password.Assign(pw, pwLength)) return rc;
  if (int rc = salt.Assign(saltBytes, saltLength)) return rc;
  keyLength = length;
  return 0;
}

int PBKDF2KeyCache::DeriveWithNewSalt(const char* text, int32_t saltLength, int32_t length) {
  ByteString fresh;
  if (int rc = GetRandomBytes(saltLength, fresh)) return rc;
  // The salt used is left in the salt member, where the caller must fetch it to be able to derive
  // the same keys again.
  return Derive(text, fresh.Bytes(), fresh.Length(), length);
}

}  // namespace tavrel

/*
 * Signs and verifies with Ed25519 in its pure, context and prehashed forms. The public entry
 * points check lengths, describe the variant in a Dom2 record, replace the message by its digest
 * for the prehashed form, and hand over to one shared signing or verifying routine. Signing
 * expands the seed, confirms the public key, hashes once for the nonce and once for the challenge,
 * and combines both with the secret scalar. Verification recomputes R from S and the challenge and
 * compares encodings. Nothing is kept between calls.
 */
#include "pubkey/edwards/ed25519.h"

#include <cstring>

#include "crypto/hash/hash_bytes.h"
#include "crypto/hash/sha512.h"
#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/point25519.h"

namespace tavrel {
namespace {

constexpr char kDom2Text[] = "SigEd25519 no Ed25519 collisions";

// The dom2 prefix of the ctx and ph variants; pure Ed25519 hashes none.
struct Dom2 {
  // False means that no prefix bytes are hashed at all, which differs from a prefix with flag 0.
  bool present;
  uint8_t flag;
  const uint8_t* context;
  // Hashed as a single byte, so it must lie in 0 to 255; the entry points enforce this before
  // building the record.
  int32_t length;
};

constexpr Dom2 kPure = {false, 0, nullptr, 0};

// Resets the context first, so SignWith can use one object for both of its hashes without the
// nonce input running into the challenge.
void StartHash(SHA512Context& hash, const Dom2& dom) {
  hash.Init();
  if (!dom.present) return;
  const uint8_t octets[2] = {dom.flag, static_cast<uint8_t>(dom.length)};
  // The size is reduced by one to leave out the string's terminating zero.
  SHA512Update(hash, kDom2Text, sizeof kDom2Text - 1);
  SHA512Update(hash, octets, 2);
  SHA512Update(hash, dom.context, static_cast<uint32_t>(dom.length));
}

// The secret scalar (clamped first half of SHA-512(seed)) and the nonce prefix.
struct ExpandedKey {
  uint8_t digest[64];
  ExpandedKey(const uint8_t* seed) {
    SHA512Context hash;
    SHA512Update(hash, seed, 32);
    std::memcpy(digest, SHA512Final(hash), 64);
    // Clearing the low three bits makes the scalar a multiple of the cofactor 8. The next line
    // clears bit 255 and sets bit 254, so a last byte of 0xFF becomes 0x7F and 0x00 becomes 0x40.
    digest[0] &= 248;
    digest[31] = static_cast<uint8_t>((digest[31] & 63) | 64);
  }
  // Runs on every way out of the signing routine, the refusal of a foreign public key included.
  ~ExpandedKey() { hashbytes::Wipe(digest, sizeof digest); }
  const uint8_t* scalar() const { return digest; }
  const uint8_t* prefix() const { return digest + 32; }
};

void PublicFromScalar(uint8_t out[32], const uint8_t* scalar) {
  Point25519Extended a;
  Point25519::ScalarMultBase(a, scalar, 32);
  Point25519::EncodeExtended(out, 32, a);
}

// Takes the key pointers without lengths, so callers must already have checked that both are 32
// bytes.
int SignWith(const uint8_t* message, int32_t messageLength, const Dom2& dom,
             const uint8_t* publicKey, const uint8_t* seed, ByteString& signature) {
  if (messageLength < 0) return kEdwardsBadArgument;
  ExpandedKey key(seed);
  uint8_t own[32];
  // The key is derived again from the seed, and this derived copy is also what enters the
  // challenge hash below.
  PublicFromScalar(own, key.scalar());
  TAVREL_DECLASSIFY(own, sizeof own);  // the public key is public
  if (std::memcmp(own, publicKey, 32) != 0) return kEdDSABadKey;

  uint8_t sig[64], r[64], k[64];
  SHA512Context hash;
  StartHash(hash, dom);
  // The nonce comes from the secret prefix and the message, so no random source is needed and the
  // same input gives the same signature. Two messages signed under one nonce would reveal the
  // scalar.
  SHA512Update(hash, key.prefix(), 32);
  SHA512Update(hash, message, static_cast<uint32_t>(messageLength));
  std::memcpy(r, SHA512Final(hash), 64);
  // Brings the 512-bit hash below the group order; only the first 32 bytes are used afterwards.
  Scalar25519::Reduce(r, 64);

  Point25519Extended rPoint;
  Point25519::ScalarMultBase(rPoint, r, 32);
  Point25519::EncodeExtended(sig, 32, rPoint);

  StartHash(hash, dom);
  SHA512Update(hash, sig, 32);
  SHA512Update(hash, own, 32);
  SHA512Update(hash, message, static_cast<uint32_t>(messageLength));
  std::memcpy(k, SHA512Final(hash), 64);
  Scalar25519::Reduce(k, 64);
  // Writes S = k * s + r modulo the group order behind R, completing the 64 bytes.
  Scalar25519::MulAdd(sig + 32, 32, k, 32, key.scalar(), 32, r, 32);
  // S and k are known to any verifier, so a leftover r would give the scalar as (S - r) / k.
  hashbytes::Wipe(r, sizeof r);
  hashbytes::Wipe(&rPoint, sizeof rPoint);
  // Written last, so a message inside the signature string stays readable until here.
  return signature.Assign(sig, 64);
}

int VerifyWith(const uint8_t* message, int32_t messageLength, const Dom2& dom,
               const uint8_t* publicKey, int32_t publicLength, const uint8_t* signature,
               int32_t signatureLength) {
  if (publicLength != 32 || signatureLength != 64 || messageLength < 0) return 0;
  // Without this range check S plus the group order would satisfy the same equation, giving a
  // second signature for one message.
  if (!Scalar25519::IsCanonical(signature + 32)) return 0;
  Point25519Extended minusA;
  // Decoding to -A lets the check below compute [S]B + [k](-A) in one double multiplication, which
  // must equal R.
  if (!Point25519::DecodeNegated(minusA, publicKey, 32)) return 0;

  uint8_t k[64];
  SHA512Context hash;
  StartHash(hash, dom);
  SHA512Update(hash, signature, 32);
  SHA512Update(hash, publicKey, 32);
  SHA512Update(hash, message, static_cast<uint32_t>(messageLength));
  std::memcpy(k, SHA512Final(hash), 64);
  Scalar25519::Reduce(k, 64);

  Point25519Projective check;
  Point25519::DoubleScalarMultVartime(check, k, minusA, signature + 32);
  uint8_t encoded[32];
  Point25519::EncodeProjective(encoded, 32, check);
  // R is compared as bytes and never decoded, so a non-canonical encoding of R cannot match the
  // freshly encoded point.
  return std::memcmp(encoded, signature, 32) == 0 ? 1 : 0;
}

// Plain SHA-512 without the domain prefix; the prefix enters later, when the digest is signed or
// verified as the message.
void Prehash(uint8_t out[64], const uint8_t* message, int32_t length) {
  SHA512Context hash;
  SHA512Update(hash, message, static_cast<uint32_t>(length));
  std::memcpy(out, SHA512Final(hash), 64);
}

}  // namespace

int Ed25519::PublicFromSeed(const ByteString& seed, ByteString& publicKey) {
  if (seed.Length() != 32) return kEdDSABadKey;
  ExpandedKey key(seed.Bytes());
  uint8_t out[32];
  PublicFromScalar(out, key.scalar());
  return publicKey.Assign(out, 32);
}

int Ed25519::Sign(const uint8_t* message, int32_t messageLength, const uint8_t* publicKey,
                  int32_t publicLength, const uint8_t* seed, int32_t seedLength,
                  ByteString& signature) {
  if (publicLength != 32 || seedLength != 32) return kEdDSABadKey;
  return SignWith(message, messageLength, kPure, publicKey, seed, signature);
}

int Ed25519::SignCtx(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                     int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                     const uint8_t* seed, int32_t seedLength, ByteString& signature) {
  if (publicLength != 32 || seedLength != 32) return kEdDSABadKey;
  // An empty context is refused here, while the prehashed form accepts one.
  if (contextLength < 1 || contextLength > 255) return kEdDSABadContext;
  const Dom2 dom = {true, 0, context, contextLength};
  return SignWith(message, messageLength, dom, publicKey, seed, signature);
}

int Ed25519::SignPh(const uint8_t* message, int32_t messageLength, int prehashed,
                    const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                    int32_t publicLength, const uint8_t* seed, int32_t seedLength,
                    ByteString& signature) {
  if (publicLength != 32 || seedLength != 32) return kEdDSABadKey;
  if (contextLength < 0 || contextLength > 255) return kEdDSABadContext;
  if (prehashed && messageLength != 64) return kEdDSABadPrehash;
  // Must precede Prehash, which casts the length to unsigned; SignWith sees only the constant 64
  // and could not catch a negative length.
  if (messageLength < 0) return kEdwardsBadArgument;
  uint8_t digest[64];
  if (prehashed) {
    std::memcpy(digest, message, 64);
  } else {
    Prehash(digest, message, messageLength);
  }
  // Flag 1 separates this form from the context form, so a signature over a digest does not pass
  // as one over a 64-byte message.
  const Dom2 dom = {true, 1, context, contextLength};
  return SignWith(digest, 64, dom, publicKey, seed, signature);
}

int Ed25519::Verify(const uint8_t* message, int32_t messageLength, const uint8_t* publicKey,
                    int32_t publicLength, const uint8_t* signature, int32_t signatureLength) {
  return VerifyWith(message, messageLength, kPure, publicKey, publicLength, signature,
                    signatureLength);
}

int Ed25519::VerifyCtx(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                       int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                       const uint8_t* signature, int32_t signatureLength) {
  // Verification has no error codes, so a bad context length simply counts as an invalid
  // signature.
  if (contextLength < 1 || contextLength > 255) return 0;
  const Dom2 dom = {true, 0, context, contextLength};
  return VerifyWith(message, messageLength, dom, publicKey, publicLength, signature,
                    signatureLength);
}

int Ed25519::VerifyPh(const uint8_t* message, int32_t messageLength, int prehashed,
                      const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                      int32_t publicLength, const uint8_t* signature, int32_t signatureLength) {
  if (contextLength < 0 || contextLength > 255) return 0;
  // The exact length is required before the 64-byte copy below. Key and signature lengths are left
  // to VerifyWith.
  if ((prehashed && messageLength != 64) || messageLength < 0) return 0;
  uint8_t digest[64];
  if (prehashed) {
    std::memcpy(digest, message, 64);
  } else {
    Prehash(digest, message, messageLength);
  }
  const Dom2 dom = {true, 1, context, contextLength};
  return VerifyWith(digest, 64, dom, publicKey, publicLength, signature, signatureLength);
}

}  // namespace tavrel

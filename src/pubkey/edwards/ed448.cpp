/*
 * Signs and verifies with Ed448 and its prehashed form, using SHAKE256 for every hash. The entry
 * points build a Dom4 record and pass the message, or its 64-byte digest, to one shared signing or
 * verifying routine. Signing carries a result code through its steps, each running only if the
 * earlier ones succeeded, and writes the output string at the end. Verification decodes both
 * points, maps them to the twisted curve and compares the two sides of the equation there; any
 * failure on the way yields 0.
 */
#include "pubkey/edwards/ed448.h"

#include <cstring>

#include "crypto/hash/hash_bytes.h"
#include "crypto/hash/keccak_hash.h"
#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/point448.h"

namespace tavrel {
namespace {

constexpr char kDom4Text[] = "SigEd448";

// Both variants hash this prefix, even with an empty context. The length is hashed as one byte and
// so must lie in 0 to 255.
struct Dom4 {
  uint8_t flag;  // 0 Ed448, 1 Ed448ph
  const uint8_t* context;
  int32_t length;
};

// One SHAKE256 computation, starting with dom4 when one is given.
class Shake {
 public:
  ~Shake() { Wipe(); }
  // Begins a fresh computation, so one object can serve several hashes. It wipes the previous
  // output first, which means a pointer from an earlier Squeeze must not be used after this call.
  void Start(const Dom4* dom) {
    Wipe();
    hash_.Reset();
    if (!dom) return;
    const uint8_t octets[2] = {dom->flag, static_cast<uint8_t>(dom->length)};
    hash_.Absorb(kDom4Text, sizeof kDom4Text - 1);
    hash_.Absorb(octets, 2);
    hash_.Absorb(dom->context, static_cast<uint32_t>(dom->length));
  }
  void Absorb(const uint8_t* data, int32_t length) {
    hash_.Absorb(data, static_cast<uint32_t>(length));
  }
  // The output of `bytes` bytes, or null when it could not be stored.
  const uint8_t* Squeeze(int32_t bytes) {
    // The length is set in bits before squeezing: 114 bytes become 912. The returned pointer
    // refers to the hash object's own output, so callers copy or decode it while the Shake still
    // exists.
    hash_.outputBits = 8 * bytes;
    return hash_.SqueezeXOF();
  }

 private:
  void Wipe() {
    // Skipped when there is no output yet, as on the first Start.
    if (hash_.output.Length()) hashbytes::Wipe(hash_.output.Bytes(), hash_.output.Length());
  }
  SHAKE256Hash hash_;
};

struct ExpandedKey {
  uint32_t scalar[14];
  uint8_t prefix[57];
  // Clears both secrets on every return path, including those taken after an error.
  ~ExpandedKey() {
    hashbytes::Wipe(scalar, sizeof scalar);
    hashbytes::Wipe(prefix, sizeof prefix);
  }
};

int Expand(ExpandedKey& key, const uint8_t* privateKey) {
  Shake shake;
  shake.Start(nullptr);
  shake.Absorb(privateKey, 57);
  // 114 bytes are two halves of 57: the first becomes the scalar, the second the nonce prefix.
  const uint8_t* h = shake.Squeeze(114);
  if (!h) return kEdwardsNoMemory;
  uint8_t s[56];
  std::memcpy(s, h, 56);
  // Clearing the low two bits makes the scalar a multiple of the cofactor 4, and the next line
  // sets bit 447. A first byte of 0xFF becomes 0xFC, and a last byte of 0x01 becomes 0x81.
  s[0] &= 252;
  s[55] |= 128;
  // The return value is not used here, though VerifyWith rejects on it: with bit 447 set, the
  // scalar always exceeds the group order, which is just below 2^446.
  Scalar448::Decode(key.scalar, s, 56);
  hashbytes::Wipe(s, sizeof s);
  // Starts at byte 57; byte 56, the last of the first half, is not part of the 56-byte scalar.
  std::memcpy(key.prefix, h + 57, 57);
  return 0;
}

int EncodePublic(uint8_t out[57], const uint32_t scalar[14]) {
  Point448Extended a;
  int result = Point448::ScalarMultBaseWindow(a, scalar, 14);
  return result ? result : Point448::Encode(out, 57, a);
}

// Finishes a computation the caller has started and fed. Reducing 912 bits modulo a 446-bit order
// leaves the result practically uniform, which matters for the nonce. A nonzero return means out
// must not be used.
int HashToScalar(uint32_t out[14], Shake& shake) {
  const uint8_t* h = shake.Squeeze(114);
  if (!h) return kEdwardsNoMemory;
  return Scalar448::DecodeReduce(out, h, 114);
}

// Both key pointers must refer to 57 bytes, which the entry points check. The derived public key
// has to match the given one before anything is signed.
int SignWith(const uint8_t* message, int32_t messageLength, const Dom4& dom,
             const uint8_t* publicKey, const uint8_t* privateKey, ByteString& signature) {
  if (messageLength < 0) return kEdwardsBadArgument;
  ExpandedKey key;
  int result = Expand(key, privateKey);
  uint8_t own[57];
  if (!result) result = EncodePublic(own, key.scalar);
  if (result) return result;
  TAVREL_DECLASSIFY(own, sizeof own);  // the public key is public
  if (std::memcmp(own, publicKey, 57) != 0) return kEdDSABadKey;

  // The zero fill matters: R takes bytes 0 to 56 and S bytes 57 to 112, so byte 113 keeps its
  // zero, which VerifyWith demands.
  uint8_t sig[114] = {};
  uint32_t r[14], k[14];
  Shake shake;
  shake.Start(&dom);
  // The secret prefix makes the nonce unpredictable yet repeatable for the same message and
  // context.
  shake.Absorb(key.prefix, 57);
  shake.Absorb(message, messageLength);
  result = HashToScalar(r, shake);
  Point448Extended rPoint;
  if (!result) result = Point448::ScalarMultBaseWindow(rPoint, r, 14);
  if (!result) result = Point448::Encode(sig, 57, rPoint);
  if (!result) {
    // The challenge covers the encoded R, so it can only be hashed once R has been written to sig.
    // Starting again also wipes the nonce's hash output.
    shake.Start(&dom);
    shake.Absorb(sig, 57);
    shake.Absorb(own, 57);
    shake.Absorb(message, messageLength);
    result = HashToScalar(k, shake);
  }
  if (!result) result = Scalar448::MulAdd(r, 14, k, 14, key.scalar, 14, 1);  // r + k s
  if (!result) Scalar448::Encode(sig + 57, r, 56);
  // After success r holds the public S, but after a failure it may still hold the nonce, so it is
  // wiped in both cases.
  hashbytes::Wipe(r, sizeof r);
  hashbytes::Wipe(&rPoint, sizeof rPoint);
  // Written last, so a message inside the signature string stays readable until here.
  return result ? result : signature.Assign(sig, 114);
}

int VerifyWith(const uint8_t* message, int32_t messageLength, const Dom4& dom,
               const uint8_t* publicKey, int32_t publicLength, const uint8_t* signature,
               int32_t signatureLength) {
  // The context length is checked here because Verify builds its record without looking at it.
  if (publicLength != 57 || signatureLength != 114 || dom.length < 0 || dom.length > 255 ||
      messageLength < 0) {
    return 0;
  }
  // S is below 2^446 and fits in 56 bytes, so the 57th must be zero; otherwise the same S could be
  // written in several ways.
  if (signature[113] != 0) return 0;
  uint32_t s[14], k[14];
  // Fails for S at or above the group order, so each S has just one accepted form.
  if (!Scalar448::Decode(s, signature + 57, 56)) return 0;
  Point448Extended a, r;
  if (!Point448::Decode(a, publicKey, 57) || !Point448::Decode(r, signature, 57)) return 0;

  Shake shake;
  shake.Start(&dom);
  shake.Absorb(signature, 57);
  shake.Absorb(publicKey, 57);
  shake.Absorb(message, messageLength);
  // A hash that could not be computed also gives 0, so the caller cannot tell it from a bad
  // signature.
  if (HashToScalar(k, shake)) return 0;

  Point448Extended left, right, rTwisted;
  if (!Point448::ScalarMultBaseComb(left, s, 448)) return 0;
  Point448::ToTwisted(right, a);
  Point448::ToTwisted(rTwisted, r);
  // An A or R with a component of order 4 has no image on the twisted curve.
  if (!Point448::IsOnTwisted(right) || !Point448::IsOnTwisted(rTwisted)) return 0;
  // Turns right from A into [k]A; adding R below completes the side that is compared with [S]B.
  Point448::ScalarMultVar(right, k);
  Point448ProjAddend rAddend;
  Point448::ToProjAddend(rAddend, rTwisted);
  Point448::AddProjAddend(right, rAddend);
  // Both sides are doubled before the comparison, so a difference of order 2 between them
  // disappears.
  Point448::DoubleTwisted(left, left);
  Point448::DoubleTwisted(right, right);
  return Point448::EqualTwisted(left, right);
}

// PH(M) = SHAKE256(M, 64), or the 64 given bytes; false when the digest could not be had.
bool Prehash(uint8_t out[64], const uint8_t* message, int32_t length, int prehashed) {
  // Copies 64 bytes without looking at length, so callers must have required exactly 64 for a
  // message that is already a digest.
  if (prehashed) {
    std::memcpy(out, message, 64);
    return true;
  }
  Shake shake;
  shake.Start(nullptr);
  shake.Absorb(message, length);
  const uint8_t* h = shake.Squeeze(64);
  if (!h) return false;
  // The copy has to happen before shake goes out of scope, because its destructor wipes the bytes
  // h points to.
  std::memcpy(out, h, 64);
  return true;
}

}  // namespace

int Ed448::PublicFromPrivate(const ByteString& privateKey, ByteString& publicKey) {
  if (privateKey.Length() != 57) return kEdDSABadKey;
  ExpandedKey key;
  uint8_t out[57];
  int result = Expand(key, privateKey.Bytes());
  if (!result) result = EncodePublic(out, key.scalar);
  // Assigns the output only on success, so an error leaves publicKey untouched.
  return result ? result : publicKey.Assign(out, 57);
}

int Ed448::Sign(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                const uint8_t* privateKey, int32_t privateLength, ByteString& signature) {
  if (privateLength != 57 || publicLength != 57) return kEdDSABadKey;
  // An empty context is valid here, unlike in the Ed25519 context form.
  if (contextLength < 0 || contextLength > 255) return kEdDSABadContext;
  const Dom4 dom = {0, context, contextLength};
  return SignWith(message, messageLength, dom, publicKey, privateKey, signature);
}

int Ed448::SignPh(const uint8_t* message, int32_t messageLength, int prehashed,
                  const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                  int32_t publicLength, const uint8_t* privateKey, int32_t privateLength,
                  ByteString& signature) {
  if (privateLength != 57 || publicLength != 57) return kEdDSABadKey;
  if (contextLength < 0 || contextLength > 255) return kEdDSABadContext;
  if (prehashed && messageLength != 64) return kEdDSABadPrehash;
  // A negative length has to be stopped before Prehash casts it to unsigned; SignWith receives the
  // constant 64 instead.
  if (messageLength < 0) return kEdwardsBadArgument;
  uint8_t digest[64];
  if (!Prehash(digest, message, messageLength, prehashed)) return kEdwardsNoMemory;
  // Flag 1 keeps signatures over a digest distinct from plain Ed448 signatures over the same 64
  // bytes.
  const Dom4 dom = {1, context, contextLength};
  return SignWith(digest, 64, dom, publicKey, privateKey, signature);
}

int Ed448::Verify(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                  int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                  const uint8_t* signature, int32_t signatureLength) {
  const Dom4 dom = {0, context, contextLength};
  return VerifyWith(message, messageLength, dom, publicKey, publicLength, signature,
                    signatureLength);
}

int Ed448::VerifyPh(const uint8_t* message, int32_t messageLength, int prehashed,
                    const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                    int32_t publicLength, const uint8_t* signature, int32_t signatureLength) {
  // The length test guards the fixed 64-byte copy in Prehash, so it must come first.
  if ((prehashed && messageLength != 64) || messageLength < 0) return 0;
  if (contextLength < 0 || contextLength > 255) return 0;
  uint8_t digest[64];
  if (!Prehash(digest, message, messageLength, prehashed)) return 0;
  const Dom4 dom = {1, context, contextLength};
  return VerifyWith(digest, 64, dom, publicKey, publicLength, signature, signatureLength);
}

}  // namespace tavrel

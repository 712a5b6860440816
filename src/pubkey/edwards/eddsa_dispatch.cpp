/*
 * Routes a sign or verify request to one Ed25519 or Ed448 routine. Both entry points first turn
 * the curve id into a key size, which serves as the check on the curve as well as on the raw key
 * parts, and then branch on the prehash flag and the context length. Signing hands back the
 * routine's code, while verification reports only through its verdict. No state is kept between
 * calls.
 */
#include "pubkey/edwards/eddsa_dispatch.h"

#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/edwards_codes.h"

namespace tavrel {

int32_t EdDSAKeySize(int32_t curveId) {
  return curveId == kCurveIdEd25519 ? 32 : curveId == kCurveIdEd448 ? 57 : 0;
}

int EdDSADispatchSign(const EdDSAKeyParts& key, const uint8_t* data, int32_t dataLength,
                      ByteString& signature, int prehash, const uint8_t* context,
                      int32_t contextLength) {
  const int32_t size = EdDSAKeySize(key.curveId);
  // The calls below pass 32 or 57 as literals, so this check is what ties them to the real
  // buffers: curve id 4 with a 32-byte public part stops here with 1401.
  if (!size || key.rawPrivate.Length() != size || key.rawPublic.Length() != size) {
    return kEdwardsBadKeySize;
  }
  const uint8_t* priv = key.rawPrivate.Bytes();
  const uint8_t* pub = key.rawPublic.Bytes();
  if (key.curveId == kCurveIdEd448) {
    if (prehash) {
      return Ed448::SignPh(data, dataLength, 1, context, contextLength, pub, 57, priv, 57,
                           signature);
    }
    return Ed448::Sign(data, dataLength, context, contextLength, pub, 57, priv, 57, signature);
  }
  if (prehash) {
    return Ed25519::SignPh(data, dataLength, 1, context, contextLength, pub, 32, priv, 32,
                           signature);
  }
  // An empty context must go to plain Ed25519, because Ed25519ctx hashes a domain prefix and would
  // give a different signature.
  if (contextLength > 0) {
    return Ed25519::SignCtx(data, dataLength, context, contextLength, pub, 32, priv, 32, signature);
  }
  return Ed25519::Sign(data, dataLength, pub, 32, priv, 32, signature);
}

int EdDSADispatchVerify(const EdDSAKeyParts& key, const uint8_t* data, int32_t dataLength,
                        const uint8_t* signature, int32_t signatureLength, int32_t* verdict,
                        int prehash, const uint8_t* context, int32_t contextLength) {
  if (!verdict) return 0;
  *verdict = 0;
  const int32_t size = EdDSAKeySize(key.curveId);
  // Only the public part is needed, so a key without its private part can verify.
  if (!size || key.rawPublic.Length() != size) return 0;
  const uint8_t* pub = key.rawPublic.Bytes();
  int valid = 0;
  if (key.curveId == kCurveIdEd448) {
    if (signatureLength != 114) return 0;
    valid =
        prehash
            ? Ed448::VerifyPh(data, dataLength, 1, context, contextLength, pub, 57, signature, 114)
            : Ed448::Verify(data, dataLength, context, contextLength, pub, 57, signature, 114);
  } else {
    if (signatureLength != 64) return 0;
    if (prehash) {
      valid =
          Ed25519::VerifyPh(data, dataLength, 1, context, contextLength, pub, 32, signature, 64);
    } else if (contextLength > 0) {
      valid = Ed25519::VerifyCtx(data, dataLength, context, contextLength, pub, 32, signature, 64);
    } else {
      // This split has to mirror the one in signing, or valid signatures would fail.
      valid = Ed25519::Verify(data, dataLength, pub, 32, signature, 64);
    }
  }
  *verdict = valid;
  return 0;
}

}  // namespace tavrel

// The single entry for signing and verifying with an EdDSA key: it picks one of the five
// RFC 8032 variants from the curve id (3 Ed25519, 4 Ed448), the prehash flag and the context
// length. The key records hand their raw parts over in an EdDSAKeyParts view.
//
//   curve  prehash  context       variant
//   3      0        empty         Ed25519
//   3      0        1..255 bytes  Ed25519ctx
//   3      1        0..255 bytes  Ed25519ph over the 64 given bytes
//   4      0        0..255 bytes  Ed448
//   4      1        0..255 bytes  Ed448ph over the 64 given bytes
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int32_t kCurveIdEd25519 = 3;
constexpr int32_t kCurveIdEd448 = 4;

struct EdDSAKeyParts {
  int32_t curveId;
  const ByteString& rawPrivate;  // empty when absent
  const ByteString& rawPublic;   // empty when absent
};

// Key bytes of an EdDSA curve id: 32, 57, or 0 for any other id.
int32_t EdDSAKeySize(int32_t curveId);

// 0 and the signature (64 or 114 bytes), or a code: 1401 without a usable EdDSA key (a raw part
// missing or of the wrong size, another curve id), else the code of the chosen variant.
int EdDSADispatchSign(const EdDSAKeyParts& key, const uint8_t* data, int32_t dataLength,
                      ByteString& signature, int prehash, const uint8_t* context,
                      int32_t contextLength);
// Returns 0; stores 0 through `verdict` first, then 1 when the signature is valid.
int EdDSADispatchVerify(const EdDSAKeyParts& key, const uint8_t* data, int32_t dataLength,
                        const uint8_t* signature, int32_t signatureLength, int32_t* verdict,
                        int prehash, const uint8_t* context, int32_t contextLength);

}  // namespace tavrel

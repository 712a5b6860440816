// The EC decoders on arbitrary input: SEC 1 point decoding on every table curve, DER signature
// parsing followed by verification with a fixed P-256 key, CNG key blobs, and ECDH with
// arbitrary peer coordinates. Never a fault; a decoded compressed point lies on its curve, a
// blob gives a key of its coordinate size, and an agreement gives 1401 or a Z of the field size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_point_encoding.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/pubkey_results.h"

namespace {

using tavrel::ByteString;

// The P-256 key of RFC 6979, appendix A.2.5.
const uint8_t kD[] = {0xc9, 0xaf, 0xa9, 0xd8, 0x45, 0xba, 0x75, 0x16, 0x6b, 0x5c, 0x21,
                      0x57, 0x67, 0xb1, 0xd6, 0x93, 0x4e, 0x50, 0xc3, 0xdb, 0x36, 0xe8,
                      0x9b, 0x12, 0x7b, 0x8a, 0x62, 0x2b, 0x12, 0x0f, 0x67, 0x21};
const uint8_t kX[] = {0x60, 0xfe, 0xd4, 0xba, 0x25, 0x5a, 0x9d, 0x31, 0xc9, 0x61, 0xeb,
                      0x74, 0xc6, 0x35, 0x6d, 0x68, 0xc0, 0x49, 0xb8, 0x92, 0x3b, 0x61,
                      0xfa, 0x6c, 0xe6, 0x69, 0x62, 0x2e, 0x60, 0xf2, 0x9f, 0xb6};
const uint8_t kY[] = {0x79, 0x03, 0xfe, 0x10, 0x08, 0xb8, 0xbc, 0x99, 0xa4, 0x1a, 0xe9,
                      0xe9, 0x56, 0x28, 0xbc, 0x64, 0xf2, 0xf1, 0xb2, 0x0c, 0x2d, 0x7e,
                      0x9f, 0x51, 0x77, 0xa3, 0xc2, 0x94, 0xd4, 0x46, 0x22, 0x99};

void Check(bool ok) {
  if (!ok) std::abort();
}

// The key curve ids of the 21 Weierstrass curves: 0 to 2 and 7 to 24.
int32_t WeierstrassCurveId(uint8_t selector) {
  const int32_t i = selector % 21;
  return i < 3 ? i : i + 4;
}

void DecodePoint(uint8_t selector, const uint8_t* data, int32_t size) {
  tavrel::ECKeyParts peer;
  peer.curveId = WeierstrassCurveId(selector);
  const tavrel::ECCurve* curve = peer.GetCurve();
  Check(curve != nullptr);
  ByteString x, y;
  bool accepted = false;
  Check(tavrel::DecodeECPoint(data, size, *curve, accepted, x, y) == 0);
  if (!accepted || size < 1 || (data[0] != 2 && data[0] != 3)) return;
  // A compressed point decodes to a point of the curve with the requested y bit.
  peer.x = x;
  peer.y = y;
  Check(y.Length() > 0 && (y.Bytes()[y.Length() - 1] & 1) == (data[0] & 1));
  ByteString z;
  const uint8_t one = 1;
  Check(tavrel::ECAgreeRaw(ByteString(&one, 1), peer, z) == 0);
  Check(z.Equals(x));
}

void VerifySignature(const uint8_t* data, int32_t size) {
  static tavrel::ECEngine* engine = [] {
    auto* e = new tavrel::ECEngine;
    tavrel::ECKeyParts parts;
    parts.d.Assign(kD, 32);
    parts.x.Assign(kX, 32);
    parts.y.Assign(kY, 32);
    Check(e->SetKey(parts) == 0);
    return e;
  }();
  if (size < 1) return;
  const int32_t hashLength = data[0] % 80;
  if (size - 1 < hashLength) return;
  ByteString r, s;
  tavrel::ParseDERSignature(data + 1 + hashLength, size - 1 - hashLength, r, s);
  int32_t valid = -1;
  Check(engine->Verify(data + 1, hashLength, data + 1 + hashLength, size - 1 - hashLength, valid) ==
        0);
  Check(valid == 0 || valid == 1);
}

void ReadBlob(const uint8_t* data, int32_t size) {
  tavrel::ECKeyParts parts;
  const int code = parts.FromCNGBlob(ByteString(data, size));
  if (code) {
    Check(code == 1409);
    return;
  }
  const int32_t width = parts.curveId == 0 ? 32 : parts.curveId == 1 ? 48 : 66;
  Check(parts.curveId >= 0 && parts.curveId <= 2 && parts.x.Length() == width &&
        parts.y.Length() == width && (parts.d.IsEmpty() || parts.d.Length() == width));
}

void Agree(uint8_t selector, const uint8_t* data, int32_t size) {
  tavrel::ECKeyParts peer;
  peer.curveId = WeierstrassCurveId(selector);
  if (size < 1) return;
  const int32_t available = size - 1;
  const int32_t xLength = data[0] % (available + 1);
  peer.x.Assign(data + 1, xLength);
  peer.y.Assign(data + 1 + xLength, available - xLength);
  ByteString z;
  const uint8_t d[3] = {0x5a, 0x17, 0xc3};
  const int code = tavrel::ECAgreeRaw(ByteString(d, 3), peer, z);
  Check(code == tavrel::kResultECInvalidCurve ||
        (code == 0 && z.Length() == peer.GetCurve()->FieldSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t mode = data[0] % 4, selector = data[1];
  const uint8_t* rest = data + 2;
  const int32_t restSize = static_cast<int32_t>(size - 2);
  switch (mode) {
    case 0:
      DecodePoint(selector, rest, restSize);
      break;
    case 1:
      VerifySignature(rest, restSize);
      break;
    case 2:
      ReadBlob(rest, restSize);
      break;
    default:
      Agree(selector, rest, restSize);
      break;
  }
  return 0;
}

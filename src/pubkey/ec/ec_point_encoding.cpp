// SEC 1 point decoding and the key record's public point.
#include "pubkey/ec/ec_point_encoding.h"

#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_point.h"
#include "pubkey/ec/prime_field.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

// Turns an encoded curve point into its two coordinates and lets a key record take its public
// point from such an encoding. The leading form byte picks the branch, and compressed input goes
// through fixed-size integers to recover y. Malformed input returns 0 with accepted left false, so
// a caller must check both the result and the flag.
int DecodeECPoint(const uint8_t* bytes, int32_t length, const ECCurve& curve, bool& accepted,
                  ByteString& x, ByteString& y) {
  accepted = false;
  if (!bytes || length < 1) return 0;
  const int32_t size = curve.FieldSize();
  const uint8_t form = bytes[0];
  if (form == 0x00) {
    if (int e = x.Clear()) return e;
    if (int e = y.Clear()) return e;
    accepted = true;
    return 0;
  }
  if (form == 0x04 || form == 0x06 || form == 0x07) {
    // With a 32-byte field this demands 65 bytes: the form byte, x at offsets 1 to 32 and y at 33
    // to 64.
    if (length != 1 + 2 * size) return 0;
    ByteString nx, ny;
    if (int e = nx.Assign(bytes + 1, size)) return e;
    if (int e = ny.Assign(bytes + 1 + size, size)) return e;
    if (int e = x.AssignString(nx)) return e;
    if (int e = y.AssignString(ny)) return e;
    accepted = true;
    return 0;
  }
  if (form != 0x02 && form != 0x03) return 0;
  if (length != 1 + size || size < 1) return 0;
  FixedBigInteger p, a, b, fx, fy;
  if (int e = FixedBigInteger::FromByteString(curve.p, nullptr, p)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.a, &p, a)) return e;
  if (int e = FixedBigInteger::FromByteString(curve.b, &p, b)) return e;
  if (int e = FixedBigInteger::FromBytes(bytes + 1, size, fx)) return e;
  // An x at or above p names no point.
  if (!FixedBigInteger::IsGreater(p, fx)) return 0;
  // FromBytes drops leading zero words, so the count is raised to p's; x is below p and the added
  // words are already zero.
  fx.count = p.count;
  int32_t found = 0;
  // form - 2 turns 0x02 and 0x03 into the y bit 0 or 1.
  if (int e = EcpRecoverY(form - 2u, fx, a, b, p, curve.reductionId, found, fy)) return e;
  if (!found) return 0;
  ByteString ny;
  if (int e = fy.ToFixedBytes(size, ny)) return e;
  ByteString nx;
  if (int e = nx.Assign(bytes + 1, size)) return e;
  if (int e = x.AssignString(nx)) return e;
  if (int e = y.AssignString(ny)) return e;
  accepted = true;
  return 0;
}

// Decodes into locals first, so a refused encoding leaves the record's x and y as they were.
int ECKeyParts::SetPublicPoint(const uint8_t* bytes, int32_t length) {
  const ECCurve* c = GetCurve();
  if (!c) return kResultECInvalidCurve;
  bool accepted = false;
  ByteString nx, ny;
  if (int e = DecodeECPoint(bytes, length, *c, accepted, nx, ny)) return e;
  if (!accepted) return kResultECInvalidCurve;
  if (int e = x.AssignString(nx)) return e;
  return y.AssignString(ny);
}

}  // namespace tavrel

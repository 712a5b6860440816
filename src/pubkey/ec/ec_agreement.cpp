// ECDH with the peer point checked and the own scalar multiplied in constant time.
#include "pubkey/ec/ec_agreement.h"

#include <cstring>

#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_point.h"
#include "pubkey/ec/ec_secret_scalar.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"

namespace tavrel {

namespace {

// A peer coordinate as a field element: 1401 when it is wider than p once leading zeros are
// removed or not below p.
int LoadCoordinate(const ByteString& bytes, const FixedBigInteger& p, FixedBigInteger& out) {
  // Leading zeros are dropped first, so a padded coordinate is judged by its value and not by its
  // length.
  int32_t skip = 0;
  while (skip < bytes.Length() && bytes.Bytes()[skip] == 0) ++skip;
  // count is in 4-byte words. A 521-bit p has 17 of them, so up to 68 significant bytes pass here
  // and the comparison with p below settles the rest.
  if (bytes.Length() - skip > 4 * p.count) return kResultECInvalidCurve;
  if (int e = FixedBigInteger::FromBytes(bytes.Bytes() + skip, bytes.Length() - skip, out))
    return e;
  // The comparison is strict: a value equal to p is refused as well, which leaves 0 to p - 1.
  if (!FixedBigInteger::IsGreater(p, out)) return kResultECInvalidCurve;
  // A small coordinate takes p's word count, so the field routines see operands of one width.
  out.count = p.count;
  return 0;
}

}  // namespace

int AgreementPreCheck(const ECKeyParts& own, const ECKeyParts& peer) {
  // The order decides the code when several things are wrong: a missing own private part is
  // reported before a missing peer part, and both before a curve mismatch.
  if (!own.HasPrivateKey()) return kResultECNoPrivateKey;
  if (!peer.HasPublicKey()) return kResultECNoPublicKey;
  if (own.curveId != peer.curveId) return kResultECCurveMismatch;
  return 0;
}

int ECAgreeRaw(const ByteString& ownScalar, ECKeyParts& peer, ByteString& z) {
  if (peer.curveId == 5 || peer.curveId == 6) {
    const int32_t size = peer.curveId == 5 ? 32 : 56;
    // The result is built in a local string, so a failed X25519 or X448 leaves z as it was.
    ByteString out;
    if (int e = out.SetLength(size)) return e;
    const int code = peer.curveId == 5
                         ? X25519(ownScalar.Bytes(), ownScalar.Length(), peer.rawPublic.Bytes(),
                                  peer.rawPublic.Length(), out.Bytes(), size)
                         : X448(ownScalar.Bytes(), ownScalar.Length(), peer.rawPublic.Bytes(),
                                peer.rawPublic.Length(), out.Bytes(), size);
    if (code) return code;
    return z.AssignString(out);
  }
  // Z is the x coordinate alone; y is computed with it and dropped here.
  ByteString y;
  return ECDHCompute(ownScalar, peer, z, y);
}

int ECDHCompute(const ByteString& d, ECKeyParts& peer, ByteString& x, ByteString& y) {
  const ECCurve* curve = peer.GetCurve();
  if (!curve || !curve->IsValid()) return kResultECInvalidCurve;
  FixedBigInteger p, a, b, n, k;
  EcAffinePoint q, r;
  if (int e = FixedBigInteger::FromByteString(curve->p, nullptr, p)) return e;
  // p must be normalized before its word count serves as the width limit in LoadCoordinate.
  p.Normalize();
  if (int e = FixedBigInteger::FromByteString(curve->a, &p, a)) return e;
  if (int e = FixedBigInteger::FromByteString(curve->b, &p, b)) return e;
  if (int e = FixedBigInteger::FromByteString(curve->n, nullptr, n)) return e;
  n.Normalize();
  if (peer.x.IsEmpty() || peer.y.IsEmpty()) return kResultECInvalidCurve;
  if (int e = LoadCoordinate(peer.x, p, q.x)) return e;
  if (int e = LoadCoordinate(peer.y, p, q.y)) return e;
  // Two coordinates below p need not satisfy the curve equation, so this is tested before the own
  // scalar is even loaded.
  bool onCurve = false;
  if (int e = EcpIsOnCurve(q.x, q.y, a, b, p, curve->reductionId, onCurve)) return e;
  if (!onCurve) return kResultECInvalidCurve;
  // The own scalar over n's whole word width, whatever its value.
  if (int e = LoadSecretScalar(d.Bytes(), d.Length(), 4 * n.count, n.count, k)) return e;
  const int code = EcpMultiplySecret(q, p, a, b, k, curve->reductionId, r);
  std::memset(k.words, 0, sizeof(k.words));
  if (code) return code;
  TAVREL_DECLASSIFY(&r.x.count, sizeof r.x.count);  // only whether the product is infinity
  if (r.IsInfinity()) return kResultECInvalidCurve;
  // Rounds up to whole bytes: 521 bits give (521 + 7) / 8 = 66. Both coordinates are written at
  // this fixed size, so leading zeros stay and the length of Z depends on the curve alone.
  const int32_t size = (curve->BitSize() + 7) / 8;
  ByteString rx, ry;
  if (int e = SecretToFixedBytes(r.x, size, rx)) return e;
  if (int e = SecretToFixedBytes(r.y, size, ry)) return e;
  if (int e = x.AssignString(rx)) return e;
  return y.AssignString(ry);
}

}  // namespace tavrel

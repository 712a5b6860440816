// Point arithmetic on short Weierstrass curves y^2 = x^3 + ax + b over a prime field.
//
// Coordinates are field elements with p's word count. An affine point whose x has count 0 is
// the point at infinity (its y the field's zero); so is a Jacobian point whose X has count 0.
// Every routine returns 0 or the first failing field operation's code.
//
// The binary multiplication and the affine and Jacobian formulas branch on their values and
// serve public scalars and points (verification). EcpMultiplySecret is the one for secret
// scalars: a fixed window over the scalar's whole word width, masked table selection and
// complete projective formulas, with no branch or address that depends on the scalar.
#pragma once

#include <cstdint>

#include "pubkey/ec/fixed_big_integer.h"

namespace tavrel {

class ECCurve;

struct EcAffinePoint {
  FixedBigInteger x, y;
  bool IsInfinity() const { return x.count == 0; }
};

struct EcJacobianPoint {
  FixedBigInteger X, Y, Z;
  bool IsInfinity() const { return X.count == 0; }
};

void EcpSetInfinity(const FixedBigInteger& p, EcAffinePoint& out);

// k P by the binary method (public scalars).
int EcpMultiply(const EcAffinePoint& point, const FixedBigInteger& p, const FixedBigInteger& a,
                const FixedBigInteger& k, uint32_t reductionId, EcAffinePoint& out);
// k P in constant time; b is the curve's b, k's words up to its count are all read (the caller
// fixes the count, normally at n's word count).
int EcpMultiplySecret(const EcAffinePoint& point, const FixedBigInteger& p,
                      const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& k,
                      uint32_t reductionId, EcAffinePoint& out);

// k G on a table curve in constant time, from rows of multiples of G built once per curve
// (another curve takes EcpMultiplySecret).
int EcpMultiplyBaseSecret(const ECCurve& curve, const FixedBigInteger& k, EcAffinePoint& out);

// u1 G + u2 Q for public u1, u2 and Q (verification): one pass over the width-w NAFs of both,
// G's odd multiples built once per table curve.
int EcpMultiplyTwo(const ECCurve& curve, const FixedBigInteger& u1, const EcAffinePoint& q,
                   const FixedBigInteger& u2, EcAffinePoint& out);
// match 1 when u1 G + u2 Q is a finite point whose x reduced modulo n is r (r below n), without
// the inversion of the affine form: X is compared with x Z^2 for x = r and x = r + n.
int EcpMultiplyTwoMatchesX(const ECCurve& curve, const FixedBigInteger& u1, const EcAffinePoint& q,
                           const FixedBigInteger& u2, const FixedBigInteger& r,
                           const FixedBigInteger& n, int32_t& match);

int EcpAddAffine(const EcAffinePoint& p1, const EcAffinePoint& p2, const FixedBigInteger& p,
                 const FixedBigInteger& a, uint32_t reductionId, EcAffinePoint& out);
int EcpDoubleAffine(const EcAffinePoint& point, const FixedBigInteger& p, const FixedBigInteger& a,
                    uint32_t reductionId, EcAffinePoint& out);
int EcpDouble(const EcJacobianPoint& point, const FixedBigInteger& p, const FixedBigInteger& a,
              uint32_t reductionId, EcJacobianPoint& out);
int EcpDoubleAm3(const EcJacobianPoint& point, const FixedBigInteger& p, uint32_t reductionId,
                 EcJacobianPoint& out);
int EcpAddMixed(const EcJacobianPoint& p1, const EcAffinePoint& p2, const FixedBigInteger& p,
                const FixedBigInteger& a, uint32_t reductionId, EcJacobianPoint& out);
// Z must not be zero.
int EcpToAffine(const EcJacobianPoint& point, const FixedBigInteger& p, uint32_t reductionId,
                EcAffinePoint& out);
int EcpIsOnCurve(const FixedBigInteger& x, const FixedBigInteger& y, const FixedBigInteger& a,
                 const FixedBigInteger& b, const FixedBigInteger& p, uint32_t reductionId,
                 bool& onCurve);
// found 1 and the root of x^3 + ax + b whose bit 0 is parityBit; found 0 when there is none.
int EcpRecoverY(uint32_t parityBit, const FixedBigInteger& x, const FixedBigInteger& a,
                const FixedBigInteger& b, const FixedBigInteger& p, uint32_t reductionId,
                int32_t& found, FixedBigInteger& y);

}  // namespace tavrel

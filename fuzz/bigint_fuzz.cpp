// BigInteger from arbitrary bytes, signed bytes and text, checked by identities: the byte
// forms round-trip, a = q b + r with |r| < |b| and the sign of a, shifts undo each other,
// a a^-1 = 1 (mod m) when the inverse exists, and ModPow agrees with square-and-multiply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/bigint/big_integer.h"

using tavrel::BigInteger;
using tavrel::ByteString;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 600) return 0;
  const uint8_t mode = data[0];
  const size_t split = 2 + data[1] % (size - 2);
  const uint8_t* first = data + 2;
  const int32_t firstLength = static_cast<int32_t>(split - 2);
  const uint8_t* second = data + split;
  const int32_t secondLength = static_cast<int32_t>(size - split);

  BigInteger a, b;
  if (mode & 1) {
    Check(a.FromSignedBytes(first, firstLength) == 0);
  } else {
    Check(a.FromBytes(first, firstLength, (mode & 2) ? -1 : 1) == 0);
  }
  if (mode & 4) {
    Check(b.FromText(reinterpret_cast<const char*>(second), secondLength, 2 + mode % 31, 1) == 0);
  } else {
    Check(b.FromSignedBytes(second, secondLength) == 0);
  }

  // Byte round trips.
  ByteString bytes;
  Check(a.ToBytes(bytes) == 0);
  BigInteger back;
  Check(back.FromSignedBytes(bytes.Bytes(), bytes.Length()) == 0);
  Check(back.Equals(a));
  Check(a.Abs(back) == 0 && back.ToMagnitudeBytes(bytes) == 0);
  Check(back.FromBytes(bytes.Bytes(), bytes.Length(), a.Sign()) == 0 && back.Equals(a));

  // Division.
  if (!b.IsZero()) {
    BigInteger q, r, t;
    Check(a.DivideAndRemainder(b, &q, &r) == 0);
    Check(q.Multiply(b, t) == 0 && t.Add(r, t) == 0 && t.Equals(a));
    BigInteger absR, absB;
    Check(r.Abs(absR) == 0 && b.Abs(absB) == 0 && absR.Compare(absB) < 0);
    Check(r.IsZero() || r.Sign() == a.Sign());
  }
  // Shifts.
  const int32_t shift = mode % 97;
  BigInteger shifted, restored;
  Check(a.ShiftLeft(shift, shifted) == 0 && shifted.ShiftRight(shift, restored) == 0);
  Check(restored.Equals(a));
  // The halved squaring against the schoolbook product (a copy, so Multiply does not square).
  BigInteger s1, s2, copy;
  Check(copy.Assign(a) == 0 && a.Square(s1) == 0 && a.Multiply(copy, s2) == 0 && s1.Equals(s2));

  // Inverse and exponentiation modulo |b| + 1.
  BigInteger m;
  Check(b.Abs(m) == 0 && m.Add(BigInteger::One(), m) == 0);
  BigInteger inverse;
  const int result = a.ModInverse(m, inverse);
  if (result == 0) {
    BigInteger product, reduced, one;
    Check(a.Multiply(inverse, product) == 0 && product.Mod(m, reduced) == 0);
    Check(BigInteger::One().Mod(m, one) == 0 && reduced.Equals(one));
  } else {
    Check(result == tavrel::kResultBigNotInvertible);
  }
  BigInteger e(mode), p1, p2;
  Check(a.ModPow(e, m, p1) == 0 && a.ModExp(e, m, p2) == 0);
  BigInteger p2r;
  Check(p2.Mod(m, p2r) == 0 && p1.Equals(p2r));
  if (m.IsOdd() && m.Compare(BigInteger::One()) > 0) {
    BigInteger secret;
    Check(a.ModPowSecret(e, m, secret) == 0 && secret.Equals(p1));
  }
  return 0;
}

// The key part records: every asymmetric key crosses the library as unsigned big-endian byte
// strings, one per part, an empty string meaning absent.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class ECCurve;

class KeyParts {
 public:
  explicit KeyParts(int32_t partsKind) : kind(partsKind) {}
  virtual ~KeyParts() = default;

  int32_t kind;  // 0 RSA, 1 DSA, 3 EC
};

class RSAKeyParts : public KeyParts {
 public:
  RSAKeyParts() : KeyParts(0) {}
  ~RSAKeyParts() override { Clear(); }
  RSAKeyParts(const RSAKeyParts&) = delete;
  RSAKeyParts& operator=(const RSAKeyParts&) = delete;

  int Clear();
  int Copy(const RSAKeyParts& source);
  // n present, and d or both p and q.
  bool HasPrivateKey() const;
  // The length of n without leading zero bytes, rounded up to a multiple of 8.
  int32_t ModulusLength() const;
  // The length of n without its leading zero bytes: (bits of n + 7) / 8, the length of every
  // block of the key.
  int32_t ModulusBytes() const;
  // n and d to the modulus length, p, q, dp, dq and qi to half of it (absent parts stay absent,
  // shorter ones get zero bytes in front, longer ones lose leading zero bytes only).
  int PadToModulusLength();
  // dp = d mod (p - 1), dq = d mod (q - 1) and qi = q^-1 mod p where missing, when d, p and q
  // are present.
  int ComputeCRT();
  // With d, p and q present: dp, dq and qi emptied and computed again.
  int RecomputeCRT();

  ByteString e, n, p, q, dp, dq, qi, d;
};

class DSAKeyParts : public KeyParts {
 public:
  DSAKeyParts() : KeyParts(1) {}
  ~DSAKeyParts() override { Clear(); }
  DSAKeyParts(const DSAKeyParts&) = delete;
  DSAKeyParts& operator=(const DSAKeyParts&) = delete;

  int Clear();
  int Copy(const DSAKeyParts& source);
  bool HasPublicKey() const;   // p, q, g and y
  bool HasPrivateKey() const;  // x, p, q and g
  // y = g^x mod p when the public key is incomplete and the private key complete.
  int ComputePublicKey();
  // p, g and y to L / 8 bytes and q and x to N / 8, with L from the length of p (a multiple of
  // 64 bits) and N from L and the length of q; only zero bytes are ever taken off a part.
  int PadToSizes();

  ByteString p, q, g, y, j, x, seed;
  int32_t counter = 0;
};

// Weierstrass curves use d, x and y; the Edwards and Montgomery curves (ids 3 to 6) the raw keys.
class ECKeyParts : public KeyParts {
 public:
  ECKeyParts() : KeyParts(3) {}
  ~ECKeyParts() override { Clear(); }
  ECKeyParts(const ECKeyParts&) = delete;
  ECKeyParts& operator=(const ECKeyParts&) = delete;

  int Clear();
  int Copy(const ECKeyParts& source) { return Assign(source, true); }
  // curveId, the cached curve, rawPublic, x and y, and with includePrivate d and rawPrivate.
  int Assign(const ECKeyParts& source, bool includePrivate);
  // A dotted OID or a curve name of the catalogue; 0, or -1 (curveId -1) when unknown.
  int SetCurveName(const char* oidOrName);

  bool IsEdDSACurve() const { return curveId == 3 || curveId == 4; }
  bool IsCurve25519Family() const { return curveId == 3 || curveId == 5; }
  bool IsCurve448Family() const { return curveId == 4 || curveId == 6; }
  bool IsRawKeyCurve() const { return curveId >= 3 && curveId <= 6; }
  bool IsPlatformCurve() const {
    return (curveId >= 0 && curveId <= 2) || (curveId >= 7 && curveId <= 10);
  }
  bool HasPublicKey() const;
  bool HasPrivateKey() const;
  // The own scalar of an agreement: rawPrivate on curves 3 to 6, else d.
  const ByteString& PrivateScalar() const { return IsRawKeyCurve() ? rawPrivate : d; }

  // The shared table curve of curveId (cached), or null.
  const ECCurve* GetCurve();
  // The SEC 1 encoding of (x, y) fitted to the curve's coordinate size; 1401 without a curve
  // or with a coordinate wider than the curve's.
  int EncodePublicPoint(bool compressed, ByteString& out);
  // Decodes a SEC 1 point into x and y with the key's curve; 1401 without a curve or for an
  // encoding that is not accepted (x and y then stay as they were).
  int SetPublicPoint(const uint8_t* bytes, int32_t length);
  // A CNG ECC key blob (magic, key length, X, Y and for a private blob d) on P-256, P-384 or
  // P-521 by its coordinate size; 1409 for any other size. The record changes only on success.
  int FromCNGBlob(const ByteString& blob);
  // The CNG ECC key blob of the key ("ECS" for signing, "ECK" for agreement, then the digit of
  // the curve and kind), X, Y and for a private blob d fitted to 32, 48 or 66 bytes. 1410 for
  // another curve; 0 with nothing written for a private blob of a key without d.
  int ToCNGBlob(bool privateBlob, bool agreement, ByteString& out) const;
  // Q = d G into x and y at the curve's coordinate size; 0x81000 without d, 1401 without a
  // usable curve.
  int DeriveWeierstrassPublic();
  // The missing public part from the private one (raw keys on curves 3 to 6, else d G); 0 when
  // there is nothing to do.
  int CompletePublicPart();

  ByteString d, x, y;
  int32_t curveId = 0;
  const ECCurve* curve = nullptr;  // not owned
  ByteString rawPublic, rawPrivate;
};

// The coordinate bytes of P-256, P-384 and P-521 (curves 0, 1, 2): 32, 48, 66; 0 for others.
int32_t NISTCurveCoordinateBytes(int32_t curveId);

// bytes right-aligned in width bytes, or with leading zero bytes removed while longer than width
// (non-zero bytes are never cut). A null input leaves out untouched.
int FitBytesToLength(const uint8_t* bytes, int32_t length, int32_t width, ByteString& out);

// The encoder of EC points: SEC 1 (0x04 x y, or 0x02/0x03 x) unless the EC engine installs
// its own.
using PointEncoder = int (*)(const ByteString& x, const ByteString& y, const ECCurve& curve,
                             bool compressed, ByteString& out);
void SetPointEncoder(PointEncoder encoder);
int EncodeECPoint(const ByteString& x, const ByteString& y, const ECCurve& curve, bool compressed,
                  ByteString& out);

}  // namespace tavrel

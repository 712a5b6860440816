// Key generation on every curve id, the completion of public parts and key validation.
#include <gtest/gtest.h>

#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/ec/ec_test_util.h"
#include "pubkey/edwards/x25519.h"

namespace tavrel {
namespace {

using test::ec::HexString;

// Every round takes a fresh key through three kinds of check: the sizes and ranges of its parts,
// the curve equation, and two further derivations from d that must reach the same point.
TEST(ECKeyGeneration, WeierstrassKeysHaveFullSizePartsAndSign) {
  for (const std::string& name : test::ec::WeierstrassCurveNames()) {
    ECKeyParts parts;
    const int32_t id = CurveIdFromName(name.c_str());
    ASSERT_EQ(0, GenerateKeyOnCurve(id, parts)) << name;
    const ECCurve& curve = test::ec::CurveByName(name);
    const test::ec::Numbers c(curve);
    // d is as long as n, not as the field: on secp160k1 n has 161 bits, so d takes (161 + 7) / 8 =
    // 21 bytes while x and y take 20.
    EXPECT_EQ(parts.d.Length(), (c.n.BitLength() + 7) / 8) << name;
    EXPECT_EQ(parts.x.Length(), curve.FieldSize());
    EXPECT_EQ(parts.y.Length(), curve.FieldSize());
    FixedBigInteger d, x, y;
    ASSERT_EQ(0, FixedBigInteger::FromByteString(parts.d, nullptr, d));
    EXPECT_FALSE(d.IsZero());
    // Together with the zero check this pins d to 1 .. n - 1, the range in which d G is never
    // infinity.
    EXPECT_TRUE(FixedBigInteger::IsGreater(c.n, d));
    // The coordinates are read against p to get the word count of the curve's other numbers; d is
    // a scalar and is read without a modulus.
    ASSERT_EQ(0, FixedBigInteger::FromByteString(parts.x, &c.p, x));
    ASSERT_EQ(0, FixedBigInteger::FromByteString(parts.y, &c.p, y));
    bool on = false;
    ASSERT_EQ(0, EcpIsOnCurve(x, y, c.a, c.b, c.p, c.reductionId, on));
    EXPECT_TRUE(on) << name;
    // The public part equals the binary multiplication's d G.
    EcAffinePoint q;
    d.Normalize();
    ASSERT_EQ(0, EcpMultiply(c.g, c.p, c.a, d, c.reductionId, q));
    // An equal x on the curve fixes the point up to the sign of y; the completion below compares y
    // as well.
    EXPECT_EQ(test::ec::FieldHex(q.x), test::ec::FieldHex(x)) << name;
    // Completion from d alone gives the same point.
    ECKeyParts privateOnly;
    privateOnly.curveId = id;
    privateOnly.d = parts.d;
    ASSERT_EQ(0, privateOnly.CompletePublicPart());
    EXPECT_TRUE(privateOnly.x.Equals(parts.x) && privateOnly.y.Equals(parts.y)) << name;
  }
}

// The first call creates the pair and the engine keeps it, so the second call must return the same
// x instead of a new key. The flag only decides whether d is handed out.
TEST(ECKeyGeneration, EngineGeneratesOnlyWithoutAPublicPart) {
  ECEngine engine;
  ECKeyParts out;
  ASSERT_EQ(0, engine.GenerateKey(false, out));
  EXPECT_EQ(out.curveId, 0);
  EXPECT_TRUE(out.d.IsEmpty());
  EXPECT_EQ(out.x.Length(), 32);
  ECKeyParts again;
  ASSERT_EQ(0, engine.GenerateKey(true, again));
  EXPECT_TRUE(again.x.Equals(out.x));
  EXPECT_EQ(again.d.Length(), 32);
  const std::vector<uint8_t> hash(32, 7);
  ByteString sig;
  ASSERT_EQ(0, engine.Sign(hash.data(), 32, sig));
  // The verifier is given the public half alone, so this also shows that the first call's output
  // is a usable key.
  ECEngine verifier;
  ASSERT_EQ(0, verifier.SetKey(out));
  int32_t valid = 0;
  ASSERT_EQ(0, verifier.Verify(hash.data(), 32, sig.Bytes(), sig.Length(), valid));
  EXPECT_EQ(valid, 1);
  ECEngine unknown;
  // An id outside the table has to surface as an error from GenerateKey.
  unknown.key.curveId = 99;
  EXPECT_EQ(unknown.GenerateKey(true, out), kResultECUnknownCurve);
}

TEST(ECKeyGeneration, RawKeysAreClampedAndComplete) {
  // An unclamped random key would pass the X25519 checks with a chance of 1 in 32 (three low bits
  // clear, top two bits 01), so eight rounds leave about 1 in 2^40.
  for (int i = 0; i < 8; ++i) {
    ECKeyParts x25519;
    ASSERT_EQ(0, GenerateKeyOnCurve(5, x25519));
    ASSERT_EQ(x25519.rawPrivate.Length(), 32);
    EXPECT_EQ(x25519.rawPrivate.Bytes()[0] % 8, 0);
    EXPECT_GE(x25519.rawPrivate.Bytes()[31], 0x40);
    EXPECT_LE(x25519.rawPrivate.Bytes()[31], 0x7f);
    ByteString expected;
    ASSERT_EQ(0, X25519::PublicFromPrivate(x25519.rawPrivate, expected));
    EXPECT_TRUE(expected.Equals(x25519.rawPublic));
    ECKeyParts x448;
    ASSERT_EQ(0, GenerateKeyOnCurve(6, x448));
    // X448 clears two low bits rather than three and sets the top bit of its last byte, number 55
    // of 0 .. 55.
    EXPECT_EQ(x448.rawPrivate.Bytes()[0] % 4, 0);
    EXPECT_GE(x448.rawPrivate.Bytes()[55], 0x80);
  }
  for (int32_t id : {3, 4}) {
    ECKeyParts parts;
    ASSERT_EQ(0, GenerateRawCurveKey(id, parts));
    EXPECT_EQ(parts.rawPublic.Length(), CurveFieldSize(id));
    ECKeyParts privateOnly;
    privateOnly.curveId = id;
    privateOnly.rawPrivate = parts.rawPrivate;
    ASSERT_EQ(0, privateOnly.CompletePublicPart());
    EXPECT_TRUE(privateOnly.rawPublic.Equals(parts.rawPublic));
  }
  ECKeyParts none;
  // Id 0 is a Weierstrass curve with d, x and y, so the raw generator refuses it.
  EXPECT_EQ(GenerateRawCurveKey(0, none), kResultECUnknownCurve);
  // A present public part is left alone, even when it does not match.
  ECKeyParts mismatched;
  ASSERT_EQ(0, GenerateKeyOnCurve(0, mismatched));
  mismatched.x = HexString("01");
  ASSERT_EQ(0, mismatched.CompletePublicPart());
  EXPECT_EQ(mismatched.x.Length(), 1);
  ECKeyParts noD;
  // Without d the explicit derivation reports an error.
  EXPECT_EQ(noD.DeriveWeierstrassPublic(), kResultECNoPrivateScalar);
}

TEST(ECKeyGeneration, ValidationIsPresenceAndSize) {
  struct Case {
    int32_t curveId;
    int32_t publicSize, privateSize;
    bool d, x, y;
    int expected;
  } cases[] = {
      {5, 32, 0, false, false, false, 1}, {5, 31, 0, false, false, false, 0},
      {4, 0, 56, false, false, false, 0}, {4, 57, 57, false, false, false, 1},
      {3, 0, 0, false, false, false, 0},  {0, 0, 0, false, true, false, 0},
      {0, 0, 0, true, false, false, 1},   {0, 0, 0, false, true, true, 1},
      {-1, 0, 0, true, true, true, 0},
  };
  for (const Case& c : cases) {
    ECKeyParts parts;
    parts.curveId = c.curveId;
    // A size of 0 leaves the part empty. The bytes are not filled in, as only their number matters
    // to the expected result.
    if (c.publicSize) parts.rawPublic.SetLength(c.publicSize);
    if (c.privateSize) parts.rawPrivate.SetLength(c.privateSize);
    if (c.d) parts.d = HexString("01");
    if (c.x) parts.x = HexString("01");
    if (c.y) parts.y = HexString("01");
    // The result is reduced to zero or non-zero before the comparison. For id 5 a public part of
    // 32 bytes passes and one of 31 fails; for id 0, d alone or x with y is enough, but x alone is
    // not.
    EXPECT_EQ(ValidateECKey(parts) != 0, c.expected == 1) << c.curveId;
  }
}

}  // namespace
}  // namespace tavrel

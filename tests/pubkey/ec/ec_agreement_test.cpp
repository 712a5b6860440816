// ECDH: Wycheproof agreement cases (invalid-curve points refused with 1401), the agreement
// checks and the Montgomery-curve dispatch.
#include <gtest/gtest.h>

#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/ec/ec_point_encoding.h"
#include "pubkey/ec/ec_test_util.h"

namespace tavrel {
namespace {

// The 32-bit Windows build under Wine runs every third vector; natively all of them run.
#ifdef _WIN32
constexpr size_t kCaseStride = 3;
#else
constexpr size_t kCaseStride = 1;
#endif

using test::BytesHex;
using test::ec::HexString;

// The parameter is a curve name as the reference script prints it. The test compares it with the
// first field of each line, so a failure names the curve it belongs to.
class WycheproofECDH : public ::testing::TestWithParam<std::string> {};

TEST_P(WycheproofECDH, AgreementsOfTheCurve) {
  // Static, so instances that share a process run the script once. In each line, f[0] is the
  // curve, f[1] the case label used in messages, f[2] the verdict, f[3] the peer point, f[4] the
  // private scalar and f[5] the expected Z.
  static const std::vector<std::string> lines = test::ReferenceLines(
      "ec/wycheproof_ecdh.py",
      test::Cat("'", test::PeerPath(test::VectorPath("wycheproof/testvectors_v1")), "'"));
  ASSERT_GT(lines.size(), 1500u);
  int valid = 0;
  // The stride counts lines of the whole list, before the curve filter.
  for (size_t i = 0; i < lines.size(); i += kCaseStride) {
    const std::vector<std::string> f = test::Split(lines[i]);
    ASSERT_EQ(f.size(), 6u);
    if (f[0] != GetParam()) continue;
    ECKeyParts peer;
    peer.curveId = CurveIdFromName(f[0].c_str());
    ASSERT_GE(peer.curveId, 0) << f[0];
    const ByteString point = HexString(f[3]);
    bool accepted = false;
    int code =
        DecodeECPoint(point.Bytes(), point.Length(), *peer.GetCurve(), accepted, peer.x, peer.y);
    ASSERT_EQ(code, 0);
    ByteString z;
    // DecodeECPoint reports a refused point through accepted while still returning 0. Mapping that
    // refusal to the agreement's own code lets an invalid case pass whether decoding or ECAgreeRaw
    // stops it.
    code = accepted ? ECAgreeRaw(HexString(f[4]), peer, z) : kResultECInvalidCurve;
    if (f[2] == "valid") {
      ++valid;
      ASSERT_EQ(code, 0) << f[1];
      EXPECT_EQ(BytesHex(z), f[5]) << f[1];
    } else if (f[2] == "invalid") {
      EXPECT_EQ(code, kResultECInvalidCurve) << f[1];
    }
  }
  // Keeps a curve without matching lines from passing with nothing checked. Integer division gives
  // 20 / 3 = 6, so a stride of 3 needs at least 7 valid cases and a stride of 1 needs 21.
  EXPECT_GT(valid, 20 / static_cast<int>(kCaseStride));
}

INSTANTIATE_TEST_SUITE_P(Curves, WycheproofECDH,
                         ::testing::Values("secp256r1", "secp384r1", "secp521r1", "secp256k1",
                                           "brainpoolp224r1", "brainpoolp256r1", "brainpoolp320r1",
                                           "brainpoolp384r1", "brainpoolp512r1"));

TEST(ECDH, BothSidesAgreeAndChecksHold) {
  ECKeyParts alice, bob;
  ASSERT_EQ(0, GenerateKeyOnCurve(2, alice));
  ASSERT_EQ(0, GenerateKeyOnCurve(2, bob));
  ByteString z1, z2;
  ASSERT_EQ(0, AgreementPreCheck(alice, bob));
  ASSERT_EQ(0, ECAgreeRaw(alice.d, bob, z1));
  ASSERT_EQ(0, ECAgreeRaw(bob.d, alice, z2));
  // Z keeps the full field width: 521 bits round up to 66 bytes.
  EXPECT_EQ(z1.Length(), 66);
  EXPECT_TRUE(z1.Equals(z2));

  ECKeyParts other;
  ASSERT_EQ(0, GenerateKeyOnCurve(0, other));
  EXPECT_EQ(AgreementPreCheck(alice, other), kResultECCurveMismatch);
  ECKeyParts publicOnly;
  ASSERT_EQ(0, publicOnly.Assign(alice, false));
  EXPECT_EQ(AgreementPreCheck(publicOnly, bob), kResultECNoPrivateKey);
  ECKeyParts empty;
  // The curve matches alice's, so the missing public key is what remains to be refused.
  empty.curveId = 2;
  EXPECT_EQ(AgreementPreCheck(alice, empty), kResultECNoPublicKey);

  // A coordinate of p itself, one wider than p after its zeros, and a zero scalar: 1401, no Z.
  ECKeyParts bad;
  ASSERT_EQ(0, bad.Assign(bob, false));
  bad.x = bad.GetCurve()->p;
  ByteString z;
  EXPECT_EQ(ECAgreeRaw(alice.d, bad, z), kResultECInvalidCurve);
  // The prefix makes the value 2^528 + x in 68 bytes. Code that kept just the low 66 bytes would
  // see bob's valid x and accept it.
  bad.x = HexString("0001");
  bad.x.AppendString(bob.x);
  EXPECT_EQ(ECAgreeRaw(alice.d, bad, z), kResultECInvalidCurve);
  EXPECT_EQ(ECAgreeRaw(HexString("00"), bob, z), kResultECInvalidCurve);
  // z has been passed to three refused agreements and must still be empty.
  EXPECT_TRUE(z.IsEmpty());

  // X25519 through the same entry.
  ECKeyParts x1, x2;
  ASSERT_EQ(0, GenerateKeyOnCurve(5, x1));
  ASSERT_EQ(0, GenerateKeyOnCurve(5, x2));
  ASSERT_EQ(0, ECAgreeRaw(x1.PrivateScalar(), x2, z1));
  ASSERT_EQ(0, ECAgreeRaw(x2.PrivateScalar(), x1, z2));
  EXPECT_EQ(z1.Length(), 32);
  EXPECT_TRUE(z1.Equals(z2));
}

}  // namespace
}  // namespace tavrel

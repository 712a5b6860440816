// Interoperation of ECDSA and ECDH with openssl's command line and python3-cryptography on every
// Weierstrass curve of the table: their signatures verify here, ours verify there, both sides of
// an exchange derive the same Z, and openssl's compressed points decode to the key's point.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/ec/ec_point_encoding.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/ec/ec_test_util.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::BytesHex;
using test::Cat;
using test::ec::HashOf;
using test::ec::HexString;

TEST(ECInteroperation, OpensslAndCryptographyBothWays) {
  test::PeerDir dir(test::CurrentTestName() + "-keys");
  std::string curves;
  for (const std::string& name : test::ec::WeierstrassCurveNames()) curves += " " + name;
  const std::vector<std::string> peerKeys =
      test::ReferenceLines("ec/ec_peer.py", Cat("keys ", dir.unix, curves));
  std::set<std::string> seen;
  std::ofstream ours(dir.Host("ours.txt"));
  for (const std::string& line : peerKeys) {
    const std::vector<std::string> f = test::Split(line);
    ASSERT_EQ(f.size(), 8u) << line;
    const std::string& curve = f[0];
    const std::string& source = f[1];
    seen.insert(source + " " + curve);
    ECKeyParts theirs;
    theirs.curveId = CurveIdFromName(curve.c_str());
    ASSERT_GE(theirs.curveId, 0) << curve;
    theirs.x = HexString(f[3]);
    theirs.y = HexString(f[4]);
    const std::vector<uint8_t> hash = HashOf(kHashSHA256, test::HexBytes(f[5]));

    // Their signature (DER from openssl, DER from cryptography) verifies with their point.
    ECEngine verifier;
    ASSERT_EQ(0, verifier.SetKey(theirs));
    const ByteString theirSignature = HexString(f[6]);
    int32_t valid = 0;
    ASSERT_EQ(0, verifier.Verify(hash.data(), 32, theirSignature.Bytes(), theirSignature.Length(),
                                 valid));
    EXPECT_EQ(valid, 1) << source << " " << curve;

    if (f[7] != "-") {
      const ByteString compressed = HexString(f[7]);
      ByteString x, y;
      bool accepted = false;
      ASSERT_EQ(0, DecodeECPoint(compressed.Bytes(), compressed.Length(), *theirs.GetCurve(),
                                 accepted, x, y));
      EXPECT_TRUE(accepted) << curve;
      EXPECT_EQ(BytesHex(x), f[3]) << curve;
      EXPECT_EQ(BytesHex(y), f[4]) << curve;
    }

    // Our key signs the message's hash (DER for the peer) and derives Z with their point.
    ECEngine signer;
    ECKeyParts own;
    ASSERT_EQ(0, GenerateKeyOnCurve(theirs.curveId, own));
    ASSERT_EQ(0, signer.SetKey(own));
    ByteString raw, der, z;
    ASSERT_EQ(0, signer.Sign(hash.data(), 32, raw));
    const int32_t half = raw.Length() / 2;
    ASSERT_EQ(0, BuildDERSignature(raw.Bytes(), half, raw.Bytes() + half, half, der));
    ASSERT_EQ(0, ECAgreeRaw(own.d, theirs, z));
    EXPECT_EQ(z.Length(), theirs.GetCurve()->FieldSize());
    ours << curve << " " << source << " " << f[2] << " " << BytesHex(own.x) << " "
         << BytesHex(own.y) << " " << f[5] << " " << BytesHex(der) << " " << BytesHex(z) << "\n";
  }
  ours.close();
  EXPECT_EQ(seen.size(), 21u + 7u);  // openssl on every curve, cryptography on seven

  const std::vector<std::string> verdicts =
      test::ReferenceLines("ec/ec_peer.py", Cat("check ", dir.unix, " ", dir.Unix("ours.txt")));
  ASSERT_EQ(verdicts.size(), peerKeys.size());
  for (const std::string& verdict : verdicts) {
    const std::vector<std::string> f = test::Split(verdict);
    ASSERT_EQ(f.size(), 4u) << verdict;
    EXPECT_EQ(f[2], "verified") << verdict;
    EXPECT_EQ(f[3], "same-z") << verdict;
  }
}

}  // namespace
}  // namespace tavrel

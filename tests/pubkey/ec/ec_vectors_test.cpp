// The ACVP and pyca EC vectors of the shared folder: key and signature verification,
// deterministic signatures, the KAS shared secrets with and without the concatenation KDF, the
// RFC 7027 exchanges and openssl's compressed points.
#include <gtest/gtest.h>

#include <map>

#include "crypto/hash/hmac_object.h"
#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_derivation.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_point_encoding.h"
#include "pubkey/ec/ec_test_util.h"

namespace tavrel {
namespace {

using test::BytesHex;
using test::ec::HexString;

// The script runs once per process, on first use, and all tests share the split lines. Field 0 of
// a line is its kind, and the meaning of the other fields depends on that kind.
const std::vector<std::vector<std::string>>& Vectors() {
  static const std::vector<std::vector<std::string>> cases = [] {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : test::ReferenceLines(
             "ec/ec_vectors.py", test::Cat("'", test::PeerPath(test::VectorPath("")), "'")))
      out.push_back(test::Split(line));
    return out;
  }();
  return cases;
}

void SetPublic(ECKeyParts& parts, const std::string& curve, const std::string& x,
               const std::string& y) {
  parts.curveId = CurveIdFromName(curve.c_str());
  // An unknown curve name gives a negative id and is reported here, next to its cause, rather than
  // as a later failure of the key.
  EXPECT_GE(parts.curveId, 0) << curve;
  parts.x = HexString(x);
  parts.y = HexString(y);
}

std::vector<uint8_t> Digest(const std::string& hashName, const std::string& message) {
  HashObject hash;
  EXPECT_EQ(0, hash.SetAlgorithmByName(hashName.c_str())) << hashName;
  const std::vector<uint8_t> bytes =
      message == "-" ? std::vector<uint8_t>() : test::HexBytes(message);
  ByteString out;
  EXPECT_EQ(0, hash.HashData(bytes.data(), static_cast<uint32_t>(bytes.size()), out));
  return {out.Bytes(), out.Bytes() + out.Length()};
}

// 1 when the signature r || s (each fitted to n's length) verifies.
int32_t VerifyRS(const std::vector<std::string>& f) {
  ECEngine engine;
  ECKeyParts key;
  SetPublic(key, f[1], f[4], f[5]);
  EXPECT_EQ(0, engine.SetKey(key));
  // Both halves need the same width, or the border between r and s would be lost once they are
  // joined. On secp521r1 each takes (521 + 7) / 8 = 66 bytes, 132 together.
  const int32_t size = (engine.key.GetCurve()->BitSize() + 7) / 8;
  ByteString r, s;
  const ByteString rIn = HexString(f[6]), sIn = HexString(f[7]);
  EXPECT_EQ(0, FitBytesToLength(rIn.Bytes(), rIn.Length(), size, r));
  EXPECT_EQ(0, FitBytesToLength(sIn.Bytes(), sIn.Length(), size, s));
  r.AppendString(s);
  const std::vector<uint8_t> hash = Digest(f[2], f[3]);
  // Starting at -1 keeps a result that Verify never wrote apart from both 0 and 1.
  int32_t valid = -1;
  EXPECT_EQ(0, engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), r.Bytes(), r.Length(),
                             valid));
  return valid;
}

// The peer-point check of an agreement: 1 when the point is accepted.
int32_t PointAccepted(const std::string& curve, const std::string& x, const std::string& y) {
  ECKeyParts peer;
  SetPublic(peer, curve, x, y);
  ByteString z;
  // With the private scalar 1 the agreement adds no difficulty of its own, so its result reflects
  // the peer's point. Only kResultECInvalidCurve counts as a refusal; any other error fails the
  // test.
  const int code = ECAgreeRaw(HexString("01"), peer, z);
  EXPECT_TRUE(code == 0 || code == kResultECInvalidCurve) << code;
  return code == 0 ? 1 : 0;
}

// Whether d G is the point (x, y).
bool PublicMatches(const std::string& curve, const std::string& d, const std::string& x,
                   const std::string& y) {
  ECKeyParts key;
  key.curveId = CurveIdFromName(curve.c_str());
  key.d = HexString(d);
  // A failed derivation is a plain mismatch and no test failure, because the calling line may
  // itself be expected to fail.
  if (key.DeriveWeierstrassPublic() != 0) return false;
  const ByteString wantX = HexString(x), wantY = HexString(y);
  ByteString fx, fy;
  // The derived coordinates set the width, and the reference values are fitted to it so that
  // Equals compares strings of the same length.
  EXPECT_EQ(0, FitBytesToLength(wantX.Bytes(), wantX.Length(), key.x.Length(), fx));
  EXPECT_EQ(0, FitBytesToLength(wantY.Bytes(), wantY.Length(), key.y.Length(), fy));
  return key.x.Equals(fx) && key.y.Equals(fy);
}

// The other tests skip lines of foreign kinds, so a kind that vanished could go unnoticed:
// CompressedPointsDecode would loop over nothing and pass. The counts here rule that out.
TEST(ECVectors, EveryKindIsPresent) {
  std::map<std::string, int> kinds;
  for (const auto& f : Vectors()) ++kinds[f[0]];
  EXPECT_EQ(kinds["keyver"], 3);
  EXPECT_GE(kinds["sigver"], 255);
  EXPECT_EQ(kinds["detecdsa"], 12);
  EXPECT_GE(kinds["kas"], 1);
  EXPECT_EQ(kinds["fax"], 540);
  EXPECT_EQ(kinds["ecdh"], 6);
  EXPECT_EQ(kinds["point"], 4);
}

TEST(ECVectors, KeyAndSignatureVerification) {
  int passed = 0;
  for (const auto& f : Vectors()) {
    if (f[0] == "keyver") {
      // Field 4 is the expected verdict, 1 for a point that must be accepted and 0 for one that
      // must be refused.
      EXPECT_EQ(PointAccepted(f[1], f[2], f[3]), std::stoi(f[4])) << f[1] << " " << f[2];
    } else if (f[0] == "sigver") {
      ASSERT_EQ(f.size(), 9u);
      const int32_t expected = std::stoi(f[8]);
      // A sigVer case whose point is off the curve fails at the key, before the signature.
      const int32_t got = PointAccepted(f[1], f[4], f[5]) ? VerifyRS(f) : 0;
      EXPECT_EQ(got, expected) << f[1] << " " << f[2] << " " << f[3].substr(0, 16);
      passed += expected;
    } else if (f[0] == "detecdsa") {
      // These lines share the field order of sigver up to s, which lets VerifyRS read both. The
      // signatures are verified, not produced again.
      EXPECT_EQ(VerifyRS(f), 1) << f[1] << " " << f[2];
    }
  }
  // This counts expected successes. Without enough of them, a verifier that refuses everything
  // could satisfy the sigver lines.
  EXPECT_GT(passed, 40);
}

TEST(ECVectors, SharedSecretsAndTheirKDF) {
  int checked = 0;
  for (const auto& f : Vectors()) {
    if (f[0] == "kas" || f[0] == "ecdh") {
      ECKeyParts peer;
      SetPublic(peer, f[1], f[3], f[4]);
      ByteString z;
      const int code = ECAgreeRaw(HexString(f[2]), peer, z);
      const bool same = code == 0 && BytesHex(z) == f[5];
      // An ecdh line must always agree, while a kas line carries its verdict in field 6. The ||
      // stops early for ecdh, so field 6 is not read there.
      EXPECT_EQ(same, f[0] == "ecdh" || f[6] == "1") << f[0] << " " << f[1] << " " << f[5];
      ++checked;
    } else if (f[0] == "fax") {
      ASSERT_EQ(f.size(), 17u);
      const std::string& curve = f[1];
      ECKeyParts cavs;
      SetPublic(cavs, curve, f[5], f[6]);
      ByteString z;
      bool ok = ECAgreeRaw(HexString(f[7]), cavs, z) == 0 && BytesHex(z) == f[11];
      // A line may be marked as failing because of a key pair rather than Z, so both private keys
      // are multiplied out and compared with their public points.
      ok = ok && PublicMatches(curve, f[7], f[8], f[9]) && PublicMatches(curve, f[4], f[5], f[6]);
      // A "-" for the hash means the line has no KDF step, and Z with the key pairs decides alone.
      if (ok && f[2] != "-") {
        // The concatenation KDF to the DKM's length, then the HMAC-SHA-512 tag of the MacData,
        // which is the standard text and the nonce.
        const ByteString dkm = HexString(f[12]), macData = HexString(f[13]);
        ByteString derived;
        ASSERT_EQ(0, ConcatKDF(z, f[2].c_str(), dkm.Length(), HexString(f[10]), derived));
        HMACObject hmac;
        // The MAC key is our derived DKM and not the one in the line, so the tag also depends on
        // the derivation.
        ASSERT_EQ(0, hmac.Init(kHashSHA512, derived.Bytes(), derived.Length()));
        ByteString tag;
        ASSERT_EQ(0,
                  hmac.ComputeMAC(macData.Bytes(), static_cast<uint32_t>(macData.Length()), tag));
        // Field 3 is the tag length in bytes and the tag is compared as text, two digits a byte: a
        // length of 8 compares the first 16 digits.
        ok = f[13] == "5374616e646172642054657374204d657373616765" + f[14] && derived.Equals(dkm) &&
             BytesHex(tag).substr(0, 2 * std::stoul(f[3])) == f[15];
      }
      // All partial results end up in ok, which must equal the line's verdict; an altered line
      // that came out right would fail here too.
      EXPECT_EQ(ok, f[16] == "1") << curve << " " << f[2] << " " << f[11].substr(0, 16);
      ++checked;
    }
  }
  // 540 fax and 6 ecdh lines leave exactly one kas line. A change in the vectors has to be carried
  // over here and to EveryKindIsPresent.
  EXPECT_EQ(checked, 547);
}

TEST(ECVectors, CompressedPointsDecode) {
  for (const auto& f : Vectors()) {
    if (f[0] != "point") continue;
    ECKeyParts key;
    // The curve is set before the point, since recovering y from a compressed point needs the
    // curve's numbers.
    key.curveId = CurveIdFromName(f[1].c_str());
    const ByteString encoded = HexString(f[2]);
    ASSERT_EQ(0, key.SetPublicPoint(encoded.Bytes(), encoded.Length()));
    // The comparison is textual, so leading zeros count and the decoded coordinates must have the
    // full width of the reference.
    EXPECT_EQ(BytesHex(key.x), f[3]);
    EXPECT_EQ(BytesHex(key.y), f[4]);
  }
}

}  // namespace
}  // namespace tavrel

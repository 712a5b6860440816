// ECDSA of the EC engine: deterministic nonces, Wycheproof verification, signature and point
// encodings, and the engine's key checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/heap.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_point_encoding.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/ec/ec_test_util.h"
#include "pubkey/edwards/ed25519.h"

namespace tavrel {
namespace {

// The 32-bit Windows build under Wine runs every third vector; natively all of them run.
#ifdef _WIN32
constexpr size_t kCaseStride = 3;
#else
// The stride steps through the list of all curves together, and it also divides the lowest count
// the Wycheproof test accepts: 400 cases here, 133 with a stride of 3.
constexpr size_t kCaseStride = 1;
#endif

using test::BytesHex;
using test::HexBytes;
using test::ec::HashOf;
using test::ec::HexString;

// The terminating zero is left out, so "abc" gives 3 bytes and the hash covers just the
// characters.
std::vector<uint8_t> Text(const char* s) {
  return std::vector<uint8_t>(s, s + std::strlen(s));
}

// ASSERT_EQ needs a void function and returns from this helper alone: after a refused key the
// calling test is marked as failed but goes on running.
void SetKey(ECEngine& engine, const char* curve, const char* d, const char* x, const char* y) {
  ECKeyParts parts;
  parts.curveId = CurveIdFromName(curve);
  parts.d = HexString(d);
  parts.x = HexString(x);
  parts.y = HexString(y);
  ASSERT_EQ(0, engine.SetKey(parts));
}

// The key of the P-256 examples of RFC 6979, appendix A.2.5.
constexpr const char* kD = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
// The public point that belongs to kD, as two 32-byte coordinates. The tests also hand in the
// parts singly to provoke the engine's missing-key codes.
constexpr const char* kX = "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6";
constexpr const char* kY = "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";

// A deterministic nonce makes the signature a pure function of key and hash, so it can be compared
// byte for byte with a fixed value. The same engine then verifies its own output.
TEST(ECDSA, DeterministicNoncesOfP256) {
  ECEngine engine;
  SetKey(engine, "secp256r1", kD, kX, kY);
  struct Case {
    uint32_t hashId;
    const char* message;
    // r followed by s, each padded to 32 bytes, so 128 hex digits without any DER framing.
    const char* signature;
  } cases[] = {
      {kHashSHA256, "sample",
       "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
       "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
      {kHashSHA1, "sample",
       "61340c88c3aaebeb4f6d667f672ca9759a6ccaa9fa8811313039ee4a35471d32"
       "6d7f147dac089441bb2e2fe8f7a3fa264b9c475098fdcf6e00d7c996e1b8b7eb"},
      // The first candidate k of this message is above n and is rejected.
      {kHashSHA256, "wv[vnX",
       "efd9073b652e76da1b5a019c0e4a2e3fa529b035a6abb91ef67f0ed7a1f21234"
       "3db4706c9d9f4a4fe13bb5e08ef0fab53a57dbab2061c83a35fa411c68d2ba33"},
  };
  for (const Case& c : cases) {
    // The length follows the hash: 32 bytes for SHA-256 but 20 for SHA-1, so the second case also
    // covers a hash shorter than the order.
    const std::vector<uint8_t> hash = HashOf(c.hashId, Text(c.message));
    ByteString sig;
    ASSERT_EQ(0, engine.Sign(hash.data(), static_cast<int32_t>(hash.size()), sig));
    EXPECT_EQ(BytesHex(sig), c.signature) << c.message;
    int32_t valid = 0;
    ASSERT_EQ(0, engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), sig.Bytes(),
                               sig.Length(), valid));
    EXPECT_EQ(valid, 1);
  }
}

// The parameter is a curve name. It is compared with the first field of each reference line, which
// gives one test instance per curve over one common list.
class WycheproofECDSA : public ::testing::TestWithParam<std::string> {};

// An invalid vector may verify only when its (r, s) is the point: the parser reads lax forms
// (BER lengths, missing zeros, bytes after the SEQUENCE) on purpose, so such a signature must
// differ from the canonical encoding of the r and s it carries.
bool CanonicalSignature(const std::vector<uint8_t>& sig, int32_t nBytes) {
  ByteString r, s;
  // Encoding the parsed r and s again gives the minimal form, so a lax input differs from it. A
  // SEQUENCE length written 82 00 06, for instance, comes back as the single byte 06.
  if (ParseDERSignature(sig.data(), static_cast<int32_t>(sig.size()), r, s)) {
    ByteString der;
    EXPECT_EQ(0, BuildDERSignature(r.Bytes(), r.Length(), s.Bytes(), s.Length(), der));
    return der.EqualsBytes(sig.data(), static_cast<int32_t>(sig.size()));
  }
  // What does not parse is taken as the raw form, which is canonical when it holds exactly two
  // halves of nBytes: 64 bytes for P-256.
  return static_cast<int32_t>(sig.size()) == 2 * nBytes;
}

TEST_P(WycheproofECDSA, VerifiesEveryCaseOfTheCurve) {
  // Static, so the reference script runs once per process and the curve instances that follow
  // reuse its lines. The vector path is quoted because it is passed on as a command argument.
  static const std::vector<std::string> lines = test::ReferenceLines(
      "ec/wycheproof_ecdsa.py",
      test::Cat("'", test::PeerPath(test::VectorPath("wycheproof/testvectors_v1")), "'"));
  // Guards against a cut-off list, which the loop below would accept as long as enough cases of
  // this curve were left in it.
  ASSERT_GT(lines.size(), 9000u);
  int checked = 0;
  std::vector<std::string> lenient;
  for (size_t i = 0; i < lines.size(); i += kCaseStride) {
    const std::vector<std::string> f = test::Split(lines[i]);
    // The fields are curve name, numeric hash id, case label, verdict, a note for failure
    // messages, x, y, message and signature.
    ASSERT_EQ(f.size(), 9u);
    if (f[0] != GetParam()) continue;
    ECEngine engine;
    ECKeyParts parts;
    // No private part is set: x and y are enough for Verify.
    parts.curveId = CurveIdFromName(f[0].c_str());
    parts.x = HexString(f[5]);
    parts.y = HexString(f[6]);
    ASSERT_EQ(0, engine.SetKey(parts));
    // A dash marks an empty field, so it becomes an empty vector and is not read as hex.
    const std::vector<uint8_t> msg = f[7] == "-" ? std::vector<uint8_t>() : HexBytes(f[7]);
    const std::vector<uint8_t> sig = f[8] == "-" ? std::vector<uint8_t>() : HexBytes(f[8]);
    const std::vector<uint8_t> hash = HashOf(static_cast<uint32_t>(std::stoi(f[1])), msg);
    // With -1 a result that Verify left unwritten fails the valid cases, and in the invalid ones
    // it counts as accepted and reaches the encoding check.
    int32_t valid = -1;
    // The return code must be 0 even for malformed signatures; the verdict travels in valid alone.
    ASSERT_EQ(0, engine.Verify(hash.data(), static_cast<int32_t>(hash.size()), sig.data(),
                               static_cast<int32_t>(sig.size()), valid))
        << f[2];
    ++checked;
    // A verdict other than "valid" or "invalid" asks for nothing beyond the return code 0.
    if (f[3] == "valid") {
      EXPECT_EQ(valid, 1) << f[2];
    } else if (f[3] == "invalid" && valid) {
      // The raw form is sized by the order n, not by the field.
      const int32_t nBytes = (test::ec::CurveByName(f[0]).n.Length());
      EXPECT_FALSE(CanonicalSignature(sig, nBytes)) << f[2] << " " << f[4];
      lenient.push_back(f[2]);
    }
  }
  // A curve name that matches no line would leave the count at 0 and fail here, so a misspelt
  // parameter cannot pass unnoticed.
  EXPECT_GT(checked, 400 / static_cast<int>(kCaseStride));
  // Goes into the test report as information; it does not decide whether the test passes.
  RecordProperty("laxEncodingsAccepted", static_cast<int>(lenient.size()));
}

INSTANTIATE_TEST_SUITE_P(Curves, WycheproofECDSA,
                         ::testing::Values("secp256r1", "secp384r1", "secp521r1", "secp256k1",
                                           "brainpoolp224r1", "brainpoolp256r1", "brainpoolp320r1",
                                           "brainpoolp384r1", "brainpoolp512r1"));

// Every allocation of a signature made to fail in turn, on a fresh engine: 200 or a valid
// signature, and the engine signs validly right after.
TEST(ECDSA, FailedAllocationsGive200AndLeaveNoStateBehind) {
  const std::vector<uint8_t> hash = HashOf(kHashSHA256, Text("abc"));
  bool passed = false;
  // Each round lets one more allocation succeed, and the first signature that completes ends the
  // loop. The bound of 5000 stops a Sign that would never succeed.
  for (long allowed = 0; allowed < 5000 && !passed; ++allowed) {
    // A fresh engine per round, with its key set before the failure is armed, so that Sign is the
    // call that runs short of memory.
    ECEngine engine;
    SetKey(engine, "secp256r1", kD, kX, kY);
    ByteString sig;
    plat::SetHeapFailureAfter(allowed);
    const int rc = engine.Sign(hash.data(), 32, sig);
    // Disarmed before the checks, because the Verify and Sign calls below need the heap again.
    plat::SetHeapFailureAfter(-1);
    ASSERT_TRUE(rc == 0 || rc == 200) << allowed << ": " << rc;
    passed = rc == 0;
    int32_t valid = 0;
    if (passed) {
      ASSERT_EQ(0, engine.Verify(hash.data(), 32, sig.Bytes(), sig.Length(), valid));
      EXPECT_EQ(valid, 1) << allowed;
    }
    // This second signature uses the engine that has just failed: half-built state kept from the
    // failed call would show up here.
    ByteString next;
    ASSERT_EQ(0, engine.Sign(hash.data(), 32, next)) << allowed;
    ASSERT_EQ(0, engine.Verify(hash.data(), 32, next.Bytes(), next.Length(), valid));
    EXPECT_EQ(valid, 1) << allowed;
  }
  EXPECT_TRUE(passed);
}

TEST(ECDSA, SignatureSizesRangesAndTruncation) {
  ECEngine p256;
  SetKey(p256, "secp256r1", kD, kX, kY);
  // SHA-512 on P-256: only the leftmost 256 bits count, in signing and in verification.
  const std::vector<uint8_t> h512 = HashOf(kHashSHA512, Text("abc"));
  ByteString sig;
  ASSERT_EQ(0, p256.Sign(h512.data(), 64, sig));
  EXPECT_EQ(sig.Length(), 64);
  int32_t valid = 0;
  // Signing took 64 bytes and verification takes the first 32 of them. This passes only if Sign
  // ignored the second half.
  ASSERT_EQ(0, p256.Verify(h512.data(), 32, sig.Bytes(), sig.Length(), valid));
  EXPECT_EQ(valid, 1);
  // A 20-byte hash is used whole.
  ASSERT_EQ(0, p256.Sign(h512.data(), 20, sig));
  ASSERT_EQ(0, p256.Verify(h512.data(), 20, sig.Bytes(), sig.Length(), valid));
  EXPECT_EQ(valid, 1);
  // 21 bytes are 168 bits, still below the 256 of the order, so the extra byte counts and makes a
  // different number.
  ASSERT_EQ(0, p256.Verify(h512.data(), 21, sig.Bytes(), sig.Length(), valid));
  EXPECT_EQ(valid, 0);
  // The same signature in DER, and with a leading zero in r.
  ByteString der;
  ASSERT_EQ(0, BuildDERSignature(sig.Bytes(), 32, sig.Bytes() + 32, 32, der));
  ASSERT_EQ(0, p256.Verify(h512.data(), 20, der.Bytes(), der.Length(), valid));
  EXPECT_EQ(valid, 1);

  // r or s of 0 or n: not valid, code 0.
  const std::string n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
  const std::string zero(64, '0');
  const std::string r = BytesHex(sig.Bytes(), 32), s = BytesHex(sig.Bytes() + 32, 32);
  // Each value spoils one half and keeps the other correct, so the refusal has to come from the
  // range check of that half. All four stay 64 bytes long.
  for (const std::string& bad : {zero + s, r + zero, n + s, r + n}) {
    const std::vector<uint8_t> b = HexBytes(bad);
    valid = -1;
    ASSERT_EQ(0, p256.Verify(h512.data(), 20, b.data(), 64, valid));
    EXPECT_EQ(valid, 0) << bad;
  }
  // An empty signature is also a verdict of 0 and not an error code.
  ASSERT_EQ(0, p256.Verify(h512.data(), 20, sig.Bytes(), 0, valid));
  EXPECT_EQ(valid, 0);

  // P-521 signatures are 132 bytes and their DER takes the long length form.
  ECEngine p521;
  ECKeyParts parts;
  parts.curveId = CurveIdFromName("secp521r1");
  // With d = 1 the public point is the generator itself, so x and y come straight from the curve,
  // padded to the 66 bytes of the field.
  parts.d = HexString("01");
  const test::ec::Numbers c(test::ec::CurveByName("secp521r1"));
  parts.x = test::ec::FixedBytes(c.g.x, 66);
  parts.y = test::ec::FixedBytes(c.g.y, 66);
  ASSERT_EQ(0, p521.SetKey(parts));
  ASSERT_EQ(0, p521.Sign(h512.data(), 64, sig));
  EXPECT_EQ(sig.Length(), 132);
  ASSERT_EQ(0, BuildDERSignature(sig.Bytes(), 66, sig.Bytes() + 66, 66, der));
  // Two INTEGERs of about 66 bytes with 2-byte headers come to about 136 bytes. A one-byte length
  // ends at 127, so 0x81 precedes the length.
  EXPECT_EQ(der.Bytes()[1], 0x81);
  ASSERT_EQ(0, p521.Verify(h512.data(), 64, der.Bytes(), der.Length(), valid));
  EXPECT_EQ(valid, 1);
}

TEST(ECDSA, MissingKeyPartsAndHash) {
  ECEngine engine;
  ECKeyParts parts;
  parts.curveId = 0;
  parts.d = HexString(kD);
  // SetKey takes a private key without its public point; the gap is reported later, by Sign.
  ASSERT_EQ(0, engine.SetKey(parts));
  const std::vector<uint8_t> h = HashOf(kHashSHA256, Text("x"));
  ByteString sig;
  EXPECT_EQ(engine.Sign(h.data(), 32, sig), kResultECNoPublicKey);
  SetKey(engine, "secp256r1", kD, kX, kY);
  EXPECT_EQ(engine.Sign(nullptr, 32, sig), kResultECNoHash);
  EXPECT_EQ(engine.Sign(h.data(), 0, sig), kResultECNoHash);
  ECKeyParts publicOnly;
  publicOnly.curveId = 0;
  publicOnly.x = HexString(kX);
  publicOnly.y = HexString(kY);
  // The engine held a full key until now. The code below shows that a new key replaces the old one
  // whole and that no earlier d is kept.
  ASSERT_EQ(0, engine.SetKey(publicOnly));
  EXPECT_EQ(engine.Sign(h.data(), 32, sig), kResultECNoPrivateKey);
  ECKeyParts xOnly;
  xOnly.curveId = 0;
  xOnly.x = HexString(kX);
  // One coordinate without the other is refused by SetKey, while ValidateECKey returns 0 for the
  // same parts. A 0 from the latter does not promise that SetKey will succeed.
  EXPECT_EQ(engine.SetKey(xOnly), kResultECInvalidCurve);
  EXPECT_EQ(ValidateECKey(xOnly), 0);
}

TEST(ECDSA, DERSignatureCases) {
  struct Case {
    const char* r;
    const char* s;
    const char* der;
  } cases[] = {
      {"80", "01", "300702020080020101"},
      {"00007f", "00", "30060201 7f020100"},
      {"", "05", "3006020100020105"},
  };
  // In the first case r = 80 has its top bit set and gets a 00 in front, giving 02 02 00 80; with
  // 02 01 01 for s the content is 7 bytes. The second drops the leading zeros of r but keeps one
  // byte for s = 0, and the third writes an empty r as 0.
  for (const Case& c : cases) {
    std::string expected = c.der;
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    // HexString takes a dash for the empty value.
    const ByteString r = HexString(*c.r ? c.r : "-"), s = HexString(c.s);
    ByteString der;
    ASSERT_EQ(0, BuildDERSignature(r.Bytes(), r.Length(), s.Bytes(), s.Length(), der));
    EXPECT_EQ(BytesHex(der), expected);
    EXPECT_TRUE(IsDERSignature(der.Bytes(), der.Length()));
    ByteString pr, ps;
    EXPECT_TRUE(ParseDERSignature(der.Bytes(), der.Length(), pr, ps));
  }
  std::vector<uint8_t> r32(32, 0x80);
  ByteString der;
  ASSERT_EQ(0, BuildDERSignature(r32.data(), 32, r32.data(), 32, der));
  // Offset 3 is the length of r, 32 bytes plus the zero that keeps the number positive, and offset
  // 4 is that zero.
  EXPECT_EQ(der.Bytes()[3], 33);
  EXPECT_EQ(der.Bytes()[4], 0);
  // Shapes that do not parse: short, wrong tags, lengths beyond the input.
  for (const char* bad : {"3003020100", "31060201010201 01", "3006020201020101", "300602010102",
                          "3085000000060201010201 01", "30060201010301 01"}) {
    std::string hex = bad;
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    const std::vector<uint8_t> b = HexBytes(hex);
    ByteString pr, ps;
    // Two of the shapes: 3003020100 ends after r, and in 3006020201020101 the first INTEGER claims
    // 2 bytes, swallows the next tag and leaves 01 where 02 must stand.
    EXPECT_FALSE(ParseDERSignature(b.data(), static_cast<int32_t>(b.size()), pr, ps)) << bad;
    EXPECT_FALSE(IsDERSignature(b.data(), static_cast<int32_t>(b.size()))) << bad;
  }
  // A BER long-form length parses but is not the DER shape.
  const std::vector<uint8_t> ber = HexBytes(
      "3082000602010102010"
      "1");
  ByteString pr, ps;
  // The parser is wider than IsDERSignature, so a successful parse says nothing about strict DER.
  EXPECT_TRUE(ParseDERSignature(ber.data(), static_cast<int32_t>(ber.size()), pr, ps));
  EXPECT_FALSE(IsDERSignature(ber.data(), static_cast<int32_t>(ber.size())));
}

TEST(ECDSA, PointEncodingsRoundTrip) {
  // secp224k1 earns its place through its prime, which is 1 modulo 4: a square root there cannot
  // be taken as the power (p + 1) / 4, as it can on the other three.
  for (const char* name : {"secp256r1", "brainpoolp256r1", "secp224k1", "secp521r1"}) {
    ECKeyParts parts;
    parts.curveId = CurveIdFromName(name);
    const ECCurve& curve = test::ec::CurveByName(name);
    parts.x = curve.gx;
    parts.y = curve.gy;
    for (bool compressed : {false, true}) {
      ByteString enc;
      ASSERT_EQ(0, parts.EncodePublicPoint(compressed, enc));
      // For P-256 this is 65 bytes, or 33 compressed; for P-521 it is 133 or 67.
      EXPECT_EQ(enc.Length(), 1 + (compressed ? 1 : 2) * curve.FieldSize());
      ECKeyParts back;
      back.curveId = parts.curveId;
      ASSERT_EQ(0, back.SetPublicPoint(enc.Bytes(), enc.Length())) << name;
      EXPECT_TRUE(back.x.Equals(curve.gx)) << name;
      // In the compressed form y is computed from x, and this also proves that the root of the
      // right parity was chosen.
      EXPECT_TRUE(back.y.Equals(curve.gy)) << name;
    }
  }
  const ECCurve& p256 = test::ec::CurveByName("secp256r1");
  ByteString x, y;
  // A marker: refused points must leave the outputs untouched, which the length of 4 confirms
  // further down.
  x.Assign("keep", 4);
  bool accepted = true;
  // The first has the uncompressed prefix 04 but is one byte short of 65, the second has the right
  // length with an unknown prefix, and the single 0 encodes the point at infinity.
  const std::vector<uint8_t> wrongLength(64, 4), form5(65, 5), inf = {0};
  ASSERT_EQ(0, DecodeECPoint(wrongLength.data(), 64, p256, accepted, x, y));
  EXPECT_FALSE(accepted);
  ASSERT_EQ(0, DecodeECPoint(form5.data(), 65, p256, accepted, x, y));
  EXPECT_FALSE(accepted);
  ASSERT_EQ(0, DecodeECPoint(nullptr, 0, p256, accepted, x, y));
  EXPECT_FALSE(accepted);
  EXPECT_EQ(x.Length(), 4);
  // Infinity is accepted and comes back as two empty coordinates, so accepted alone does not mean
  // that there is an x to use.
  ASSERT_EQ(0, DecodeECPoint(inf.data(), 1, p256, accepted, x, y));
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(x.IsEmpty() && y.IsEmpty());
  // A compressed x of p itself, or one with no root, is not accepted.
  std::vector<uint8_t> c = {0x02};
  c.insert(c.end(), p256.p.Bytes(), p256.p.Bytes() + 32);
  ASSERT_EQ(0, DecodeECPoint(c.data(), 33, p256, accepted, x, y));
  EXPECT_FALSE(accepted);
  ECKeyParts parts;
  parts.curveId = 0;
  // DecodeECPoint reports a refused point through its flag and returns 0; SetPublicPoint turns the
  // refusal into an error code.
  EXPECT_EQ(parts.SetPublicPoint(form5.data(), 65), kResultECInvalidCurve);
}

TEST(ECDSA, EdwardsKeysSignThePreHash) {
  ECEngine engine;
  ECKeyParts parts;
  parts.curveId = 3;
  // Edwards keys travel in rawPrivate and rawPublic; d, x and y stay empty.
  parts.rawPrivate = HexString("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  ASSERT_EQ(0, Ed25519::PublicFromSeed(parts.rawPrivate, parts.rawPublic));
  ASSERT_EQ(0, engine.SetKey(parts));
  const std::vector<uint8_t> h = HashOf(kHashSHA512, Text("abc"));
  ByteString sig;
  ASSERT_EQ(0, engine.Sign(h.data(), 64, sig));
  EXPECT_EQ(sig.Length(), 64);
  int32_t valid = 0;
  ASSERT_EQ(0, engine.Verify(h.data(), 64, sig.Bytes(), sig.Length(), valid));
  EXPECT_EQ(valid, 1);
  // The pre-hash form: the pure signature of the same bytes differs and does not verify here.
  ByteString pure;
  ASSERT_EQ(0, engine.EdDSASign(h.data(), 64, pure, 0, nullptr, 0));
  EXPECT_FALSE(pure.Equals(sig));
  ASSERT_EQ(0, engine.Verify(h.data(), 64, pure.Bytes(), pure.Length(), valid));
  EXPECT_EQ(valid, 0);
  // The pure signature is good in itself: it verifies through EdDSAVerify, so the refusal above
  // comes from the different form.
  ASSERT_EQ(0,
            engine.EdDSAVerify(h.data(), 64, pure.Bytes(), pure.Length(), &valid, 0, nullptr, 0));
  EXPECT_EQ(valid, 1);
  // A P-256 key cannot sign with EdDSA.
  ECEngine p256;
  SetKey(p256, "secp256r1", kD, kX, kY);
  EXPECT_EQ(p256.EdDSASign(h.data(), 64, sig, 0, nullptr, 0), 1401);
}

}  // namespace
}  // namespace tavrel

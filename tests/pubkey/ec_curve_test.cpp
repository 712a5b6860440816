// The named-curve table against openssl and RFC 7748, curve identification from explicit
// parameters (Wycheproof's curve list), and the key curve catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "platform/heap.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/prime_field.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel {
namespace {

// Lets numbers of different width be compared as text: "000abc" becomes "abc". Zeros alone, or an
// empty string, become "0".
std::string Stripped(const std::string& hex) {
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

// Drops the width of the number, which is why the tests check lengths separately.
std::string Number(const ByteString& b) {
  return Stripped(test::BytesHex(b));
}

// An odd number of digits gets a zero in front: "76d06" is read as 07 6d 06.
ByteString Bytes(const std::string& hex) {
  const auto v = test::HexBytes(hex.size() % 2 ? test::Cat("0", hex) : hex);
  return ByteString(v.data(), static_cast<int32_t>(v.size()));
}

// The sections of `openssl ecparam -text` output: "Prime", "A", ... to their hex digits.
std::map<std::string, std::string> ParseEcparam(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  std::string current;
  for (std::string line; std::getline(in, line);) {
    // Long values follow their heading on lines indented by four spaces, and their digits are
    // appended to the current section. The colons between bytes fall out in the digit filter.
    if (line.rfind("    ", 0) == 0 && !current.empty()) {
      for (char c : line)
        if (std::isxdigit(static_cast<unsigned char>(c))) fields[current] += c;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    current = line.substr(0, colon);
    std::string rest = line.substr(colon + 1);
    if (current == "Cofactor") {
      // The cofactor is read as decimal, and stoi stops at the blank before any hex form in
      // brackets. Clearing current keeps indented lines that follow from being added to it.
      fields[current] = std::to_string(std::stoi(rest));
      current.clear();
    } else {
      // A small value reads "7 (0x7)".
      const size_t paren = rest.find("(0x");
      // Without this cut, "7 (0x7)" would be collected as 707.
      if (paren != std::string::npos) rest = rest.substr(paren + 3);
      for (char c : rest)
        if (std::isxdigit(static_cast<unsigned char>(c))) fields[current] += c;
    }
  }
  return fields;
}

TEST(NamedCurves, MatchOpenssl) {
  // Entries 3 and 4 of the table are left out here; the RFC 7748 test below covers them.
  const struct {
    int32_t index;
    const char* name;
  } curves[] = {{0, "prime256v1"},       {1, "secp384r1"},        {2, "secp521r1"},
                {5, "secp160k1"},        {6, "secp192k1"},        {7, "secp224k1"},
                {8, "secp256k1"},        {9, "brainpoolP160r1"},  {10, "brainpoolP160t1"},
                {11, "brainpoolP192r1"}, {12, "brainpoolP192t1"}, {13, "brainpoolP224r1"},
                {14, "brainpoolP224t1"}, {15, "brainpoolP256r1"}, {16, "brainpoolP256t1"},
                {17, "brainpoolP320r1"}, {18, "brainpoolP320t1"}, {19, "brainpoolP384r1"},
                {20, "brainpoolP384t1"}, {21, "brainpoolP512r1"}, {22, "brainpoolP512t1"}};
  const std::string dir = test::PeerTempDir(test::CurrentTestName());
  for (const auto& c : curves) {
    const std::string out = dir + "/" + c.name + ".txt";
    // The explicit encoding makes openssl print the numbers of the curve and not just its name.
    ASSERT_EQ(test::RunPeerCommand(std::string("openssl ecparam -name ") + c.name +
                                   " -param_enc explicit -text -noout > " + test::PeerPath(out)),
              0);
    std::string text;
    ASSERT_TRUE(test::ReadFile(out, text));
    auto f = ParseEcparam(text);
    const ECCurve& curve = NamedCurveTableEntry(c.index);
    // Drops the prefix 04 of the uncompressed point. The rest is x and y at full width, leading
    // zeros included, so it can be split in the middle.
    const std::string g = f["Generator (uncompressed)"].substr(2);
    EXPECT_EQ(Number(curve.p), Stripped(f["Prime"])) << c.name;
    EXPECT_EQ(Number(curve.a), Stripped(f["A"])) << c.name;
    EXPECT_EQ(Number(curve.b), Stripped(f["B"])) << c.name;
    EXPECT_EQ(Number(curve.gx), Stripped(g.substr(0, g.size() / 2))) << c.name;
    EXPECT_EQ(Number(curve.gy), Stripped(g.substr(g.size() / 2))) << c.name;
    EXPECT_EQ(Number(curve.n), Stripped(f["Order"])) << c.name;
    EXPECT_EQ(std::to_string(curve.cofactor), f["Cofactor"]) << c.name;
    // The seed is compared for the first three entries alone.
    if (c.index <= 2) {
      EXPECT_EQ(test::BytesHex(curve.seed), f["Seed"]) << c.name;
    }
    // a, b, Gx and Gy are as long as p.
    EXPECT_EQ(curve.a.Length(), curve.p.Length());
    EXPECT_EQ(curve.b.Length(), curve.p.Length());
    EXPECT_EQ(curve.gx.Length(), curve.p.Length());
    EXPECT_EQ(curve.gy.Length(), curve.p.Length());
    EXPECT_TRUE(curve.IsValid());
    EXPECT_EQ(curve.fieldType, kFieldTypePrime);
    // The first three entries have consecutive reduction ids from 0x6103, so secp521r1 at index 2
    // has 0x6105; the others use the generic reduction.
    EXPECT_EQ(curve.reductionId,
              c.index <= 2 ? 0x6103 + static_cast<uint32_t>(c.index) : kReductionGeneric);
  }
}

TEST(NamedCurves, Curve25519And448FollowRfc7748) {
  const auto lines = test::ReferenceLines("rfc7748_curves.py");
  ASSERT_EQ(lines.size(), 2u);
  for (int32_t k = 0; k < 2; ++k) {
    const auto f = test::Split(lines[k]);
    const ECCurve& curve = NamedCurveTableEntry(3 + k);
    EXPECT_EQ(curve.namedId, 3 + k);
    EXPECT_EQ(Number(curve.p), f[0]);
    EXPECT_EQ(Number(curve.a), f[1]);
    EXPECT_EQ(Number(curve.b), f[2]);
    EXPECT_EQ(Number(curve.gx), f[3]);
    EXPECT_EQ(Number(curve.gy), f[4]);
    EXPECT_EQ(Number(curve.n), f[5]);
    EXPECT_EQ(std::to_string(curve.cofactor), f[6]);
    EXPECT_TRUE(curve.seed.IsEmpty());
  }
  // Curve25519 in its Montgomery form is another curve: the table holds the Weierstrass image.
  ECCurve montgomery;
  const ECCurve& set3 = NamedCurveTableEntry(3);
  // Field, order and cofactor are those of entry 3, but a is 486662 (hex 76d06) and the base point
  // has 9 as its first coordinate. Matching p and n must therefore not be enough to name a curve.
  ASSERT_EQ(montgomery.SetParameters(set3.p, Bytes("76d06"), Bytes("1"), Bytes("9"), set3.gy,
                                     ByteString(), set3.n, 8),
            0);
  EXPECT_EQ(montgomery.namedId, kNamedIdNone);
}

// The next quoted value after key at or after pos, or the number after it.
std::string JsonValue(const std::string& json, const std::string& key, size_t from, size_t to) {
  const size_t at = json.find(test::Cat("\"", key, "\""), from);
  // A key that first appears beyond the end of the slice belongs to a later case and counts as
  // absent.
  if (at == std::string::npos || at > to) return "";
  size_t start = json.find(':', at) + 1;
  while (json[start] == ' ') ++start;
  if (json[start] == '"') return json.substr(start + 1, json.find('"', start + 1) - start - 1);
  // An unquoted number ends at a comma, a brace or a line break.
  return json.substr(start, json.find_first_of(",}\n", start) - start);
}

TEST(NamedCurves, IdentifiesWycheproofCurves) {
  std::string json;
  ASSERT_TRUE(test::ReadFile(
      test::VectorPath("wycheproof/testvectors_v1/ec_prime_order_curves_test.json"), json));
  int checked = 0, named = 0;
  for (size_t pos = json.find("\"tcId\""); pos != std::string::npos;) {
    const size_t next = json.find("\"tcId\"", pos + 1);
    // One case reaches from its tcId to the next one, and the last case to the end of the text.
    const size_t end = next == std::string::npos ? json.size() : next;
    const std::string oid = JsonValue(json, "oid", pos, end);
    ECCurve curve;
    // Leading zero bytes stay on as the vectors give them.
    ASSERT_EQ(curve.SetParameters(
                  Bytes(JsonValue(json, "p", pos, end)), Bytes(JsonValue(json, "a", pos, end)),
                  Bytes(JsonValue(json, "b", pos, end)), Bytes(JsonValue(json, "gx", pos, end)),
                  Bytes(JsonValue(json, "gy", pos, end)), ByteString(),
                  Bytes(JsonValue(json, "n", pos, end)), std::stoi(JsonValue(json, "h", pos, end))),
              0);
    // A negative id means that the catalogue does not hold this OID. Such a curve must come out
    // unnamed and not valid, however sound its parameters are.
    const int32_t curveId = CurveIdFromOid(oid.c_str());
    if (curveId >= 0) {
      EXPECT_EQ(curve.namedId, NamedIdFromCurveId(curveId)) << oid;
      EXPECT_STREQ(CurveOidFromId(curveId), oid.c_str());
      EXPECT_TRUE(curve.IsValid()) << oid;
      ++named;
    } else {
      EXPECT_EQ(curve.namedId, kNamedIdNone) << oid;
      EXPECT_FALSE(curve.IsValid()) << oid;
    }
    ++checked;
    pos = next;
  }
  EXPECT_GT(checked, 20);
  // An exact count, so a change in which curves are recognised shows up here even if the checks
  // inside the loop still agree with each other.
  EXPECT_EQ(named, 21);
}

TEST(NamedCurves, ExplicitParameters) {
  const ECCurve& p256 = NamedCurveTableEntry(0);
  // Puts a zero byte in front: 33 bytes that stand for the same number.
  auto padded = [](const ByteString& b) {
    ByteString out;
    out.AppendByte(0);
    out.AppendString(b);
    return out;
  };
  ECCurve curve;
  ASSERT_EQ(curve.SetParameters(p256.p, padded(p256.a), padded(p256.b), padded(p256.gx),
                                padded(p256.gy), ByteString(), p256.n, 1),
            0);
  EXPECT_EQ(curve.namedId, 0);
  EXPECT_EQ(curve.reductionId, kReductionP256);
  EXPECT_TRUE(curve.IsValid());
  EXPECT_EQ(curve.a.Length(), 32);  // the table curve was copied whole
  // Once identified, the id is not looked up again.
  curve.b.Bytes()[5] ^= 1;
  // b was changed in place just above and the id is still 0. Code that alters the parameters of an
  // identified curve cannot rely on GetNamedId to notice.
  EXPECT_EQ(curve.GetNamedId(), 0);

  ByteString b(p256.b);
  // One flipped bit in the last byte of b is enough to make this an unknown curve, with no
  // reduction chosen and IsValid false.
  b.Bytes()[31] ^= 0x10;
  ECCurve flipped;
  ASSERT_EQ(flipped.SetParameters(p256.p, p256.a, b, p256.gx, p256.gy, ByteString(), p256.n, 1), 0);
  EXPECT_EQ(flipped.namedId, kNamedIdNone);
  EXPECT_EQ(flipped.reductionId, kReductionUnset);
  EXPECT_FALSE(flipped.IsValid());

  // A failed copy is reported.
  for (long allowed = 0; allowed < 3; ++allowed) {
    ECCurve failing;
    // Built before the failure is armed, so the allocations that fail are those of the copies
    // inside SetParameters.
    ByteString big(std::string(200, 'x').c_str());
    plat::SetHeapFailureAfter(allowed);
    const int result = failing.SetParameters(big, big, big, big, big, big, big, 1);
    // Restores the heap before the result is checked.
    plat::SetHeapFailureAfter(-1);
    EXPECT_EQ(result, 200);
  }
}

TEST(NamedCurves, SizesAndCatalogue) {
  EXPECT_EQ(NamedCurveTableEntry(0).FieldSize(), 32);
  // 521 bits need 66 bytes, since 65 bytes hold just 520.
  EXPECT_EQ(FindNamedCurve(2)->FieldSize(), 66);
  EXPECT_EQ(FindNamedCurve(2)->BitSize(), 521);
  EXPECT_EQ(FindNamedCurve(3)->BitSize(), 255);
  // The argument is a named id and not a table index: the table has an entry 5, but no curve
  // carries the named id 5.
  EXPECT_EQ(FindNamedCurve(5), nullptr);
  ByteString out;
  // The second argument is the least length in bytes. "ABC" fills two bytes and is padded to
  // three, while a 0 below asks for no padding.
  ASSERT_EQ(HexToCurveBytes("ABC", 3, out), 0);
  EXPECT_EQ(test::BytesHex(out), "000abc");
  ASSERT_EQ(HexToCurveBytes("0102", 0, out), 0);
  EXPECT_EQ(test::BytesHex(out), "0102");
  // A character that is not a hex digit gives an error code.
  EXPECT_EQ(HexToCurveBytes("01x2", 0, out), 9998);

  EXPECT_EQ(CurveBitSize(2), 521);
  EXPECT_EQ(CurveBitSize(4), 456);
  EXPECT_EQ(CurveBitSize(6), 448);
  // Ids outside the catalogue give -8 as a bit size and -1 as a field size, so a caller should
  // test for a negative value and not for one fixed number.
  EXPECT_EQ(CurveBitSize(25), -8);
  EXPECT_EQ(CurveBitSize(-1), -8);
  EXPECT_EQ(CurveFieldSize(4), 57);
  EXPECT_EQ(CurveFieldSize(6), 56);
  EXPECT_EQ(CurveFieldSize(25), -1);
  // Key curve ids do not follow the order of the OIDs: the one ending in 2 is id 18 and the one
  // ending in 13 is id 17.
  EXPECT_EQ(CurveIdFromOid("1.3.36.3.3.2.8.1.1.2"), 18);
  EXPECT_EQ(CurveIdFromOid("1.3.36.3.3.2.8.1.1.13"), 17);
  // The match is exact, and a trailing blank already makes the OID unknown.
  EXPECT_EQ(CurveIdFromOid("1.3.36.3.3.2.8.1.1.13 "), -1);
  EXPECT_EQ(CurveIdFromOid(nullptr), -1);
  EXPECT_EQ(NamedIdFromCurveId(3), 3);
  // Different key curves can share one set of parameters: 3 and 5 lead to named id 3, 4 and 6 to
  // named id 4. The way back from a named id is therefore not unique.
  EXPECT_EQ(NamedIdFromCurveId(5), 3);
  EXPECT_EQ(NamedIdFromCurveId(4), 4);
  EXPECT_EQ(NamedIdFromCurveId(6), 4);
  EXPECT_EQ(NamedIdFromCurveId(25), -1);
  // Unknown ids give an empty string and not a null pointer.
  EXPECT_STREQ(CurveOidFromId(25), "");
  EXPECT_STREQ(CurveNameFromId(17), "brainpoolp512r1");
  EXPECT_STREQ(CurveNameFromId(-3), "");
  EXPECT_EQ(CurveIdFromName("secp256k1"), 10);
  // Every key curve's named id is in the table, and every table curve is valid.
  for (int32_t id = 0; id <= 24; ++id) EXPECT_NE(FindNamedCurve(NamedIdFromCurveId(id)), nullptr);
  for (int32_t i = 0; i < kNamedCurveCount; ++i) EXPECT_TRUE(NamedCurveTableEntry(i).IsValid());

  const ECCurve& set7 = *FindNamedCurve(7);
  // A coefficient of zero is still stored at the full width of 20 bytes, and the 7 of b is padded
  // to the same length.
  EXPECT_EQ(test::BytesHex(set7.a), std::string(40, '0'));
  EXPECT_EQ(test::BytesHex(set7.b), std::string(38, '0') + "07");

  ECCurve curve(7);
  // A refused reduction id returns 1410 and leaves the curve as it was.
  EXPECT_EQ(curve.SetReductionId(0x610B), 1410);
  EXPECT_EQ(curve.reductionId, kReductionGeneric);
  EXPECT_EQ(Number(curve.p), Number(set7.p));
  // An accepted id does more than switch the reduction: p becomes the 48-byte prime of another
  // curve, so earlier parameters must not be relied on afterwards.
  ASSERT_EQ(curve.SetReductionId(kReductionP384), 0);
  EXPECT_EQ(curve.p.Length(), 48);
  EXPECT_EQ(ECCurve().LoadNamed(5), 1410);
  // The constructor has no return code. An unknown id shows as namedId -1 and an empty p, whereas
  // LoadNamed reports it with 1410.
  ECCurve unknown(81);
  EXPECT_EQ(unknown.namedId, -1);
  EXPECT_TRUE(unknown.p.IsEmpty());
}

}  // namespace
}  // namespace tavrel

// Helpers of the elliptic-curve tests: curves by name, numbers and points in hexadecimal, and
// hashing by hash id.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hash/hash_object.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_point.h"
#include "pubkey/ec/prime_field.h"
#include "pubkey/keys/key_parts.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel::test::ec {

// The 21 Weierstrass curves of the table, by catalogue name.
inline const std::vector<std::string>& WeierstrassCurveNames() {
  // A function-local static is built on first use, which matters because INSTANTIATE_TEST_SUITE_P
  // may ask for the names during static initialization. The interoperation test counts on exactly
  // 21 entries.
  static const std::vector<std::string> names = {
      "secp256r1",       "secp384r1",       "secp521r1",       "secp160k1",       "secp192k1",
      "secp224k1",       "secp256k1",       "brainpoolp160r1", "brainpoolp192r1", "brainpoolp224r1",
      "brainpoolp256r1", "brainpoolp320r1", "brainpoolp384r1", "brainpoolp512r1", "brainpoolp160t1",
      "brainpoolp192t1", "brainpoolp224t1", "brainpoolp256t1", "brainpoolp320t1", "brainpoolp384t1",
      "brainpoolp512t1"};
  return names;
}

inline ByteString ToByteString(const std::vector<uint8_t>& v) {
  ByteString b;
  // EXPECT is used in these helpers because ASSERT returns without a value and so compiles only in
  // void functions.
  EXPECT_EQ(0, b.Assign(v.data(), static_cast<int32_t>(v.size())));
  return b;
}

// A lone "-" stands for an absent field in the peers' lines and becomes an empty ByteString.
inline ByteString HexString(const std::string& hex) {
  return ToByteString(hex == "-" ? std::vector<uint8_t>() : HexBytes(hex));
}

// The name goes through two ids, the key's curve id and then the named id, before the table
// lookup. It must be a name the table holds.
inline const ECCurve& CurveByName(const std::string& name) {
  const ECCurve* c = FindNamedCurve(NamedIdFromCurveId(CurveIdFromName(name.c_str())));
  EXPECT_NE(c, nullptr) << name;
  return *c;
}

// The numbers of a curve with p's word count.
struct Numbers {
  FixedBigInteger p, a, b, n;
  EcAffinePoint g;
  uint32_t reductionId = 0;
  // p has to be read first, since a, b and the generator are sized by it. n is read on its own
  // because it can be longer than p, as on secp160k1.
  explicit Numbers(const ECCurve& c) {
    EXPECT_EQ(0, FixedBigInteger::FromByteString(c.p, nullptr, p));
    EXPECT_EQ(0, FixedBigInteger::FromByteString(c.a, &p, a));
    EXPECT_EQ(0, FixedBigInteger::FromByteString(c.b, &p, b));
    EXPECT_EQ(0, FixedBigInteger::FromByteString(c.n, nullptr, n));
    EXPECT_EQ(0, FixedBigInteger::FromByteString(c.gx, &p, g.x));
    EXPECT_EQ(0, FixedBigInteger::FromByteString(c.gy, &p, g.y));
    reductionId = c.reductionId;
  }
};

// Leading zeros are dropped so that values with different word counts compare equal: bytes 00 0a
// give "a", and zero gives "0". The text is therefore unsuitable for comparison with full-width
// hexadecimal.
inline std::string FieldHex(const FixedBigInteger& v) {
  ByteString b;
  EXPECT_EQ(0, v.ToBytes(b));
  std::string s = BytesHex(b);
  const size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

inline ByteString FixedBytes(const FixedBigInteger& v, int32_t width) {
  ByteString b;
  EXPECT_EQ(0, v.ToFixedBytes(width, b));
  return b;
}

inline bool SamePoint(const EcAffinePoint& u, const EcAffinePoint& v) {
  // Infinity is settled before the coordinates are looked at: two infinities are equal, and
  // infinity never equals a finite point.
  if (u.IsInfinity() || v.IsInfinity()) return u.IsInfinity() == v.IsInfinity();
  return FieldHex(u.x) == FieldHex(v.x) && FieldHex(u.y) == FieldHex(v.y);
}

inline std::vector<uint8_t> HashOf(uint32_t hashId, const std::vector<uint8_t>& data) {
  HashObject h;
  EXPECT_EQ(0, h.SetAlgorithm(hashId));
  ByteString out;
  EXPECT_EQ(0, h.HashData(data.data(), static_cast<uint32_t>(data.size()), out));
  return std::vector<uint8_t>(out.Bytes(), out.Bytes() + out.Length());
}

}  // namespace tavrel::test::ec

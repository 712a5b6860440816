// Raw and DER signatures and the fitting of integers.
#include <gtest/gtest.h>

#include "pubkey/keys/signature_formats.h"
#include "pubkey/rsa/rsa_test_support.h"

namespace tavrel::test {
namespace {

// Checks the conversion of ECDSA signatures between DER and fixed-width raw form, and the integer
// fitting that such a conversion needs. The inputs are hex strings put together from repeated
// bytes, so length and leading byte, which decide the outcome, can be read off each case. A last
// test joins both directions and expects the raw bytes back.
std::string Repeat(const std::string& byte, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += byte;
  return s;
}

TEST(SignatureFormats, FitInteger) {
  // Shorter values are padded on the left: 0102 at size 4 becomes 00000102. Longer ones lose
  // leading bytes, and strict mode answers 446 and leaves the value alone if a cut byte is not
  // zero, as in 00017f01, or if the remaining top bit is set, as in 00008001. Without strict the
  // bytes are simply cut. An empty value stays empty instead of becoming zeros.
  struct Case {
    int32_t size;
    const char* in;
    bool strict;
    int expected;
    const char* out;
  } cases[] = {
      {4, "", true, 0, ""},
      {4, "01020304", true, 0, "01020304"},
      {4, "0102", true, 0, "00000102"},
      {4, "0000017f", false, 0, "0000017f"},
      {2, "00007f01", true, 0, "7f01"},
      {2, "00008001", true, 446, "00008001"},
      {2, "00017f01", true, 446, "00017f01"},
      {2, "00017f01", false, 0, "7f01"},
      {2, "ff8001", false, 0, "8001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ByteString v;
    SetHexPart(v, *c.in ? c.in : "-");
    EXPECT_EQ(FitInteger(c.size, v, c.strict), c.expected);
    EXPECT_EQ(Str(v), c.out);
  }
}

TEST(SignatureFormats, DERToRawForAP256Coordinate) {
  // 7f and 80 lie on either side of the sign bit: as a DER integer, high needs a zero byte in
  // front, while low and s do not.
  const std::string low = "7f" + Repeat("11", 31), high = "80" + Repeat("22", 31);
  const std::string s = "01" + Repeat("33", 31);
  auto integer = [](const std::string& hex) {
    char len[3];
    // Two hex digits hold a one-byte DER length, which reaches to 127. The longest body here has
    // 70 bytes: 36 for the longest integer with its header and 34 for the other.
    std::snprintf(len, sizeof len, "%02x", static_cast<unsigned>(hex.size() / 2));
    return "02" + std::string(len) + hex;
  };
  auto sequence = [](const std::string& body) {
    char len[3];
    std::snprintf(len, sizeof len, "%02x", static_cast<unsigned>(body.size() / 2));
    return "30" + std::string(len) + body;
  };
  struct Case {
    std::string in;
    int expected;
    std::string out;  // "=" for the input unchanged
  } cases[] = {
      {low + s, 0, "="},                                                  // raw passes through
      {sequence(integer(low) + integer(s)), 0, low + s},                  // minimal DER
      {sequence(integer("00" + high) + integer(s)), 0, high + s},         // sign byte removed
      {sequence(integer("0000" + low) + integer(s)), 0, low + s},         // zeros cut
      {sequence(integer("0000" + high) + integer(s)), 446, ""},           // 00 00 before 0x80
      {sequence(integer("01") + integer("02") + integer("03")), 0, "="},  // three elements
      {sequence(integer("0102") + "0402" + "0304"), 0, "="},  // not DER-shaped: unchanged
      {sequence(integer("0102")), 0, "="},                    // one element
      {sequence(integer("01") + integer("02")), 0,
       Repeat("00", 31) + "01" + Repeat("00", 31) + "02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::vector<uint8_t> in = HexBytes(c.in);
    ByteString out;
    EXPECT_EQ(ECDSASignatureDERToRaw(in.data(), static_cast<int32_t>(in.size()), 32, out),
              c.expected);
    // After 446 the content of the output is left unchecked; only the code counts.
    if (c.expected == 0) {
      EXPECT_EQ(Str(out), c.out == "=" ? c.in : c.out);
    }
  }
}

TEST(SignatureFormats, RawToDERRoundTrips) {
  // r has its top bit set and s is 5 padded to 32 bytes, so one signature covers both the added
  // sign byte and the removal of zeros.
  const std::string r = "80" + Repeat("01", 31), s = "00" + Repeat("00", 30) + "05";
  const std::vector<uint8_t> raw = HexBytes(r + s);
  ByteString der, back;
  ASSERT_EQ(ECDSASignatureRawToDER(raw.data(), 64, der), 0);
  // The length 0x26 is 38: 2 + 33 for r with its sign byte and 3 for s as 02 01 05.
  EXPECT_EQ(Str(der), "3026022100" + r + "020105");
  ASSERT_EQ(ECDSASignatureDERToRaw(der.Bytes(), der.Length(), 32, back), 0);
  EXPECT_EQ(Str(back), r + s);
}

}  // namespace
}  // namespace tavrel::test

/*
 * Exercises DERBuffer as writer and reader by comparing its bytes with hex written out by hand.
 * Elements are appended to a growing buffer, nested ones are opened and later closed by
 * EndConstructed, and indexed getters then read the same bytes back. Malformed input comes in
 * through FromHex, so the readers also meet bytes the writers would not produce. Failing calls are
 * checked for their result code and, for several writers, for leaving the buffer as it was.
 */
#include "pki/asn1/der_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/hex.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {
namespace {

// Asks for upper-case digits, because the expected strings are upper case and the comparison is
// exact.
std::string Hex(const ByteString& s) {
  ByteString out;
  HexEncodeCase(s.CStr(), s.Length(), true, out);
  return out.CStr();
}

// Several tests read from the returned temporary and look at the output after it is gone, so those
// outputs have to hold their own bytes.
DERBuffer FromHex(const char* hex) {
  DERBuffer b;
  HexDecode(b, hex);
  return b;
}

// The length is known when the element is closed, so each row checks the header that
// EndConstructed settles on. Up to 127 the length is one byte; from 128 a count byte comes first:
// 128 gives 81 80, 256 gives 82 01 00 and 65536 gives 83 01 00 00.
TEST(DERBuffer, ClosingLengthsTakeTheMinimalForm) {
  struct Case {
    int32_t content;
    const char* header;
  } cases[] = {{0, "3000"},     {127, "307F"},     {128, "308180"},
               {255, "3081FF"}, {256, "30820100"}, {65536, "3083010000"}};
  for (const Case& c : cases) {
    DERBuffer b;
    ASSERT_EQ(b.BeginConstructed(0x30), 0);
    std::string body;
    // The bytes change with the position, so content displaced by a byte or two compares unequal.
    for (int32_t i = 0; i < c.content; ++i) body.push_back(static_cast<char>(i * 7));
    ASSERT_EQ(b.Append(body.data(), c.content), 0);
    ASSERT_EQ(b.EndConstructed(), 0);
    std::string header = c.header;
    // Two hex digits make one byte: for 256 the header 30820100 is 4 bytes and the total 260.
    ASSERT_EQ(b.Length(), static_cast<int32_t>(header.size() / 2) + c.content);
    ByteString head(b.CStr(), static_cast<int32_t>(header.size() / 2));
    EXPECT_EQ(Hex(head), header) << c.content;
    EXPECT_EQ(std::string(b.CStr() + header.size() / 2, c.content), body);
    ByteString content;
    EXPECT_EQ(b.GetElement(0, content), 0);
    EXPECT_EQ(content.Length(), c.content);
  }
}

// EndConstructed closes the innermost open element, and its true argument selects the indefinite
// form, 80 with a closing 00 00. The inner element takes 2 + 3 + 2 = 7 bytes and the BOOLEAN 3,
// hence the outer length 0A.
TEST(DERBuffer, NestedAndIndefiniteElements) {
  DERBuffer b;
  ASSERT_EQ(b.BeginConstructed(0x30), 0);
  ASSERT_EQ(b.BeginConstructed(0xA0), 0);
  ASSERT_EQ(b.WriteInteger(5), 0);
  ASSERT_EQ(b.EndConstructed(true), 0);
  ASSERT_EQ(b.WriteBoolean(true), 0);
  ASSERT_EQ(b.EndConstructed(), 0);
  EXPECT_EQ(Hex(b), "300AA08002010500000101FF");
  // Nothing is open any more, so a further close fails and must not touch the finished bytes.
  EXPECT_EQ(b.EndConstructed(), kAsn1WriteFailed);
  EXPECT_EQ(Hex(b), "300AA08002010500000101FF");
}

// INTEGER content is two's complement in the fewest bytes: 128 needs a leading 00 because 80 alone
// means -128, and -129 takes FF 7F.
TEST(DERBuffer, IntegerWriters) {
  struct Case {
    int32_t value;
    const char* der;
  } cases[] = {{0, "020100"},
               {127, "02017F"},
               {128, "02020080"},
               {-1, "0201FF"},
               {-129, "0202FF7F"},
               {-128, "020180"},
               {256, "02020100"},
               {0x7FFFFFFF, "02047FFFFFFF"},
               {INT32_MIN, "020480000000"}};
  for (const Case& c : cases) {
    DERBuffer b;
    ASSERT_EQ(b.WriteInteger(c.value), 0);
    EXPECT_EQ(Hex(b), c.der) << c.value;
    int32_t back = 0;
    EXPECT_EQ(b.GetSignedIntAt(0, back), 0);
    EXPECT_EQ(back, c.value);
  }
  // WriteIntegerBytes takes an unsigned big-endian magnitude. Leading zeros go, one is put back
  // when the top bit is set, and an all-zero input keeps a single 00.
  struct Bytes {
    const char* magnitude;
    const char* der;
  } magnitudes[] = {{"000001", "020101"}, {"80", "02020080"}, {"0080", "02020080"},
                    {"00", "020100"},     {"0000", "020100"}, {"7F", "02017F"}};
  for (const Bytes& m : magnitudes) {
    ByteString raw;
    HexDecode(raw, m.magnitude);
    DERBuffer b;
    ASSERT_EQ(b.WriteIntegerBytes(raw.CStr(), raw.Length()), 0);
    EXPECT_EQ(Hex(b), m.der) << m.magnitude;
  }
  DERBuffer b;
  // Both refusals write nothing, since the expected bytes below start with the first successful
  // call.
  EXPECT_EQ(b.WriteIntegerBytes(nullptr, 3), kAsn1WriteFailed);
  EXPECT_EQ(b.WriteIntegerBytes("", 0), kAsn1WriteFailed);
  // The widths differ by writer: WriteUInt32 pads 5 to 00000005, WriteUnsigned takes the fewest
  // bytes, and WriteInt64 puts 00 before the eight bytes of -2.
  EXPECT_EQ(b.WriteUInt32(0x80000000u), 0);
  EXPECT_EQ(b.WriteUInt32(5), 0);
  EXPECT_EQ(b.WriteUnsigned(127), 0);
  EXPECT_EQ(b.WriteUnsigned(128), 0);
  EXPECT_EQ(b.WriteUnsigned(0x80000000u), 0);
  EXPECT_EQ(b.WriteInt64(-2), 0);
  EXPECT_EQ(Hex(b),
            "020500800000000204000000050201"
            "7F020200800205008000000002"
            "0900FFFFFFFFFFFFFFFE");
  uint32_t u = 0;
  // The index counts elements and not bytes, so 5 below is the sixth INTEGER written.
  EXPECT_EQ(b.GetIntegerAt(0, u), 0);
  EXPECT_EQ(u, 0x80000000u);
  int64_t v = 0;
  EXPECT_EQ(b.GetInt64At(5, v), 0);  // nine bytes with a leading 0x00 read back sign-extended
  EXPECT_EQ(v, -2);
}

// The first two arcs share one number, 40 * first + second, and numbers are cut into 7-bit groups
// with the high bit set on all but the last. For 2.999 that is 1079 = 8 * 128 + 55, written 88 37.
TEST(DERBuffer, ObjectIdentifiers) {
  struct Case {
    const char* text;
    const char* der;
  } cases[] = {{"1.2.840.113549", "06062A864886F70D"},
               {"2.5.4.3", "0603550403"},
               {"2.999.3", "0603883703"},
               {"1.2.4294967295", "06062A8FFFFFFF7F"},
               {"0.9.2342.19200300.100.1.25", "060A0992268993F22C640119"}};
  for (const Case& c : cases) {
    DERBuffer b;
    ASSERT_EQ(b.WriteOid(c.text), 0);
    EXPECT_EQ(Hex(b), c.der) << c.text;
    ByteString back;
    ASSERT_EQ(b.GetOidAt(0, back), 0);
    EXPECT_STREQ(back.CStr(), c.text);
  }
  ByteString text;
  // From 80 on the first number belongs to arc 2, so 0x64 = 100 reads as 2.20.
  EXPECT_EQ(FromHex("060164").GetOidAt(0, text), 0);
  EXPECT_STREQ(text.CStr(), "2.20");
  EXPECT_EQ(FromHex("06028837").GetOidAt(0, text), 0);
  EXPECT_STREQ(text.CStr(), "2.999");
  EXPECT_EQ(FromHex("06022A86").GetOidAt(0, text), kAsn1Malformed);          // truncated
  EXPECT_EQ(FromHex("06072A9080808000").GetOidAt(0, text), kAsn1Malformed);  // above 2^32 - 1
  EXPECT_EQ(FromHex("0600").GetOidAt(0, text), kAsn1Malformed);

  DERBuffer b;
  EXPECT_EQ(b.WriteOid("1.2.4294967296"), kAsn1WriteFailed);
  std::string many = "1.2";
  for (int i = 0; i < 255; ++i) many += ".1";
  EXPECT_EQ(b.WriteOid(many.c_str()), kAsn1WriteFailed);  // 257 arcs
  std::string wide = "1.2";
  for (int i = 0; i < 60; ++i) wide += ".4294967295";  // 300 content bytes
  EXPECT_EQ(b.WriteOid(wide.c_str()), kAsn1WriteFailed);
  // The refused writes leave no partial element behind.
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.WriteOid("7"), 0);
  EXPECT_EQ(Hex(b), "060100");
}

// An index past the last element of well-formed data gives kAsn1NotFound; broken data gives
// kAsn1Malformed, so callers can tell an absent field from a damaged one.
TEST(DERBuffer, IndexedReadersReportMissingAndMalformed) {
  DERBuffer three = FromHex(
      "020101"
      "0101FF"
      "0500");
  ByteString out;
  uint8_t tag = 0;
  EXPECT_EQ(three.GetElement(1, out, &tag), 0);
  EXPECT_EQ(tag, 1);
  EXPECT_EQ(three.GetElement(3, out), kAsn1NotFound);
  EXPECT_EQ(three.CountElements(), 3);
  DERBuffer truncated = FromHex(
      "020101"
      "0405AABB");
  // Reaching index 2 means stepping over element 1, which announces five bytes and has two, so the
  // damage is reported and not a missing element.
  EXPECT_EQ(truncated.GetElement(2, out), kAsn1Malformed);
  EXPECT_EQ(truncated.GetElement(1, out), kAsn1Malformed);
  EXPECT_EQ(FromHex("1F0100").GetElement(0, out), kAsn1Malformed);      // high-tag-number form
  EXPECT_EQ(FromHex("3080020100").GetElement(0, out), kAsn1Malformed);  // indefinite
  EXPECT_EQ(FromHex("02020000FF").GetIntegerBytesAt(0, out), 0);

  EXPECT_EQ(FromHex("020200FF").GetIntegerBytesAt(0, out), 0);
  EXPECT_EQ(Hex(out), "FF");
  EXPECT_EQ(FromHex("0101FF").GetIntegerBytesAt(0, out), kAsn1Malformed);
  int32_t bits = 0;
  // The first content byte counts unused bits: 2 * 8 - 6 = 10. The two data bytes come back
  // unmasked.
  EXPECT_EQ(FromHex("0303066E5D").GetBitStringAt(0, out, &bits), 0);
  EXPECT_EQ(Hex(out), "6E5D");
  EXPECT_EQ(bits, 10);
  uint32_t u = 0;
  // Extra leading zeros are accepted as long as the value fits in 32 bits; 01 00000000 does not. A
  // single FE is sign-extended to FFFFFFFE.
  EXPECT_EQ(FromHex("0206000000000102").GetIntegerAt(0, u), 0);
  EXPECT_EQ(u, 0x102u);
  EXPECT_EQ(FromHex("02050100000000").GetIntegerAt(0, u), kAsn1Malformed);
  EXPECT_EQ(FromHex("0201FE").GetIntegerAt(0, u), 0);
  EXPECT_EQ(u, 0xFFFFFFFEu);
  int32_t s = 0;
  EXPECT_EQ(FromHex("02050080000000").GetSignedIntAt(0, s), 0);
  EXPECT_EQ(FromHex("02050180000000").GetSignedIntAt(0, s), kAsn1Malformed);
}

// DERElementLength returns header plus content, or 0 when the element is incomplete or its length
// unusable. 048101AA gives 3 + 1 = 4, while 7FFFFFFF plus its header would exceed int32_t.
TEST(DERBuffer, LengthPrimitives) {
  struct Case {
    const char* hex;
    int32_t total;
  } cases[] = {{"0400", 2},         {"047F", 0},   {"0481", 0},
               {"048101AA", 4},     {"0480", 0},   {"0485000000000000", 0},
               {"04847FFFFFFF", 0}, {"048200", 0}, {"04", 0}};
  for (const Case& c : cases) {
    ByteString b;
    HexDecode(b, c.hex);
    EXPECT_EQ(DERElementLength(b.Bytes(), b.Length()), c.total) << c.hex;
  }
  uint8_t out[3];
  int32_t room = 2;
  // 256 needs the three bytes 82 01 00, so room for two yields null. On success the result points
  // past the last byte written and room drops by the bytes used.
  EXPECT_EQ(WriteDERLength(out, room, 256), nullptr);
  room = 3;
  EXPECT_EQ(WriteDERLength(out, room, 256), out + 3);
  EXPECT_EQ(room, 0);

  uint32_t arc = 0;
  bool overflow = false;
  // Each call returns where the next arc starts, or null after the last. The empty arc between the
  // two dots reads as 0.
  const char* text = "1..2";
  const char* p = ParseDecimalArc(text, arc, overflow);
  EXPECT_EQ(arc, 1u);
  p = ParseDecimalArc(p, arc, overflow);
  EXPECT_EQ(arc, 0u);
  p = ParseDecimalArc(p, arc, overflow);
  EXPECT_EQ(arc, 2u);
  EXPECT_EQ(p, nullptr);
}

// ContentLengthAt and SkipHeaderAt take byte offsets, unlike the indexed getters. Offset 2 is the
// INTEGER inside the wrapper, and offset 7 is the end of the buffer.
TEST(DERBuffer, WrapStripAndOffsets) {
  DERBuffer b;
  ASSERT_EQ(b.WriteInteger(1), 0);
  ASSERT_EQ(b.WriteEmpty(5), 0);
  ASSERT_EQ(b.WrapAs(0x30), 0);
  EXPECT_EQ(Hex(b), "30050201010500");
  EXPECT_EQ(b.ContentLengthAt(0), 5);
  EXPECT_EQ(b.SkipHeaderAt(0), 2);
  EXPECT_EQ(b.ContentLengthAt(2), 1);
  EXPECT_EQ(b.SkipHeaderAt(7), -1);
  uint8_t tag = 0;
  EXPECT_EQ(b.StripHeader(&tag), 0);
  EXPECT_EQ(tag, 0x30);
  EXPECT_EQ(Hex(b), "0201010500");
  DERBuffer bad = FromHex("3005");
  EXPECT_EQ(bad.StripHeader(), kAsn1Malformed);
  // A string written from the buffer's own bytes.
  DERBuffer self = FromHex("AABB");
  // The source lies inside the buffer being extended, so growing the storage must not lose the
  // bytes still to be copied.
  ASSERT_EQ(self.WriteString(self.CStr(), 2, 4), 0);
  EXPECT_EQ(Hex(self), "AABB0402AABB");
  ASSERT_EQ(self.WriteBitString("\x01", 1), 0);
  EXPECT_EQ(Hex(self), "AABB0402AABB03020001");
}

}  // namespace
}  // namespace tavrel

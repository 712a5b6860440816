#include "pki/asn1/asn1_element.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec/hex.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/asn1_time.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {
namespace {

void LoadHex(Asn1Element& e, const char* hex) {
  HexDecode(e, hex);
}

std::string Hex(const ByteString& s) {
  ByteString out;
  HexEncodeCase(s.CStr(), s.Length(), true, out);
  return out.CStr();
}

TEST(Asn1Element, ParsesDefiniteAndIndefiniteTrees) {
  Asn1Element root;
  // SEQUENCE (indefinite) { INTEGER 1, [0] (indefinite) { OCTET STRING AB }, NULL }
  LoadHex(root,
          "3080020101A0800401AB00000500"
          "0000");
  EXPECT_EQ(DERElementLength(root.Bytes(), root.Length()), 0);
  EXPECT_TRUE(root.IsSingleElement());
  int32_t total = 0;
  ASSERT_EQ(root.Parse(false, &total), 0);
  EXPECT_EQ(total, root.Length());
  EXPECT_EQ(root.Tag(), 0x30);
  ASSERT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(Hex(*root.GetChild(0)), "020101");
  EXPECT_EQ(root.GetChild(1)->Tag(), 0xA0);
  EXPECT_EQ(root.GetChild(3), nullptr);
  ASSERT_EQ(root.DecodeChildren(), 0);
  Asn1Element* inner = root.GetChild(1);
  ASSERT_EQ(inner->ChildCount(), 1);
  ByteString content;
  ASSERT_EQ(inner->GetChild(0)->GetContent(content), 0);
  EXPECT_EQ(Hex(content), "AB");

  Asn1Element released;
  LoadHex(released, "30060201020201FF");
  ASSERT_EQ(released.Parse(true), 0);
  EXPECT_EQ(released.Length(), 0);
  EXPECT_EQ(released.ChildCount(), 2);
  int32_t v = 0;
  EXPECT_EQ(released.GetChild(1)->GetSignedIntAt(0, v), 0);
  EXPECT_EQ(v, -1);
}

TEST(Asn1Element, FailuresGiveTheirCodes) {
  struct Case {
    const char* hex;
    int parse;
    int32_t children;
  } cases[] = {
      {"", kAsn1NotFound, 0},
      {"3005020101", kAsn1NotFound, 0},       // longer than the data
      {"3000", 0, 0},                         // empty content
      {"3005020101FFFF", kAsn1Malformed, 1},  // second element cannot be scanned
      {"0403AABBCC", kAsn1NotFound, 0},       // content that is not an element
      {"3003040500", 0, 0},                   // first element longer than the content
      {"3080020101", kAsn1NotFound, 0},       // no end-of-contents octets
      {"1F0100", kAsn1NotFound, 0},           // high-tag-number form
  };
  for (const Case& c : cases) {
    Asn1Element e;
    LoadHex(e, c.hex);
    EXPECT_EQ(e.Parse(), c.parse) << c.hex;
    EXPECT_EQ(e.ChildCount(), c.children) << c.hex;
  }
}

TEST(Asn1Element, DeepNestingIsRefusedAndLongListsAreReleased) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "3080";
  deep += "0500";
  for (int i = 0; i < 200; ++i) deep += "0000";
  Asn1Element e;
  LoadHex(e, deep.c_str());
  EXPECT_FALSE(e.IsSingleElement());
  EXPECT_NE(e.Parse(), 0);

  // Definite nesting 100 deep: each level parses, the walk stops at the limit.
  DERBuffer nested;
  nested.WriteEmpty(5);
  for (int i = 0; i < 100; ++i) nested.WrapAs(0x30);
  Asn1Element tree(nested.CStr(), nested.Length());
  EXPECT_EQ(tree.DecodeChildren(), kAsn1Malformed);

  DERBuffer wide;
  for (int i = 0; i < 100000; ++i) wide.WriteEmpty(5);
  wide.WrapAs(0x30);
  Asn1Element list(wide.CStr(), wide.Length());
  ASSERT_EQ(list.DecodeChildren(), 0);
  EXPECT_EQ(list.ChildCount(), 100000);
}

TEST(Asn1Time, DecodesAndEncodesTheCenturyRule) {
  struct Case {
    uint8_t tag;
    const char* content;
    const char* text;
  } cases[] = {{23, "490101000000Z", "20490101000000Z"},
               {23, "500101000000Z", "19500101000000Z"},
               {23, "991231235959Z", "19991231235959Z"},
               {24, "20500101000000Z", "20500101000000Z"}};
  for (const Case& c : cases) {
    ByteString out;
    ASSERT_EQ(DecodeASN1Time(c.tag, c.content, static_cast<int32_t>(strlen(c.content)), out), 0);
    EXPECT_STREQ(out.CStr(), c.text);
  }
  ByteString out;
  EXPECT_EQ(DecodeASN1Time(4, "x", 1, out), kAsn1Malformed);

  DERBuffer b;
  ASSERT_EQ(EncodeASN1Time("20491231235959", b), 0);
  ASSERT_EQ(EncodeASN1Time("20500101000000", b), 0);
  EXPECT_EQ(std::string(b.CStr(), b.Length()), std::string("\x17\x0d"
                                                           "491231235959Z"
                                                           "\x18\x0f"
                                                           "20500101000000Z"));
  ByteString text;
  ASSERT_EQ(FormatDateFieldsMs(text, "yyyyMMddHHmmss.fff", 2024, 2, 29, 23, 5, 9, 7), 0);
  EXPECT_STREQ(text.CStr(), "20240229230509.007");
  int32_t value = 0;
  EXPECT_EQ(ParseDecimalBytes("123", 3, value), 1);
  EXPECT_EQ(value, 123);
  ASSERT_EQ(FormatDaysFromNow(0, "yyyy", text), 0);
  EXPECT_EQ(text.Length(), 4);
}

}  // namespace
}  // namespace tavrel

#include <gtest/gtest.h>

#include <string>

#include "core/codec/hex.h"
#include "core/text/byte_string.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

TEST(Hex, EncodesInBothCases) {
  ByteString s("id=");
  EXPECT_EQ(HexEncode(s, "\x00\x1F\xA0\xFF", 4), 0);
  EXPECT_EQ(Str(s), "id=001fa0ff");
  ByteString upper;
  HexEncodeCase("\x00\x1F\xA0\xFF", 4, true, upper);
  EXPECT_EQ(Str(upper), "001FA0FF");
  ByteString none;
  HexEncode(none, "x", 0);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(Hex, ToHexInPlaceGrowsPastInlineArea) {
  std::string data;
  for (int i = 0; i < 80; ++i) data.push_back(static_cast<char>(i * 3));
  ByteString s(data.data(), 80);
  EXPECT_EQ(ToHexInPlace(s, true), 0);
  ByteString expected;
  HexEncode(expected, data.data(), 80);
  EXPECT_EQ(Str(s), Str(expected));
  ByteString u("\xAB");
  ToHexInPlace(u, false);
  EXPECT_EQ(Str(u), "AB");
}

TEST(Hex, DecodeTable) {
  struct {
    const char* text;
    int result;
    std::string bytes;
  } cases[] = {
      {"0aFf", 0, "\x0A\xFF"}, {"abc", -1, ""}, {"", 0, ""}, {"zz", -1, ""}, {"4142", 0, "AB"}};
  for (auto& c : cases) {
    ByteString s(c.text);
    EXPECT_EQ(HexDecodeInPlace(s), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(Str(s), c.bytes) << c.text;
    }
  }
  ByteString out;
  HexDecode(out, "41G2");
  EXPECT_EQ(Str(out), "A\xFF");
  out.Clear();
  HexDecode(out, "414");
  EXPECT_EQ(Str(out), "A\xFF");
}

TEST(Hex, DumpLayout) {
  ByteString s;
  EXPECT_EQ(HexDump(s, "0123456789ABCDEFGHIJ", 20, nullptr), 0);
  EXPECT_EQ(Str(s),
            "00000000  30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46    0123456789ABCDEF\r\n"
            "00000010  47 48 49 4A                                        GHIJ            ");
  ByteString p;
  HexDump(p, "a\x01\x7F\x80", -1, "> ");
  EXPECT_EQ(Str(p),
            "> 00000000  61 01 7F 80" + std::string(40, ' ') + "a..." + std::string(12, ' '));
  ByteString empty;
  HexDump(empty, "", 0, "x");
  EXPECT_TRUE(empty.IsEmpty());
  // Exactly 16 bytes: one line, no line end.
  ByteString one;
  HexDump(one, "0123456789abcdef", 16, "");
  EXPECT_EQ(one.Length(), 10 + 67);
}

TEST(Hex, SpacedText) {
  std::string data(33, '\x5A');
  ByteString s;
  HexTextSpaced(data.data(), 33, s);
  std::string line;
  for (int i = 0; i < 31; ++i) line += "5A ";
  EXPECT_EQ(Str(s), line + "5A\r\n5A ");
}

}  // namespace
}  // namespace tavrel

#include <gtest/gtest.h>

#include <string>

#include "core/codec/utf7_coder.h"
#include "core/codec/utf8_coder.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

std::string Utf7Encode(const std::string& text, bool modified, int32_t codePage = 65001) {
  ByteString out;
  EXPECT_EQ(UTF7Encode(text.data(), int32_t(text.size()), modified, codePage, out), 0);
  return Str(out);
}

std::string Utf7Decode(const std::string& text, bool modified, int32_t codePage = 65001,
                       int expected = 0) {
  ByteString out;
  EXPECT_EQ(UTF7Decode(text.data(), int32_t(text.size()), modified, codePage, out), expected);
  return Str(out);
}

TEST(UTF7, EncodesBothForms) {
  EXPECT_EQ(Utf7Encode("A&B", false), "A+ACY-B");
  EXPECT_EQ(Utf7Encode("A&B", true), "A&-B");
  EXPECT_EQ(Utf7Encode("+", false), "+-");
  EXPECT_EQ(Utf7Encode("&", true), "&-");
  EXPECT_EQ(Utf7Encode("Hi Mom -\xE2\x98\xBA-!", false), "Hi Mom -+Jjo--+ACE-");
  EXPECT_EQ(Utf7Encode("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", false), "+ZeVnLIqe-");
  // Modified form: "/" of the base64 run becomes ",".
  EXPECT_EQ(Utf7Encode("\xEF\xBF\xBF", true), "&,,8-");
  EXPECT_EQ(Utf7Encode("caf\xE9", false, 1252), "caf+AOk-");
  EXPECT_EQ(Utf7Encode(std::string("a\0\xE9\0", 4), false, 1200), "a+AOk-");
  EXPECT_EQ(Utf7Encode("", false), "");
}

TEST(UTF7, DecodesBothForms) {
  EXPECT_EQ(Utf7Decode("+AGEAYgBj-", false), "abc");
  EXPECT_EQ(Utf7Decode("+-", false), "+");
  EXPECT_EQ(Utf7Decode("&-", true), "&");
  EXPECT_EQ(Utf7Decode("A&AOk-B", true),
            "A\xC3\xA9"
            "B");
  EXPECT_EQ(Utf7Decode("&,,8-", true), "\xEF\xBF\xBF");
  EXPECT_EQ(Utf7Decode("caf+AOk-", false, 1252), "caf\xE9");
  EXPECT_EQ(Utf7Decode("+AOk-", false, 1200), std::string("\xE9\0", 2));
  // Bytes are taken by their low seven bits.
  EXPECT_EQ(Utf7Decode("\xC1", false), "A");
  // A run still open at the end is dropped.
  EXPECT_EQ(Utf7Decode("ab&AGE", true), "ab");
  // A run that is no base64 fails.
  Utf7Decode("&A*E-", true, 65001, 26);
}

TEST(UTF7, PlainRunEndsAtAnyNonBase64Character) {
  // RFC 2152 lets a run end without "-"; the ending character stands for itself.
  EXPECT_EQ(Utf7Decode("a+AOk b", false), "a\xC3\xA9 b");
  EXPECT_EQ(Utf7Decode("+AOk.", false), "\xC3\xA9.");
  EXPECT_EQ(Utf7Decode("+AOk-+AOk-", false), "\xC3\xA9\xC3\xA9");
}

std::string Utf8Encode(const std::string& text, int32_t codePage) {
  ByteString out;
  EXPECT_EQ(UTF8Encode(text.data(), int32_t(text.size()), codePage, out), 0);
  return Str(out);
}

std::string Utf8Decode(const std::string& text, int32_t codePage) {
  ByteString out;
  EXPECT_EQ(UTF8Decode(text.data(), int32_t(text.size()), codePage, out), 0);
  return Str(out);
}

TEST(UTF8Coder, ConvertsLineByLine) {
  EXPECT_EQ(Utf8Encode("caf\xE9\r\nna\xEFve\n", 1252), "caf\xC3\xA9\r\nna\xC3\xAFve\n");
  EXPECT_EQ(Utf8Decode("caf\xC3\xA9\r\nna\xC3\xAFve\n", 1252), "caf\xE9\r\nna\xEFve\n");
  EXPECT_EQ(Utf8Encode(std::string("a\0\xE9\0\n\0", 6), 1200), "a\xC3\xA9\n");
  EXPECT_EQ(Utf8Decode("a\xC3\xA9\n", 1200), std::string("a\0\xE9\0\n\0", 6));
  EXPECT_EQ(Utf8Encode("", 1252), "");
}

// Lines longer than a piece are split without cutting a character in two.
TEST(UTF8Coder, LongLinesKeepTheirCharacters) {
  std::string utf8, cp932, utf16;
  for (int i = 0; i < 700; ++i) {
    utf8 += "x\xE6\x97\xA5";  // "x日"
    cp932 += "x\x93\xFA";
    utf16 += std::string("x\0\xE5\x65", 4);
  }
  EXPECT_EQ(Utf8Encode(cp932, 932), utf8);
  EXPECT_EQ(Utf8Decode(utf8, 932), cp932);
  EXPECT_EQ(Utf8Encode(utf16, 1200), utf8);
  EXPECT_EQ(Utf8Decode(utf8, 1200), utf16);
  EXPECT_EQ(Utf8Encode(utf8, 65001), utf8);
}

TEST(UTF8Coder, PiecesEndAfterLineEnds) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>("ab\ncd");
  EXPECT_EQ(NextTextPiece(text, 5, 1252), 3);
  // A high surrogate with its low one past the end of the text is a piece of its own.
  EXPECT_EQ(NextTextPiece(reinterpret_cast<const uint8_t*>("\x3D\xD8z"), 3, 1200), 2);
  std::string longLine(2000, 'a');
  EXPECT_EQ(NextTextPiece(reinterpret_cast<const uint8_t*>(longLine.data()), 2000, 1252), 1021);
}

}  // namespace
}  // namespace tavrel

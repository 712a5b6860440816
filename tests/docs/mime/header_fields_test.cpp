/*
 * Takes header text apart and compares the pieces: encoded words become plain text, a raw header
 * block becomes fields, and RFC 2231 parameters become one rebuilt parameter string. Results land
 * in a ByteString that Str copies out for comparison. Decode and Rebuilt check the return code
 * with EXPECT, because a function that returns a value cannot hold an ASSERT. The target code page
 * is 65001, UTF-8, so ISO-8859 input has to come out converted.
 */
#include "docs/mime/header_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/mime/encoded_words.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& b) {
  return std::string(b.Data(), static_cast<size_t>(b.Length()));
}

// The text is decoded in place: value goes in as the header text and comes out as the result.
std::string Decode(const std::string& text, int32_t codePage = 65001) {
  ByteString value(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(0, DecodeHeaderValue(value, codePage));
  return Str(value);
}

// White space between two encoded words vanishes, be it one blank, two or a fold, while a blank
// next to plain text stays. A blank that must survive between two words is carried inside one of
// them, as "_".
TEST(HeaderFields, RFC2047SectionEightExamples) {
  const struct {
    const char* encoded;
    const char* decoded;
  } cases[] = {
      {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
      {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
       "Andr\xC3\xA9 Pirard <PIRARD@vm1.ulg.ac.be>"},
      {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n "
       "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
       "If you can read this you understand the example."},
      {"(=?ISO-8859-1?Q?a?=)", "(a)"},
      {"(=?ISO-8859-1?Q?a?= b)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decoded, Decode(c.encoded)) << c.encoded;
}

TEST(HeaderFields, MalformedWordsStayAsWritten) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"=?X-UNKNOWN?B?w6k=?= x", "\xC3\xA9 x"},  // unknown charset: the bytes unconverted
      {"=?UTF-8?X?abc?= x", "=?UTF-8?X?abc?= x"},
      {"=?UTF-8?B?abc", "=?UTF-8?B?abc"},
      {"a =?UTF-8?Q?b?=  c", "a b  c"},
      // A word split inside a character joins before conversion.
      {"=?UTF-8?B?w6k=?=\r\n =?UTF-8?B?w6k=?=", "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decoded, Decode(c.text)) << c.text;
  ByteString target;
  // The 32 bytes are two words of 13, the three-byte fold between them, and CR, LF and x. The fold
  // disappears because words stand on both sides; the later line break precedes plain text and is
  // reduced to LF.
  ASSERT_EQ(0, DecodeHeaderBytes(target, "=?UTF-8?Q?a?=\r\n\t=?UTF-8?Q?b?=\r\nx", 32, 65001));
  EXPECT_EQ("ab\nx", Str(target));
}

TEST(HeaderFields, SplitHeaderFieldWalk) {
  const std::string text =
      "Content-Type: multipart/mixed;\r\n boundary=\"a;b\"; x=y\r\nSubject: folded\r\n value\r\n"
      "X-Empty: \r\nTo: a@b\r\n";
  const char* cursor = text.c_str();
  const char* end = cursor + text.size();
  std::vector<std::string> seen;
  HeaderField field;
  // Each call moves cursor past one field and returns false at the end. The fold inside the
  // Subject value is kept, while the one after the first ";" is trimmed from the parameters.
  while (SplitHeaderField(&cursor, end, field, true))
    seen.push_back(Str(field.Name) + std::string("|") + Str(field.Value) + std::string("|") +
                   Str(field.Parameters));
  const std::vector<std::string> expected = {
      "Content-Type|multipart/mixed|boundary=\"a;b\"; x=y",
      "Subject|folded\r\n value|",
      "X-Empty||",
      "To|a@b|",
  };
  EXPECT_EQ(expected, seen);
  // Without parameters the value runs over the ";".
  cursor = text.c_str();
  // The cursor was set back to the start, since the walk above left it at the end.
  ASSERT_TRUE(SplitHeaderField(&cursor, end, field, false));
  EXPECT_EQ("multipart/mixed;\r\n boundary=\"a;b\"; x=y", Str(field.Value));
}

TEST(HeaderFields, ParameterValues) {
  ByteString value;
  ASSERT_EQ(0, ExtractParameterValue("\"quoted; value\"; next", 21, value));
  EXPECT_EQ("quoted; value", Str(value));
  // An unquoted value runs up to the ";" and keeps the blank before it.
  ASSERT_EQ(0, ExtractParameterValue("plain ; next", 12, value));
  EXPECT_EQ("plain ", Str(value));
  // A fold inside an unquoted value is dropped with both of its blanks, so the two halves join.
  ASSERT_EQ(0, ExtractParameterValue("fol\r\n  ded", 10, value));
  EXPECT_EQ("folded", Str(value));
  // Quoted-pairs: the escaped byte stands for itself, an escaped quote ends nothing.
  ASSERT_EQ(0, ExtractParameterValue("\"a b;c\\\"d.bin\"; next", 20, value));
  EXPECT_EQ("a b;c\"d.bin", Str(value));
  // The second backslash is the escaped one, so the quote after it closes the value and y is not
  // swallowed.
  ASSERT_EQ(0, ExtractParameterValue("\"x\\\\\"; y=\"z\"", 12, value));
  EXPECT_EQ("x\\", Str(value));
  ByteString params("filename=\"f.txt\"; name=n.txt");
  // "name=" also occurs inside "filename=", where the letter e stands before it. That hit has to
  // be passed over, or the result would be f.txt.
  ASSERT_TRUE(FindParameter(params, "name=", value));
  EXPECT_EQ("n.txt", Str(value));
  EXPECT_TRUE(IsNotAsciiLetter(';'));
  EXPECT_FALSE(IsNotAsciiLetter('e'));
  ByteString stripped;
  ASSERT_EQ(0, StripHeaderComments(" 1.0 (produced by x) ", stripped));
  EXPECT_EQ("1.0", Str(stripped));
  // Each replaced byte gives one underscore, so the length stays the same. DEL and the bytes of a
  // UTF-8 character are left alone.
  ByteString name("a:b\tc/d\\e\"f?g*h<i>j|k\x7F\xC3\xA9");
  SanitizeFileName(name);
  EXPECT_EQ("a_b_c_d_e_f_g_h_i_j_k\x7F\xC3\xA9", Str(name));
}

std::string Rebuilt(const char* parameters, bool* rfc2231 = nullptr) {
  ByteString rebuilt;
  bool flag = false;
  EXPECT_EQ(0, ParseHeaderParameters(parameters, rebuilt, 65001, flag, nullptr, nullptr));
  if (rfc2231) *rfc2231 = flag;
  return Str(rebuilt);
}

TEST(HeaderFields, RFC2231Examples) {
  EXPECT_EQ(
      "URL=\"ftp://cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar\"",
      Rebuilt("URL*0=\"ftp://\";\r\n URL*1=\"cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar\""));
  EXPECT_EQ("title=\"This is ***fun***\"",
            Rebuilt("title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A"));
  // Section 2 has no "*" after its number, so it is taken literally: its apostrophe is text and
  // not a charset separator. Sections 0 and 1 are percent-decoded.
  EXPECT_EQ(
      "title=\"This is even more ***fun*** isn't it!\"",
      Rebuilt(
          "title*0*=us-ascii'en'This%20is%20even%20more%20;\r\n title*1*=%2A%2A%2Afun%2A%2A%2A%20;"
          "\r\n title*2=\"isn't it!\""));
  // Sections in any order, joined by number; the other parameters follow.
  std::string sections;
  // Twelve sections are needed to tell numeric from text order: sorted as text, 10 and 11 would
  // come before 2.
  for (int i = 11; i >= 0; --i)
    sections += std::string("filename*") + std::to_string(i) + std::string("=\"") +
                std::to_string(i) + "\";";
  EXPECT_EQ("filename=\"01234567891011\"", Rebuilt(sections.c_str()));
  bool flag = true;
  // With no RFC 2231 parameter present, the rebuilt text stays empty. The flag starts out true
  // here, so that the false written by Rebuilt is visible.
  EXPECT_EQ("", Rebuilt("name=\"a;b\"; size=3", &flag));
  EXPECT_FALSE(flag);
  ByteString rebuilt;
  StringList names;
  StringList values;
  ASSERT_EQ(0, ParseHeaderParameters("name=\"a;b\"", rebuilt, 65001, flag, &names, &values));
  // Quotes are not honoured: the ";" splits the value.
  ASSERT_EQ(1, names.Count());
  EXPECT_STREQ("a", values.Item(0));
  // Once one parameter needs rebuilding, the plain ones are written out too, and size gains quotes
  // it did not have.
  ASSERT_EQ(0, ParseHeaderParameters("filename*=UTF-8''%E6%97%A5.txt; size=1", rebuilt, 65001, flag,
                                     &names, &values));
  EXPECT_TRUE(flag);
  EXPECT_EQ("filename=\"\xE6\x97\xA5.txt\"; size=\"1\"", Str(rebuilt));
}

}  // namespace
}  // namespace tavrel

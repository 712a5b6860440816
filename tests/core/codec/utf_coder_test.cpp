#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/codec/utf7_coder.h"
#include "core/codec/utf8_coder.h"
#include "support/test_paths.h"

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

struct Sample {
  std::string codec, bytes, utf8;
};

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<Sample> Utf7Samples() {
  std::string text;
  EXPECT_TRUE(test::ReadFile(test::TestDataPath("codec/charset_samples.txt"), text));
  std::vector<Sample> samples;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int cp;
    Sample s;
    std::string bytes, utf8;
    fields >> cp >> s.codec >> bytes >> utf8;
    if (cp != 65000) continue;
    s.bytes = FromHex(bytes);
    s.utf8 = FromHex(utf8);
    samples.push_back(s);
  }
  return samples;
}

// Python's UTF-7 codec, and the RFC 3501 form built from its UTF-16BE and base64 codecs
// (tests/data/codec/make_charset_samples.py).
TEST(UTF7, AgreesWithPython) {
  int plain = 0, modified = 0;
  for (const Sample& s : Utf7Samples()) {
    if (s.codec == "utf-7") {
      EXPECT_EQ(Utf7Decode(s.bytes, false), s.utf8) << s.bytes;
      EXPECT_EQ(Utf7Decode(Utf7Encode(s.utf8, false), false), s.utf8);
      ++plain;
    } else {
      EXPECT_EQ(Utf7Encode(s.utf8, true), s.bytes);
      EXPECT_EQ(Utf7Decode(s.bytes, true), s.utf8);
      ++modified;
    }
  }
  EXPECT_GE(plain, 6);
  EXPECT_GE(modified, 6);
}

#ifndef _WIN32
// Python decodes what we encode in the plain form.
TEST(UTF7, PythonDecodesOurPlainForm) {
  for (const Sample& s : Utf7Samples()) {
    if (s.codec != "utf-7") continue;
    std::string encoded = Utf7Encode(s.utf8, false);
    std::string hex;
    char buf[3];
    for (unsigned char c : encoded) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      hex += buf;
    }
    std::string command = "/usr/bin/python3 -c \"import sys; sys.stdout.write(bytes.fromhex('" +
                          hex + "').decode('utf-7').encode('utf-8').hex())\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string answer;
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) answer.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(FromHex(answer), s.utf8) << encoded;
  }
}
#endif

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
  std::string longLine(2000, 'a');
  EXPECT_EQ(NextTextPiece(reinterpret_cast<const uint8_t*>(longLine.data()), 2000, 1252), 1021);
}

}  // namespace
}  // namespace tavrel

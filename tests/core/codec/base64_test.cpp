/*
 * Checks Base64 encoding and decoding against fixed vectors, against each other and against a
 * stored JPEG with its encoded text. The encoder appends to a ByteString and the decoder replaces
 * the content of the one it is given, so the helpers start from an empty target and copy results
 * out by length, zero bytes included. Line breaks are CRLF and are judged by the lengths of the
 * lines between them. The decoder's switches are exercised through one table and then in round
 * trips.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/codec/base64.h"
#include "core/text/byte_string.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

std::string Encode(const std::string& data, bool lineBreaks, int32_t lineLength, bool urlSafe) {
  ByteString out;
  EXPECT_EQ(Base64Encode(out, data.data(), static_cast<int32_t>(data.size()), lineBreaks,
                         lineLength, urlSafe),
            0);
  return Str(out);
}

// RFC 4648, section 10, and the URL-safe alphabet.
TEST(Base64, EncodesRfc4648Vectors) {
  const char* cases[][2] = {{"", ""},
                            {"f", "Zg=="},
                            {"fo", "Zm8="},
                            {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (auto& c : cases) EXPECT_EQ(Encode(c[0], false, 0, false), c[1]) << c[0];
  EXPECT_EQ(Encode("abc", false, 0, false), "YWJj");
  EXPECT_EQ(Encode("ab", false, 0, false), "YWI=");
  // The bytes 61 62 split into 011000 010110 0010(00), or 24, 22 and 8, which are Y, W and I. The
  // URL-safe form stops there, without the =.
  EXPECT_EQ(Encode("ab", false, 0, true), "YWI");
  EXPECT_EQ(Encode("\xFB\xFF\xBF", false, 0, false), "+/+/");
  EXPECT_EQ(Encode("\xFB\xFF\xBF", false, 0, true), "-_-_");
  ByteString url;
  Base64UrlEncode(url, "\xFB\xFF", 2);
  EXPECT_EQ(Str(url), "-_8");
}

TEST(Base64, AppendsAfterExistingContent) {
  ByteString out("x:");
  Base64Encode(out, "abc", 3, false, 0, false);
  EXPECT_EQ(Str(out), "x:YWJj");
  // The source may be the target's own content.
  ByteString self("abc");
  // The call reads from the buffer it appends to, so the three source bytes must survive any
  // growth of that buffer.
  Base64Encode(self, self.CStr(), 3, false, 0, false);
  EXPECT_EQ(Str(self), "abcYWJj");
}

std::vector<size_t> LineLengths(const std::string& text) {
  std::vector<size_t> lengths;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    // The rest after the last break is pushed even when empty, so a text that ended in CRLF would
    // show a final 0.
    lengths.push_back((end == std::string::npos ? text.size() : end) - start);
    if (end == std::string::npos) return lengths;
    start = end + 2;
  }
}

TEST(Base64, LineBreakRule) {
  std::string data(100, 'x');
  // 100 bytes make 34 groups of four, 136 characters: 64 + 64 + 8, or 76 + 60. A length of 0, or
  // of 70, which no whole number of groups fills, gives lines of 64.
  EXPECT_EQ(LineLengths(Encode(data, true, 64, false)), (std::vector<size_t>{64, 64, 8}));
  EXPECT_EQ(LineLengths(Encode(data, true, 76, false)), (std::vector<size_t>{76, 60}));
  EXPECT_EQ(LineLengths(Encode(data, true, 70, false)), (std::vector<size_t>{64, 64, 8}));
  EXPECT_EQ(LineLengths(Encode(data, true, 0, false)), (std::vector<size_t>{64, 64, 8}));
  EXPECT_EQ(LineLengths(Encode(data, false, 64, false)), (std::vector<size_t>{136}));
  // Exactly one line: no break at the end.
  EXPECT_EQ(LineLengths(Encode(std::string(48, 'x'), true, 64, false)), (std::vector<size_t>{64}));
  EXPECT_EQ(LineLengths(Encode(std::string(49, 'x'), true, 64, false)),
            (std::vector<size_t>{64, 4}));
}

struct DecodeCase {
  const char* text;
  bool urlSafe, strict, skipWhiteSpace;
  int result;
  const char* bytes;
};

TEST(Base64, DecodeTable) {
  // Lenient decoding passes over characters outside the alphabet, so +/+/ read as URL-safe yields
  // nothing. It also keeps the bits of a cut group: in Y= the Y is 24, 011000, which filled up
  // with zeros is 60 hex, while a Y with no = after it gives no byte.
  const DecodeCase cases[] = {
      {"YWJj", false, true, false, 0, "abc"},
      {"YW*Jj", false, false, false, 0, "abc"},
      {"YW*Jj", false, true, false, -1, nullptr},
      {"YWI", false, true, false, -1, nullptr},
      {"YWI=", false, true, false, 0, "ab"},
      {"YWI=\r\n", false, true, true, -1, nullptr},
      {"YQ", false, false, false, 0, "a"},
      {"YQ", false, true, false, -1, nullptr},
      {"YQ==", false, true, false, 0, "a"},
      {"Y=", false, false, false, 0, "\x60"},
      {"Y", false, true, false, -1, nullptr},
      {"Y", false, false, false, 0, ""},
      {"Zm9v\r\nYmFy", false, true, true, 0, "foobar"},
      {"Zm9v\r\nYmFy", false, true, false, -1, nullptr},
      {"Zm9v YmFy", false, false, false, 0, "foobar"},
      {"Zm8=Zm9v", false, false, false, 0, "fo"},  // "=" ends the text
      {"+/+/", false, true, false, 0, "\xFB\xFF\xBF"},
      {"-_-_", true, true, false, 0, "\xFB\xFF\xBF"},
      {"+/+/", true, false, false, 0, ""},
      {"+/+/", true, true, false, -1, nullptr},
      {"-_8", true, false, false, 0, "\xFB\xFF"},
      {"", false, true, false, 0, ""},
  };
  for (const DecodeCase& c : cases) {
    ByteString s(c.text);
    EXPECT_EQ(Base64Decode(s, c.urlSafe, c.strict, c.skipWhiteSpace), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(Str(s), c.bytes) << c.text;
    } else {
      EXPECT_EQ(Str(s), c.text) << "a refused text stays as it was";
    }
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::string data;
  // 7 is odd, so each block of 256 steps holds every byte value once. The length, 770, is 3 * 256
  // + 2 and leaves a last group of two bytes.
  for (int n = 0; n < 3 * 256 + 2; ++n) data.push_back(static_cast<char>((n * 7 + n / 256) & 0xFF));
  for (bool urlSafe : {false, true}) {
    for (size_t len = 0; len < 40; ++len) {
      ByteString s;
      Base64Encode(s, data.data(), static_cast<int32_t>(len), true, 16, urlSafe);
      // URL-safe output has no padding, which strict decoding of the standard form insists on, so
      // only the standard form is decoded strictly here. White space is skipped because of the
      // breaks after 16 characters.
      ASSERT_EQ(Base64Decode(s, urlSafe, !urlSafe, true), 0);
      EXPECT_EQ(Str(s), data.substr(0, len));
    }
    ByteString s;
    Base64Encode(s, data.data(), static_cast<int32_t>(data.size()), false, 0, urlSafe);
    ASSERT_EQ(Base64Decode(s, urlSafe, false, false), 0);
    EXPECT_EQ(Str(s), data);
  }
}

// A JPEG and its base64 form with 76-character LF lines, from a mail library's test data.
TEST(Base64, MatchesPublicEncoderPair) {
  std::string jpeg, b64;
  ASSERT_TRUE(test::ReadFile(test::VectorPath("mimekit/encoders/photo.jpg"), jpeg));
  ASSERT_TRUE(test::ReadFile(test::VectorPath("mimekit/encoders/photo.b64"), b64));
  std::string crlf;
  for (char c : b64) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  while (!crlf.empty() && (crlf.back() == '\n' || crlf.back() == '\r')) crlf.pop_back();
  EXPECT_EQ(Encode(jpeg, true, 76, false), crlf);
  // Strict decoding wants the padding at the very end, so the file's last line end goes.
  ByteString lenient(b64.data(), static_cast<int32_t>(b64.size()));
  EXPECT_EQ(Base64Decode(lenient, false, true, true), -1);
  // The refused call left the text as it was, so the same object can be decoded again here.
  ASSERT_EQ(Base64Decode(lenient, false, false, false), 0);
  EXPECT_EQ(Str(lenient), jpeg);
  ByteString strict(crlf.data(), static_cast<int32_t>(crlf.size()));
  ASSERT_EQ(Base64Decode(strict, false, true, true), 0);
  EXPECT_EQ(Str(strict), jpeg);
}

}  // namespace
}  // namespace tavrel

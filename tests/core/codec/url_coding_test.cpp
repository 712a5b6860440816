/*
 * Checks the in-memory URL and equals-sign coders, which work on a ByteString. The decoders change
 * it in place and return 0 even for malformed escapes, so the tables pin down what becomes of
 * those.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/codec/quoted_printable.h"
#include "core/codec/url_coding.h"
#include "core/text/byte_string.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

TEST(URLCoding, EncodesUnreserved) {
  ByteString s;
  URLEncodeUnreserved(s, "a b*~/");
  EXPECT_EQ(Str(s), "a%20b*~%2F");
  s.Clear();
  URLEncodeUnreserved(s, "AZaz09-._\x01\x7F\xC3\xA9+&=");
  EXPECT_EQ(Str(s), "AZaz09-._%01%7F%C3%A9%2B%26%3D");
}

TEST(URLCoding, EncodesWithCallerTable) {
  // The table is indexed by byte value minus 32. Entry 3 has bit 0 set and lets "a" through; entry
  // 2 does not, so "b" becomes %62.
  uint8_t safe[96] = {};
  safe['/' - 32] = 1;
  safe['a' - 32] = 3;  // only bit 0 counts
  safe['b' - 32] = 2;
  ByteString s;
  URLEncode(s, "a/b", safe);
  EXPECT_EQ(Str(s), "a/%62");
}

// Without allowHigh, decoded bytes from 0x80 up vanish; %FF vanishes either way.
TEST(URLCoding, DecodeTable) {
  struct {
    const char* text;
    bool allowHigh;
    std::string bytes;
  } cases[] = {
      {"a+b%41", false, "a bA"},
      {"%G41", false, "A"},
      {"%GZ1", false, "1"},
      {"%C3%A9", false, ""},
      {"%C3%A9", true, "\xC3\xA9"},
      {"%FF", false, ""},
      {"%FF", true, ""},
      {"abc%", false, "abc"},
      {"%4", false, ""},
      {"x%G4", false, "x"},
      {"%7e%7E", false, "~~"},
      {"%00z", false, std::string(1, '\0') + "z"},
  };
  for (auto& c : cases) {
    ByteString s(c.text);
    EXPECT_EQ(URLDecode(s, c.allowHigh), 0);
    EXPECT_EQ(Str(s), c.bytes) << c.text << " " << c.allowHigh;
  }
}

// Malformed escapes stay as text, a lone final "=" goes, and a soft line break is left unjoined.
TEST(EqualsSign, DecodeTable) {
  struct {
    const char* text;
    std::string bytes;
  } cases[] = {{"a=3Db", "a=b"},       {"=ZZ", "=ZZ"}, {"x=", "x"},
               {"=e9=E9", "\xE9\xE9"}, {"=4", "=4"},   {"=FF", "\xFF"},
               {"a=\r\nb", "a=\r\nb"}, {"", ""}};
  for (auto& c : cases) {
    ByteString s(c.text);
    EXPECT_EQ(EqualsSignDecode(s), 0);
    EXPECT_EQ(Str(s), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace tavrel

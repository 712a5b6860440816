/*
 * Checks how charset names map to code pages, how text is converted between pages, both forms of
 * UTF-7, RFC 2231 parameter values and the encoding names of documents. Many expected bytes come
 * from a sample file or from tables that are compared with Python's codecs, and outside Windows
 * two tests start Python themselves. ConvertCodePage counts a closing zero in its result and the
 * UTF-7 calls do not, which is why some comparisons add or remove one. A result of 0 is success,
 * and 434 reports a page that cannot be converted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/codec/charset_document_encoding.h"
#include "core/codec/charset_table.h"
#include "core/codec/code_page_convert.h"
#include "core/codec/utf7_coder.h"
#include "core/text/string_list_pairs.h"
#include "platform/codepage.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(CharsetTable, EveryRowResolvesInAnyCase) {
  ASSERT_EQ(CharsetRowCount(), 138);
  for (int i = 0; i < CharsetRowCount(); ++i) {
    const CharsetRow& row = CharsetRowAt(i);
    std::string lower = row.name;
    // tolower needs a value in the range of unsigned char, and a plain char may be negative.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(CodePageFromCharsetName(row.name), row.codePage) << row.name;
    EXPECT_EQ(CodePageFromCharsetName(lower.c_str()), row.codePage) << lower;
  }
}

TEST(CharsetTable, KnownAndUnknownNames) {
  // The whole name has to match, in any case: one trailing space in "UTF-8 " or one letter too
  // many gives -1. The name utf-16 without a byte order gives 1200, while its LE and BE names give
  // -1.
  struct {
    const char* name;
    int32_t codePage;
  } cases[] = {{"utf-8", 65001},
               {"Shift_JIS", 932},
               {"gbk", 936},
               {"GB2312", 936},
               {"UTF-16LE", -1},
               {"UTF-16BE", -1},
               {"UTF-32LE", -1},
               {"", -1},
               {"utf-16", 1200},
               {"unicodeFFFE", 1201},
               {"iso-8859-8-i", 38598},
               {"csISO2022JP", 50221},
               {"ISO-2022-JP", 50220},
               {"ks_c_5601-1987", 949},
               {"x-mac-ukrainian", 10017},
               {"ASMO-708", 708},
               {"X-EBCDIC-KOREANEXTENDED", 20833},
               {"windows-1252", 1252},
               {"windows-874", 874},
               {"us-ascii", 20127},
               {"UTF-8 ", -1},
               {"latin1", -1},
               {"x-ebcdic-koreanextendedx", -1},
               {"ISO-8859-1", 28591},
               {"iso-8859-15", 28605},
               {"koi8-r", 20866}};
  for (auto& c : cases) EXPECT_EQ(CodePageFromCharsetName(c.name), c.codePage) << c.name;
  EXPECT_EQ(CodePageFromCharsetName(nullptr), -1);
  std::string longName(300, 'A');
  EXPECT_EQ(CodePageFromCharsetName(longName.c_str()), -1);
}

struct Sample {
  int32_t codePage;
  std::string codec, bytes, utf8;
};

std::vector<Sample> LoadSamples() {
  std::string text;
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. An
  // unreadable file therefore yields no samples, and the counts kept by two of the callers catch
  // that.
  EXPECT_TRUE(test::ReadFile(test::TestDataPath("codec/charset_samples.txt"), text));
  std::vector<Sample> samples;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Sample s;
    std::string bytes, utf8;
    // A line holds page, codec, bytes and text, the last two in hex: 1252 cp1252 E9 C3A9 would
    // give the byte E9 and the UTF-8 of U+00E9.
    fields >> s.codePage >> s.codec >> bytes >> utf8;
    s.bytes = FromHex(bytes);
    s.utf8 = FromHex(utf8);
    samples.push_back(s);
  }
  return samples;
}

// Python's codecs wrote the expected bytes (tests/data/codec/make_charset_samples.py).
TEST(ConvertCodePage, AgreesWithPythonCodecs) {
  int checked = 0;
  for (const Sample& s : LoadSamples()) {
    if (s.codePage == 65000) continue;  // UTF-7 has its own test
    ASSERT_TRUE(plat::IsValidCodePage(s.codePage)) << s.codec;
    ByteString out;
    ASSERT_EQ(ConvertCodePage(s.bytes.data(), int32_t(s.bytes.size()), s.codePage, 65001, out), 0);
    EXPECT_EQ(Str(out), s.utf8 + '\0') << s.codec;
    // The way back starts from the expected text, not from the result above, so a fault in one
    // direction cannot hide one in the other.
    ASSERT_EQ(ConvertCodePage(s.utf8.data(), int32_t(s.utf8.size()), 65001, s.codePage, out), 0);
    EXPECT_EQ(Str(out), s.bytes + '\0') << s.codec;
    ++checked;
  }
  // The loop passes with nothing to check if the file is empty, hence a floor on the count.
  EXPECT_GE(checked, 19);
}

// HZ-GB-2312 (52936) both ways, with the bytes of Python's "hz" codec (errors replaced):
// GB2312 runs between "~{" and "~}" as pairs without their high bits, "~~" for a tilde, "~" and a
// line feed for nothing; what does not decode gives U+FFFD for its first byte.
struct HzCase {
  const char* utf8;
  const char* hz;
};
// U+4E2D is D6 D0 in GB2312; without the high bits that is 56 50, the letters VP. U+6587, CE C4,
// becomes ND in the same way. Neighbouring characters share one run, and the encoder closes it
// before ASCII or a line feed.
const HzCase kHzBothWays[] = {
    {"", ""},
    {"plain ascii", "plain ascii"},
    {"\xe4\xb8\xad\xe6\x96\x87", "~{VPND~}"},
    {"a\xe4\xb8\xad"
     "b\xe6\x96\x87"
     "c",
     "a~{VP~}b~{ND~}c"},
    {"~tilde~", "~~tilde~~"},
    {"\xe4\xb8\xad~\xe6\x96\x87", "~{VP~}~~~{ND~}"},
    {"line one\n\xe4\xb8\xad\xe6\x96\x87\n", "line one\n~{VPND~}\n"},
    {"\xce\xa9 and \xc3\xa9", "~{&8~} and ~{(&~}"},
    {"\xe3\x80\x80", "~{!!~}"},
};
// Input that the encoder does not write. In "~{V~}" the pair is V~, so no end mark is seen and the
// } left over gives U+FFFD. Inside a run "~~" is not a tilde: both are refused one byte at a time
// before "~}" ends it. A run still open at the end of the text decodes normally.
const HzCase kHzDecodeOnly[] = {
    {"~\xe4\xb8\xad"
     "x",
     "~~~{VP~}~\nx"},
    {"a\xef\xbf\xbd"
     "xb",
     "a~xb"},
    {"\xe4\xb8\xad\xef\xbf\xbd", "~{VP\x80~}"},
    {"\xe7\xad\x91\xef\xbf\xbd", "~{V~}"},
    {"\xe4\xb8\xad\xe6\x96\x87", "~{VPND"},
    {"abc\xef\xbf\xbd", "abc~"},
    {"\xef\xbf\xbd\xef\xbf\xbd", "~{~~~}"},
    {"\xef\xbf\xbd"
     "abc",
     "\xe9"
     "abc"},
    {"\xe4\xb8\xad\xef\xbf\xbd\xe6\x96\x87", "~{VP\nND~}"},
};
// Characters that GB2312 lacks become the default character, outside the GB2312 run.
const HzCase kHzEncodeOnly[] = {
    {"\xe6\xb1\x89\xe5\xad\x97\xf0\xa0\x80\x80x", "~{::WV~}?x"},
};

std::string Convert(const std::string& text, int32_t from, int32_t to) {
  ByteString out;
  EXPECT_EQ(ConvertCodePage(text.data(), int32_t(text.size()), from, to, out), 0);
  std::string s = Str(out);
  // ConvertCodePage counts a closing zero in the result; one is taken off so that the tables can
  // hold plain text.
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

TEST(ConvertCodePage, HzGb2312AgreesWithPython) {
  ASSERT_EQ(CodePageFromCharsetName("hz-gb-2312"), 52936);
  EXPECT_TRUE(plat::IsValidCodePage(52936));
  for (const HzCase& c : kHzBothWays) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(Convert(c.utf8, 65001, 52936), c.hz);
    EXPECT_EQ(Convert(c.hz, 52936, 65001), c.utf8);
  }
  for (const HzCase& c : kHzDecodeOnly) EXPECT_EQ(Convert(c.hz, 52936, 65001), c.utf8) << c.hz;
  for (const HzCase& c : kHzEncodeOnly) EXPECT_EQ(Convert(c.utf8, 65001, 52936), c.hz) << c.hz;
  // Refusing invalid input, and the size query of both calls.
  char16_t wide[16];
  // With this flag the lone ~ makes the whole call fail; without it the same byte becomes U+FFFD,
  // as in the decode table.
  EXPECT_EQ(plat::MultiByteToWideChar(52936, plat::kMbErrInvalidChars, "a~x", 3, wide, 16), 0);
  EXPECT_EQ(plat::MultiByteToWideChar(52936, 0, "~{VPND~}", 8, nullptr, 0), 2);
  // Room for one unit where two are needed is a failure, 0, and not a shortened result.
  EXPECT_EQ(plat::MultiByteToWideChar(52936, 0, "~{VPND~}", 8, wide, 1), 0);
  const char16_t two[] = {0x4E2D, 0x6587};
  // Two bytes for each mark and two for each character: 2 + 4 + 2 = 8.
  EXPECT_EQ(plat::WideCharToMultiByte(52936, 0, two, 2, nullptr, 0, nullptr, nullptr), 8);
#ifndef _WIN32
  // The table is Python's: its codec gives the same bytes and text for every row.
  std::string script = "import sys\nfor h, t in [";
  auto hex = [](const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char ch : s) {
      std::snprintf(b, sizeof b, "%02x", ch);
      out += b;
    }
    return out;
  };
  for (const HzCase& c : kHzBothWays) script += "('" + hex(c.hz) + "','" + hex(c.utf8) + "'),";
  script +=
      "]:\n  h = bytes.fromhex(h); t = bytes.fromhex(t).decode()\n"
      "  assert t.encode('hz') == h and h.decode('hz') == t, (h, t)\n"
      "for h, t in [";
  for (const HzCase& c : kHzDecodeOnly) script += "('" + hex(c.hz) + "','" + hex(c.utf8) + "'),";
  script += "]:\n  assert bytes.fromhex(h).decode('hz', 'replace') == bytes.fromhex(t).decode()\n";
  // U+20000 takes two UTF-16 units but counts as one character, so a single ? is expected, as in
  // the encode table.
  script += "assert '\\u6c49\\u5b57\\U00020000x'.encode('hz', 'replace') == b'~{::WV~}?x'\n";
  const std::string path = test::MakeTempDir("hz-codec") + "/check.py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  // Closed before Python starts, so that the buffered script is on disk. A failed assert in it
  // makes Python exit with a status other than 0.
  std::fclose(f);
  EXPECT_EQ(std::system(("/usr/bin/python3 " + path).c_str()), 0);
#endif
}

TEST(ConvertCodePage, SystemUtf7AgreesWithPython) {
  for (const Sample& s : LoadSamples()) {
    if (s.codec != "utf-7") continue;
    ByteString out;
    ASSERT_EQ(ConvertCodePage(s.bytes.data(), int32_t(s.bytes.size()), 65000, 65001, out), 0);
    EXPECT_EQ(Str(out), s.utf8 + '\0');
  }
}

std::string Utf7Encode(const std::string& text, bool modified) {
  ByteString out;
  EXPECT_EQ(UTF7Encode(text.data(), int32_t(text.size()), modified, 65001, out), 0);
  return Str(out);
}

std::string Utf7Decode(const std::string& text, bool modified) {
  ByteString out;
  EXPECT_EQ(UTF7Decode(text.data(), int32_t(text.size()), modified, 65001, out), 0);
  return Str(out);
}

// Python's UTF-7 codec, and the RFC 3501 form built from its UTF-16BE and base64 codecs
// (tests/data/codec/make_charset_samples.py).
TEST(UTF7, AgreesWithPython) {
  int plain = 0, modified = 0;
  for (const Sample& s : LoadSamples()) {
    if (s.codePage != 65000) continue;
    if (s.codec == "utf-7") {
      EXPECT_EQ(Utf7Decode(s.bytes, false), s.utf8) << s.bytes;
      // UTF-7 leaves the encoder a choice for some characters, so the plain form is checked by
      // decoding it again. The modified form is compared byte for byte.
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
  for (const Sample& s : LoadSamples()) {
    if (s.codePage != 65000 || s.codec != "utf-7") continue;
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
    // The pipe has been read to its end, so Python is not blocked on a full one, and its exit
    // status tells a decoding error from a wrong answer.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(FromHex(answer), s.utf8) << encoded;
  }
}
#endif

TEST(ConvertCodePage, Cp1252ToUtf8AndFailures) {
  ByteString out;
  EXPECT_EQ(ConvertCodePage("caf\xE9", 4, 1252, 65001, out), 0);
  EXPECT_EQ(Str(out), std::string("caf\xC3\xA9") + '\0');
  // An unknown source page converts nothing.
  EXPECT_EQ(ConvertCodePage("abc", 3, 12345, 65001, out), 434);
  // The failed call empties the output, which still held the converted word.
  EXPECT_STREQ(out.CStr(), "");
  EXPECT_EQ(ConvertCodePage("abc", 3, 1201, 65001, out), 434);
  // Empty input is an empty text.
  EXPECT_EQ(ConvertCodePage("", 0, 1252, 65001, out), 0);
  EXPECT_EQ(Str(out), std::string(1, '\0'));
}

TEST(CodePageText, AssignUTF16FromCodePage) {
  ByteString s;
  EXPECT_EQ(AssignUTF16FromCodePage(s, "a\xE9", 1252), 0);
  // Three little-endian units: a, U+00E9 and the closing zero, six bytes in all.
  EXPECT_EQ(Str(s), std::string("a\0\xE9\0\0\0", 6));
  EXPECT_EQ(AssignUTF16FromCodePage(s, nullptr, 65001), 0);
  EXPECT_EQ(Str(s), std::string(2, '\0'));
  s.AssignCStr("keep");
  // Unlike ConvertCodePage, a failure here leaves the target untouched.
  EXPECT_EQ(AssignUTF16FromCodePage(s, "x", 12000), 434);
  EXPECT_EQ(Str(s), "keep");
}

TEST(CodePageText, ConvertTextCodePage) {
  ByteString s;
  EXPECT_STREQ(ConvertTextCodePage(s, u"\u00E9t\u00E9", 65001), "\xC3\xA9t\xC3\xA9");
  EXPECT_STREQ(ConvertTextCodePage(s, u"\u00E9", 1252), "\xE9");
  EXPECT_EQ(ConvertTextCodePage(s, u"x", 12345), nullptr);
}

TEST(CodePageText, StringPairToUTF16) {
  StringPair pair;
  pair.AssignCStr("caf\xE9");
  const char16_t* wide = pair.ToUTF16(1252);
  EXPECT_EQ(std::u16string(wide), u"caf\u00E9");
  EXPECT_EQ(pair.Second().Length(), 10);  // four units and the zero unit
  // On failure the caller still gets a readable empty text and no null pointer, and the earlier
  // conversion is dropped.
  EXPECT_EQ(std::u16string(pair.ToUTF16(12000)), u"");
  EXPECT_TRUE(pair.Second().IsEmpty());
  StringPair empty;
  EXPECT_EQ(std::u16string(empty.ToUTF16(65001)), u"");
}

TEST(RFC2231, DecodesCharsetLanguageValue) {
  ByteString v("iso-8859-1'en'%A3%20rate");
  EXPECT_EQ(DecodeRFC2231Value(v, 65001, nullptr), 0);
  EXPECT_EQ(Str(v), "\xC2\xA3 rate");

  // Neither the name nor a pointer gives a page, yet charset and language are still stripped and
  // the value kept.
  ByteString unknown("x-foo''abc");
  EXPECT_EQ(DecodeRFC2231Value(unknown, 65001, nullptr), 0);
  EXPECT_EQ(Str(unknown), "abc");
}

TEST(RFC2231, CodePagePointerInAndOut) {
  // A known charset is reported through the pointer.
  int32_t cp = -1;
  ByteString v("UTF-8''%E2%82%AC");
  EXPECT_EQ(DecodeRFC2231Value(v, 1252, &cp), 0);
  EXPECT_EQ(cp, 65001);
  EXPECT_EQ(Str(v), "\x80");
  // An unknown one takes the page the pointer holds.
  cp = 1252;
  ByteString w("x-unknown'de'%E9t%E9");
  EXPECT_EQ(DecodeRFC2231Value(w, 65001, &cp), 0);
  EXPECT_EQ(cp, 1252);
  EXPECT_EQ(Str(w), "\xC3\xA9t\xC3\xA9");
  // No target: the decoded bytes stay.
  ByteString x("utf-8'en'%C3%A9");
  EXPECT_EQ(DecodeRFC2231Value(x, -1, nullptr), 0);
  EXPECT_EQ(Str(x), "\xC3\xA9");
}

TEST(RFC2231, ValuesWithoutCharsetAndBrokenEscapes) {
  // One apostrophe only: the whole text is the value.
  ByteString v("it's%20ok");
  EXPECT_EQ(DecodeRFC2231Value(v, 65001, nullptr), 0);
  EXPECT_EQ(Str(v), "it's ok");
  // An escape with two characters that are not hex digits becomes FF, and one cut off by the end
  // of the text stays as written: %zz%4 gives FF, then %4.
  ByteString bad("utf-8''%zz%4");
  EXPECT_EQ(DecodeRFC2231Value(bad, -1, nullptr), 0);
  EXPECT_EQ(Str(bad), "\xFF%4");
}

TEST(DocumentEncoding, NamesAndDetectedByteOrder) {
  DocumentEncoding e;
  EXPECT_STREQ(DocumentEncodingName(e), "ASCII");
  const char* names[] = {"utf-8", "UTF-16le", "utf-16BE", "UTF-32LE", "utf-32be"};
  for (int id = 1; id <= 5; ++id) {
    SetDocumentEncoding(e, names[id - 1]);
    EXPECT_EQ(e.id, id);
    EXPECT_FALSE(e.unknown);
  }
  EXPECT_STREQ(DocumentEncodingName(e), "UTF-32BE");
  e.id = 9;
  EXPECT_STREQ(DocumentEncodingName(e), "ASCII");

  DocumentEncoding bom;
  bom.id = kDocumentUTF16LE;  // found from a byte-order mark
  // The name utf-16 states no byte order, so the order already found in id is kept. With UTF-8 in
  // id, as below, there is none to keep, and the result is ASCII with unknown set; the return
  // value is 0 in both cases.
  EXPECT_EQ(SetDocumentEncoding(bom, "utf-16"), 0);
  EXPECT_EQ(bom.id, kDocumentUTF16LE);
  EXPECT_FALSE(bom.unknown);
  DocumentEncoding none;
  none.id = kDocumentUTF8;
  EXPECT_EQ(SetDocumentEncoding(none, "utf-16"), 0);
  EXPECT_EQ(none.id, kDocumentASCII);
  EXPECT_TRUE(none.unknown);
  DocumentEncoding be32;
  be32.id = kDocumentUTF32BE;
  SetDocumentEncoding(be32, "UTF-32");
  EXPECT_EQ(be32.id, kDocumentUTF32BE);
  // This name belongs to none of the five encodings, and it replaces an id found earlier, even one
  // with a known byte order.
  SetDocumentEncoding(be32, "ISO-8859-1");
  EXPECT_EQ(be32.id, kDocumentASCII);
  EXPECT_TRUE(be32.unknown);
}

}  // namespace
}  // namespace tavrel

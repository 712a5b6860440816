/*
 * Encodes header values into encoded words and folded lines, then checks the exact text, the line
 * structure or the result of decoding it again. OnlyFolds is the shared rule for line structure: a
 * line break may appear only as a fold, or the rest of the value would read as a new header line.
 * The Japanese cases start from Shift_JIS text and end in ISO-2022-JP words. The last test
 * collects several thousand encoded values, has Python decode them in one run and matches the
 * answers by position.
 */
#include "docs/mime/header_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/codec/iso2022jp.h"
#include "docs/mime/mime_test_support.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& b) {
  return std::string(b.Data(), static_cast<size_t>(b.Length()));
}

// True when every CR is followed by LF and a blank, and every LF follows such a CR.
bool OnlyFolds(const std::string& s) {
  // A CR in one of the last two positions fails, because a fold needs both an LF and a blank after
  // it.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 2 >= s.size() || s[i + 1] != '\n' || (s[i + 2] != ' ' && s[i + 2] != '\t'))
        return false;
      // Skips the LF and the blank just checked, so an LF that the loop itself meets has no fold
      // around it.
      i += 2;
    } else if (s[i] == '\n') {
      return false;
    }
  }
  return true;
}

// A chunk of 0 leaves the number of bytes per word to the encoder, which derives it from the
// charset name.
std::string Folded(const std::string& value, int32_t limit, const char* charset,
                   int32_t chunk = 0) {
  ByteString out;
  EXPECT_EQ(0, EncodeFoldedWords(out, value.data(), static_cast<int32_t>(value.size()), limit,
                                 charset, chunk));
  return Str(out);
}

TEST(HeaderWords, ShortNonAsciiValueIsOneWord) {
  // The literal is split before the e because "\x9Fe" would be read as one longer hex escape. The
  // value has seven bytes, which make twelve base64 characters.
  EXPECT_EQ("=?UTF-8?B?R3LDvMOfZQ==?=", Folded("Gr\xC3\xBC\xC3\x9F"
                                               "e",
                                               72, "UTF-8"));
  ByteString out;
  ASSERT_EQ(0, EncodeHeaderWords(out,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 72, "UTF-8"));
  EXPECT_EQ("=?UTF-8?B?R3LDvMOfZQ==?=", Str(out));
}

// A longer charset name leaves less room in a word. UTF-8 has 5 letters and ISO-8859-1 has 10, so
// the latter gets (64 - 10) * 3 / 4 = 40 bytes after rounding down.
TEST(HeaderWords, ChunkSizeFollowsTheCharsetName) {
  // (64 - 5) * 3 / 4 = 44 bytes per word for UTF-8, 40 for ISO-8859-1.
  const std::string value(100, '\xE9');
  ByteString out;
  ASSERT_EQ(0, EncodeWordsChunked(out, value.data(), 100, "ISO-8859-1", 0));
  const std::string text = Str(out);
  EXPECT_EQ(0u, text.find("=?ISO-8859-1?B?"));
  // 40 + 40 + 20 bytes: three words.
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n'));
}

TEST(HeaderWords, MostlyAsciiPiecesEndAfterTheirLastAsciiByte) {
  std::string value;
  for (int i = 0; i < 12; ++i) value += "ab\xC3\xA9 ";  // 6 bytes a group
  ByteString out;
  ASSERT_EQ(0,
            EncodeWordsChunked(out, value.data(), static_cast<int32_t>(value.size()), "UTF-8", 0));
  const std::string text = Str(out);
  // The first piece: 44 bytes would end inside "ab\xC3\xA9 "; it is cut after the last blank
  // (byte 42), so the first word holds seven groups.
  const std::string first = text.substr(0, text.find("\r\n"));
  ByteString expect;
  // A group is five bytes, so 44 bytes cover eight groups, then a, b and the two bytes of the
  // accented letter. The last ASCII byte among them is b, the 42nd, and the piece ends there.
  // Passing 42 as both length and chunk gives that piece as a single word to compare with.
  ASSERT_EQ(0, EncodeWordsChunked(expect, value.data(), 42, "UTF-8", 42));
  EXPECT_EQ(Str(expect), first);
  EXPECT_EQ(0u, text.find("=?UTF-8?B?"));
  // The remaining 18 of the 60 bytes follow in a second word after a fold.
  EXPECT_NE(std::string::npos, text.find("?=\r\n =?UTF-8?B?"));
}

TEST(HeaderWords, AsciiValueIsOnlyFolded) {
  std::string value;
  for (int i = 0; i < 20; ++i) value += "word ";
  value.resize(100);
  const std::string text = Folded(value, 72, "UTF-8");
  const size_t fold = text.find("\r\n");
  ASSERT_NE(std::string::npos, fold);
  // The limit is where the search for a blank begins, not a maximum: blanks stand at offsets 4, 9
  // and so on, and the first one from 72 on is at 74.
  EXPECT_GE(fold, 72u);
  EXPECT_EQ(' ', text[fold + 2]);
  EXPECT_EQ(std::string::npos, text.find("=?"));
}

TEST(HeaderWords, EncodedAndPlainSegmentsAlternateWithoutDoubledBlanks) {
  const std::string plain(75, 'p');
  const std::string high = "\xC3\xA9\xC3\xA9\xC3\xA9";
  const std::string text =
      Folded(plain + std::string(" ") + high + std::string(" ") + plain + " tail", 72, "UTF-8");
  EXPECT_TRUE(OnlyFolds(text)) << text;
  // The blank between two segments must be used up by the fold, which brings its own; keeping both
  // would show as two blanks in a row.
  EXPECT_EQ(std::string::npos, text.find("  "));
  // The first segment is longer than the limit of 72 yet stays unbroken, as it has no blank to
  // fold at.
  EXPECT_EQ(0u, text.find(plain + "\r\n "));
  EXPECT_NE(std::string::npos, text.find("=?UTF-8?B?"));
}

TEST(HeaderWords, PerWordEncodingFoldsBeforeTheEncodedWord) {
  ByteString out;
  const std::string value =
      "Hello Gr\xC3\xBC\xC3\x9F"
      "e";
  ASSERT_EQ(
      0, EncodeHeaderValueByWords(out, value.data(), static_cast<int32_t>(value.size()), "UTF-8"));
  // The blank before the encoded word becomes the blank of the fold, so the text unfolds to the
  // original spacing.
  EXPECT_EQ("Hello\r\n =?UTF-8?B?R3LDvMOfZQ==?=", Str(out));
}

// Two neighbouring non-ASCII words share one encoded word with their blank inside it, because
// decoders drop white space between adjacent encoded words.
TEST(HeaderWords, PerWordEncodingKeepsEncodedWordsApartFromTextAndQuotes) {
  const struct {
    const char* value;
    // With address set, quotes around a non-ASCII name are removed and its quoted-pairs undone
    // before encoding, as an encoded word has no meaning inside a quoted string. A blank is added
    // when "<" follows directly. Without it, quotes are ordinary text and are encoded along: the
    // last case holds the bytes 22 C3 A9 22.
    bool address;
    const char* encoded;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e aus",
       false, "=?UTF-8?B?R3LDvMOfZQ==?= aus"},
      {"\xC3\xA9 \xC3\xA8", false, "=?UTF-8?B?w6kgw6g=?="},
      {"\"\xC3\xA9\" <a@example.org>", true, "=?UTF-8?B?w6k=?= <a@example.org>"},
      {"\"\xC3\xA9\"<a@example.org>", true, "=?UTF-8?B?w6k=?= <a@example.org>"},
      {"\"a\\\"\xC3\xA9\" <a@example.org>", true, "=?UTF-8?B?YSLDqQ==?= <a@example.org>"},
      {"x \"\xC3\xA9\"", false, "x\r\n =?UTF-8?B?IsOpIg==?="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ByteString out;
    ASSERT_EQ(0, EncodeHeaderValueByWords(out, c.value, static_cast<int32_t>(std::strlen(c.value)),
                                          "UTF-8", c.address));
    EXPECT_EQ(c.encoded, Str(out));
  }
}

TEST(HeaderWords, LineBreaksOutsideFoldsNeverStartAHeaderLine) {
  // Holds three kinds of break that are not folds: CR LF with no blank after it, a lone LF, and a
  // CR at the very end.
  const std::string attack = "x\xC3\xA9\r\nBcc: victim@example.com\nX: y\r";
  ByteString out;
  ASSERT_EQ(0, EncodeHeaderValueByWords(out, attack.data(), static_cast<int32_t>(attack.size()),
                                        "UTF-8"));
  EXPECT_TRUE(OnlyFolds(Str(out))) << Str(out);
  ByteString word(attack.data(), static_cast<int32_t>(attack.size()));
  ByteString single;
  ASSERT_EQ(0, EncodeHeaderWord(single, word, "UTF-8"));
  EXPECT_TRUE(OnlyFolds(Str(single)));
  const std::string plain = "a\"b\\c\r\nBcc: d";
  ByteString param;
  ASSERT_EQ(0, EncodeHeaderParameter(param, "filename", plain.data(),
                                     static_cast<int32_t>(plain.size()), 0, "UTF-8", 0));
  // CR and LF each turn into a blank, which gives the two blanks before Bcc, and quotes and
  // backslashes gain a backslash so that the value stays inside its quotes.
  EXPECT_EQ(" filename=\"a\\\"b\\\\c  Bcc: d\"", Str(param));
  EXPECT_TRUE(OnlyFolds(Folded(attack, 72, "UTF-8")));
  // A line limit of 0 does not fold, but still lets no line break through.
  EXPECT_EQ("plain  Bcc: x", Folded("plain\r\nBcc: x", 0, "UTF-8"));
  // A break that is already a proper fold passes unchanged, unlike the one in the case above.
  EXPECT_EQ("keeps\r\n fold", Folded("keeps\r\n fold", 0, ""));
}

TEST(HeaderWords, ParameterWithNonAsciiValueIsAQuotedRunOfWords) {
  ByteString out;
  const std::string name = "r\xC3\xA9sum\xC3\xA9.pdf";
  ASSERT_EQ(0, EncodeHeaderParameter(out, "name", name.data(), static_cast<int32_t>(name.size()), 0,
                                     "UTF-8", 0));
  // Unlike a name in an address, a parameter keeps its quotes around the encoded word.
  EXPECT_EQ(" name=\"=?UTF-8?B?csOpc3Vtw6kucGRm?=\"", Str(out));
  out.Clear();
  ASSERT_EQ(0, EncodeHeaderParameter(out, "filename", "a.txt", 5, 0, "UTF-8", 0));
  EXPECT_EQ(" filename=\"a.txt\"", Str(out));
}

// Shift_JIS text of n double-byte characters.
std::string ShiftJIS(int n) {
  std::string s;
  // None of the four byte values lies in the ASCII range, so the later counts of commas, quotes
  // and question marks see only what stands around this text.
  for (int i = 0; i < n; ++i) s += i % 2 ? "\x82\xA0" : "\x93\xFA";  // HIRAGANA A, KANJI NICHI
  return s;
}

TEST(HeaderWords, JapaneseAddressQuotedNameBecomesOneWordWithoutQuotes) {
  ByteString out;
  const std::string value =
      std::string("\"") + ShiftJIS(3) + "\" <a@example.jp>, \"Plain\" <b@example.jp>";
  ASSERT_EQ(0, EncodeAddressHeader(out, value.c_str(), 72, 1, ""));
  ByteString word;
  // The expected word comes from the encoder itself, so this test is about where the word goes and
  // what happens to the quotes. The ASCII name keeps its own.
  ASSERT_EQ(0, EncodeISO2022JPWord(word, ShiftJIS(3).c_str()));
  EXPECT_EQ(Str(word) + " <a@example.jp>, \"Plain\" <b@example.jp>", Str(out));
}

TEST(HeaderWords, JapaneseSubjectIsSplitIntoWordsJoinedByFolds) {
  ByteString out;
  const std::string value = std::string("Re: ") + ShiftJIS(20) + std::string(", ") + ShiftJIS(4);
  ASSERT_EQ(0, EncodeTextHeader(out, value.c_str(), 72, 1, ""));
  const std::string text = Str(out);
  EXPECT_NE(std::string::npos, text.find("?=\r\n\t=?ISO-2022-JP?B?"));
  ByteString back;
  ASSERT_EQ(0, DecodeISO2022JPWords(back, text.c_str()));
  std::string decoded = Str(back);
  // Line breaks and tabs from the folds may remain in the decoded text; they are removed before
  // comparing, and no Shift_JIS byte used here equals one of them.
  decoded.erase(std::remove_if(decoded.begin(), decoded.end(),
                               [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
                decoded.end());
  EXPECT_EQ(1, std::count(decoded.begin(), decoded.end(), ','));
  EXPECT_EQ(0u, decoded.find("Re: " + ShiftJIS(20)));
}

TEST(HeaderWords, JapaneseParameterIsChunkedInsideOneQuotedValue) {
  ByteString out;
  const std::string value = ShiftJIS(40);  // 80 bytes
  ASSERT_EQ(0, EncodeHeaderParameter(out, "name", value.data(), 80, 1, "", 0));
  const std::string text = Str(out);
  EXPECT_EQ(0u, text.find("\r\n\tname=\"=?ISO-2022-JP?B?"));
  EXPECT_EQ('"', text.back());
  // Two quotes in total mean that the words share one quoted value instead of having a pair each.
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '"'));
  // A word contains four question marks, two around the charset, one after the letter B and one
  // before the closing "=", and base64 has none of its own.
  const auto words = std::count(text.begin(), text.end(), '?') / 4;
  EXPECT_GE(words, 2);
  EXPECT_LE(words, 3);
}

TEST(HeaderWords, ISO2022JPWordsDecodeToShiftJIS) {
  ByteString a;
  ByteString b;
  ASSERT_EQ(0, EncodeISO2022JPWord(a, ShiftJIS(2).c_str()));
  ASSERT_EQ(0, EncodeISO2022JPWord(b, ShiftJIS(3).c_str()));
  const std::string text =
      std::string("Subject ") + Str(a) + std::string("\r\n ") + Str(b) + " end";
  ByteString out;
  ASSERT_EQ(0, DecodeISO2022JPWordsInto(out, text.c_str()));
  EXPECT_EQ("Subject " + ShiftJIS(2) + ShiftJIS(3) + " end", Str(out));
  // Q words, other letters and unterminated words.
  out.Clear();
  // The Q word decodes although charset and letter are in lower case. The word with the unknown
  // letter X yields nothing, and the unterminated one is copied as it stands.
  ASSERT_EQ(0, DecodeISO2022JPWords(
                   out, "=?iso-2022-jp?q?a_b=41?= =?ISO-2022-JP?X?zz?= =?ISO-2022-JP?B?abc"));
  EXPECT_EQ("a bA=?ISO-2022-JP?B?abc", Str(out));
}

TEST(HeaderWords, MatchEncodedWordRecognisesOneWordAfterAFold) {
  struct Case {
    const char* text;
    int result;
    // Counts the bytes matched including the fold before the word: 3 + 16 = 19 for CR LF blank. It
    // stays 0 when nothing matches, as with another charset or with text in front.
    int32_t taken;
  };
  const Case cases[] = {
      {"=?UTF-8?B?YQ==?= rest", 1, 16}, {"\r\n =?UTF-8?B?YQ==?=", 1, 19},
      {"\n\t=?UTF-8?Q?a?=", 1, 15},     {"=?UTF-16?B?YQ==?=", 0, 0},
      {"=?UTF-8?X?YQ==?=", 0, 0},       {"=?UTF-8?B?YQ==", 0, 0},
      {"x=?UTF-8?B?YQ==?=", 0, 0},
  };
  for (const Case& c : cases) {
    int32_t counter = 0;
    ByteString word;
    EXPECT_EQ(c.result, MatchEncodedWord(c.text, "UTF-8", counter, word)) << c.text;
    EXPECT_EQ(c.taken, counter) << c.text;
  }
}

// A UTF-8 character of each length, repeated, alone or between ASCII words.
std::vector<std::string> UTF8Values() {
  const char* chars[] = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"};
  std::vector<std::string> values;
  for (const char* c : chars) {
    // Running through the lengths puts the end of a word at different places within a character.
    // For example, 44 bytes hold fourteen three-byte characters with two bytes left over.
    for (int n = 1; n <= 200; ++n) {
      std::string v;
      for (int i = 0; i < n; ++i) v += c;
      values.push_back(v);
      // Adds a mixed value with ASCII at the front and one more whole character at the end; substr
      // takes exactly the bytes of that character.
      if (n % 7 == 0)
        values.push_back("x " + v + std::string(" word") + v.substr(0, std::string(c).size()));
    }
  }
  return values;
}

TEST(HeaderWords, EveryWordDecodesAloneInPython) {
  test::PeerDir dir(test::CurrentTestName());
  std::string lines;
  std::vector<std::string> expected;
  // An empty text means that only Python's verdict is checked for this entry. It is still pushed,
  // as expected and the output lines are matched by index.
  auto add = [&](const std::string& encoded, const std::string& text) {
    EXPECT_TRUE(OnlyFolds(encoded)) << encoded;
    // Hex keeps a value on one line although its encoded form contains line breaks.
    lines += test::Hex(encoded) + "\n";
    expected.push_back(text.empty() ? "" : test::Hex(text));
  };
  for (const std::string& v : UTF8Values()) {
    ByteString chunked;
    ASSERT_EQ(0, EncodeWordsChunked(chunked, v.data(), static_cast<int32_t>(v.size()), "UTF-8", 0));
    add(Str(chunked), v);
    // Chunks of 1 and 2 bytes are smaller than some of the characters. A word must then still take
    // a whole character, or it would not decode alone.
    for (int32_t chunk : {1, 2, 5}) {
      ByteString small;
      ASSERT_EQ(
          0, EncodeWordsChunked(small, v.data(), static_cast<int32_t>(v.size()), "UTF-8", chunk));
      add(Str(small), v);
    }
    add(Folded(v, 72, "UTF-8"), "");
  }
  // Double-byte charsets: pieces never split a character.
  const struct {
    const char* charset;
    std::string text;
  } dbcs[] = {{"Shift_JIS", ShiftJIS(70)},
              {"GB2312", std::string(60, '\xC4') + ""},
              {"EUC-KR",
               "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4\xB0\xA5\xB0\xA6\xB0\xA7\xB0\xA8\xB0\xA9\xB0\xAA"
               "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4\xB0\xA5\xB0\xA6\xB0\xA7\xB0\xA8\xB0\xA9\xB0\xAA"
               "\xB0\xA1\xB0\xA2\xB0\xA3"},
              {"Big5",
               "\xA4\x40\xA4\x41\xA4\x42\xA4\x43\xA4\x44\xA4\x45\xA4\x46\xA4\x47\xA4\x48\xA4\x49"
               "\xA4\x40\xA4\x41\xA4\x42\xA4\x43\xA4\x44\xA4\x45\xA4\x46\xA4\x47\xA4\x48\xA4\x49"
               "\xA4\x40\xA4\x41\xA4\x42"}};
  // In the Big5 text the second bytes, 0x40 to 0x49, lie in the ASCII range, so a single byte does
  // not tell whether a character ends there.
  for (const auto& d : dbcs) {
    std::string text = d.text;
    if (std::string(d.charset) == "GB2312") {
      text.clear();
      for (int i = 0; i < 30; ++i) text += "\xC4\xE3";
    }
    // The odd sizes would cut a two-byte character: 3 bytes are one character and a half, 5 are
    // two and a half.
    for (int32_t chunk : {0, 3, 5}) {
      ByteString out;
      ASSERT_EQ(0, EncodeWordsChunked(out, text.data(), static_cast<int32_t>(text.size()),
                                      d.charset, chunk));
      add(Str(out), "");
    }
  }
  test::WriteBytes(dir.Host("words.txt"), lines);
  // The folder has two spellings: Host for files this process opens and Unix for paths on the
  // command line.
  ASSERT_EQ(0, test::RunPeerCommand(test::PeerScript() + std::string(" words ") +
                                    dir.Unix("words.txt") + " " + dir.Unix("decoded.txt")));
  std::string got;
  ASSERT_TRUE(test::ReadFile(dir.Host("decoded.txt"), got));
  std::istringstream in(got);
  size_t i = 0;
  for (std::string line; std::getline(in, line); ++i) {
    // Stops before expected is read past its end when the output has too many lines; the
    // comparison after the loop catches too few.
    ASSERT_LT(i, expected.size());
    const auto words = test::SplitWords(line);
    ASSERT_EQ(2u, words.size()) << line;
    EXPECT_EQ("ok", words[1]) << "value " << i;
    if (!expected[i].empty()) {
      EXPECT_EQ(expected[i], words[0]) << "value " << i;
    }
  }
  EXPECT_EQ(expected.size(), i);
}

}  // namespace
}  // namespace tavrel

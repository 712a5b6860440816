// The table path to UTF-8 against the round trip it replaces: the system's conversion to UTF-16
// and from it to UTF-8 (the real calls under Wine, iconv behind the Linux layer), for every byte
// of each single-byte page, every lead/trail pair of the double-byte pages, and mixed texts with
// zero bytes, cut characters and invalid pairs.
#include "core/codec/code_page_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/code_page_convert.h"
#include "core/process_switches.h"
#include "platform/codepage.h"

namespace tavrel {
namespace {

constexpr int32_t kSingleBytePages[] = {
    437,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,  863,   864,
    865,   866,   869,   874,   1250,  1251,  1252,  1253,  1254,  1256,  1257, 20866, 21866,
    28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605};
constexpr int32_t kDoubleBytePages[] = {932, 936};

// What the round trip stores: the UTF-8 of the units up to the first zero one, and that zero.
std::string RoundTrip(int32_t codePage, const std::string& text) {
  const int length = static_cast<int>(text.size());
  std::vector<char16_t> wide(text.size() + 1);
  int units = plat::MultiByteToWideChar(static_cast<uint32_t>(codePage), 0, text.data(), length,
                                        wide.data(), length);
  // The text must not be empty: with a length of 0 the system call reports failure.
  EXPECT_GT(units, 0);
  wide[units > 0 ? units : 0] = 0;
  // A length of -1 stops at the first zero unit and counts it: "ab", zero, "cd" comes out as three
  // bytes. The first call only measures, the second writes.
  int size = plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, wide.data(), -1, nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, wide.data(), -1, out.data(), size, nullptr,
                            nullptr);
  return out;
}

std::string Direct(int32_t codePage, const std::string& text, ByteString& output) {
  EXPECT_EQ(
      AssignUtf8FromCodePageTable(output, text.data(), static_cast<int32_t>(text.size()), codePage),
      0);
  return std::string(output.Data(), static_cast<std::size_t>(output.Length()));
}

std::string Direct(int32_t codePage, const std::string& text) {
  ByteString output;
  return Direct(codePage, text, output);
}

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// The text argument is pasted in more than once, so a RandomText call has to be stored in a
// variable first, or the two sides would convert different texts.
#define EXPECT_SAME_AS_ROUND_TRIP(page, text) \
  EXPECT_EQ(Direct(page, text), RoundTrip(page, text)) << "page " << (page) << ": " << Hex(text)

// Random bytes leaning to the high half, with an occasional zero.
std::string RandomText(uint32_t& x, std::size_t length) {
  std::string text(length, '\0');
  for (auto& c : text) {
    // Xorshift steps: the state is the caller's seed, so successive calls give successive texts
    // and each run repeats them. A seed of 0 would stay 0.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uint32_t v = x % 600;
    // Of the 600 values 4 give a zero byte, 196 give 20 to 7F hex and 400 give 80 to FF. For
    // example 100 gives 20 + 4 = 24 hex and 250 gives 80 + 7A = FA.
    c = static_cast<char>(v < 4 ? 0 : v < 200 ? 0x20 + v % 0x60 : 0x80 + v % 0x80);
  }
  return text;
}

TEST(CodePageUtf8, MainPagesHaveTables) {
  // Later loops over the single-byte pages skip one that has no table, so a lost table would go
  // unnoticed there; this list makes it a failure.
  for (int32_t page : {437, 850, 866, 874, 1250, 1251, 1252, 1253, 1254, 1256, 1257, 28591, 28592,
                       28605, 932, 936})
    EXPECT_TRUE(HasDirectUtf8Table(page)) << page;
  EXPECT_FALSE(HasDirectUtf8Table(65001));
  EXPECT_FALSE(HasDirectUtf8Table(1200));
  EXPECT_FALSE(HasDirectUtf8Table(-1));
}

TEST(CodePageUtf8, EveryByteOfEachSingleBytePage) {
  uint32_t seed = 2463534242u;
  for (int32_t page : kSingleBytePages) {
    if (!HasDirectUtf8Table(page)) continue;  // the round trip keeps such a page
    std::string all;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      EXPECT_SAME_AS_ROUND_TRIP(page, one);
      EXPECT_SAME_AS_ROUND_TRIP(page, "ab" + one + "cdefghijk");
      // Zero is left out, since both paths stop at the first one and the bytes after it would go
      // unchecked. The text with a zero between two copies then shows that the second copy is
      // dropped.
      if (b) all += one;
    }
    EXPECT_SAME_AS_ROUND_TRIP(page, all);
    EXPECT_SAME_AS_ROUND_TRIP(page, all + std::string(1, '\0') + all);
    // Mostly ASCII, so that runs of it are copied whole, with high bytes at every offset.
    std::string prose;
    // When k is a multiple of 7, one to five equal bytes are added instead of words: k = 7 adds 7
    // % 5 + 1 = 3 bytes of 87 hex. Past k = 127 the value wraps to low bytes, but 128 is no
    // multiple of 7, so no zero arises.
    for (int k = 0; k < 300; ++k)
      prose += k % 7 ? "plain words " : std::string(k % 5 + 1, char(0x80 + k));
    EXPECT_SAME_AS_ROUND_TRIP(page, prose);
    for (std::size_t length : {1u, 7u, 8u, 9u, 63u, 1000u}) {
      const std::string text = RandomText(seed, length);
      EXPECT_SAME_AS_ROUND_TRIP(page, text);
    }
  }
}

TEST(CodePageUtf8, EveryLeadTrailPairOfEachDoubleBytePage) {
  for (int32_t page : kDoubleBytePages) {
    ASSERT_TRUE(HasDirectUtf8Table(page)) << page;
    for (int lead = 0; lead < 256; ++lead) {
      const std::string l(1, static_cast<char>(lead));
      EXPECT_SAME_AS_ROUND_TRIP(page, l);
      EXPECT_SAME_AS_ROUND_TRIP(page, "abcdefghij" + l);  // cut at the end
      if (!plat::IsDBCSLeadByteEx(static_cast<uint32_t>(page), static_cast<uint8_t>(lead)))
        continue;
      // All 256 trail values are tried, zero and invalid ones included. The text after a pair
      // shows how many bytes a bad one uses up, and a closing 81, a lead byte in both pages, is
      // cut by the end.
      for (int trail = 0; trail < 256; ++trail) {
        const std::string pair = l + std::string(1, static_cast<char>(trail));
        EXPECT_SAME_AS_ROUND_TRIP(page, pair);
        EXPECT_SAME_AS_ROUND_TRIP(page, pair + "xyz");
        EXPECT_SAME_AS_ROUND_TRIP(page, pair + pair + "\x81");
      }
    }
  }
}

TEST(CodePageUtf8, MixedTextsOfDoubleBytePages) {
  uint32_t seed = 88172645u;
  for (int32_t page : kDoubleBytePages) {
    for (int round = 0; round < 300; ++round) {
      // Lengths run from 1 to 97, with 3000 added in every tenth round: round 13 gives 14 bytes,
      // round 10 gives 3011.
      const std::string text = RandomText(seed, 1 + round % 97 + (round % 10 == 0 ? 3000 : 0));
      EXPECT_SAME_AS_ROUND_TRIP(page, text);
    }
  }
}

TEST(CodePageUtf8, ConvertCodePageTakesTheTables) {
  struct Case {
    int32_t page;
    std::string text;
    std::string utf8;  // the stored text, its zero counted
  };
  // The expected bytes are written out, so these cases do not depend on the system's conversion.
  // In page 1252, 80 is U+20AC and 93 is U+201C. In the second case the zero ends the text, and
  // "cd" is not stored.
  const Case cases[] = {
      {1252,
       "caf\xE9 \x80"
       "5 \x93x\x94",
       std::string("caf\xC3\xA9 \xE2\x82\xAC"
                   "5 \xE2\x80\x9Cx\xE2\x80\x9D") +
           '\0'},
      {1252, std::string("ab\0cd", 5), std::string("ab\0", 3)},
      {932, "\x93\xFA\x96\x7B", std::string("\xE6\x97\xA5\xE6\x9C\xAC\0", 7)},
      {936, "\xD6\xD0\xCE\xC4", std::string("\xE4\xB8\xAD\xE6\x96\x87\0", 7)},
  };
  for (const Case& c : cases) {
    ByteString output;
    ASSERT_EQ(
        ConvertCodePage(c.text.data(), static_cast<int32_t>(c.text.size()), c.page, 65001, output),
        0);
    EXPECT_EQ(std::string(output.Data(), static_cast<std::size_t>(output.Length())), c.utf8)
        << c.page;
  }
}

TEST(CodePageUtf8, ReusedOutputAndZeroMemoryGiveTheSameBytes) {
  const std::string text =
      "Gr\xFC\xDF"
      "e \x96 \x93"
      "caf\xE9\x94";
  const std::string expected = RoundTrip(1252, text);
  for (bool zeroMemory : {false, true}) {
    // The switch is shared by the whole process, so it is set back to false after the loop for the
    // tests that follow.
    Switches().zeroMemory = zeroMemory;
    ByteString output;
    output.AssignCStr(std::string(500, 'q').c_str());  // longer content before, on the heap
    EXPECT_EQ(Direct(1252, text, output), expected);
    // 300 bytes E9 become 600 bytes and a zero, more than the 500 characters the output held at
    // first.
    EXPECT_EQ(Direct(1252, std::string(300, '\xE9'), output),
              RoundTrip(1252, std::string(300, '\xE9')));
  }
  Switches().zeroMemory = false;
}

// ByteString::ConvertToUTF8 reads its content as a zero-terminated text: what the system gives
// for the text with -1 as its length, then that to UTF-8 without the terminator.
std::string ZeroTerminatedRoundTrip(int32_t codePage, const std::string& text) {
  // The terminator is converted as part of the text, so a lead byte at the end is followed by a
  // zero here, whereas RoundTrip passes a length that ends before it. An empty text gives one
  // unit, not a failure.
  int units = plat::MultiByteToWideChar(static_cast<uint32_t>(codePage), 0, text.c_str(), -1,
                                        nullptr, 0);
  EXPECT_GT(units, 0);
  std::vector<char16_t> wide(static_cast<std::size_t>(units > 0 ? units : 1));
  plat::MultiByteToWideChar(static_cast<uint32_t>(codePage), 0, text.c_str(), -1, wide.data(),
                            units);
  int size = plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, wide.data(), -1, nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, wide.data(), -1, out.data(), size, nullptr,
                            nullptr);
  out.resize(out.size() - 1);
  return out;
}

TEST(CodePageUtf8, ConvertToUTF8TakesTheTablesWithTheSameBytes) {
  uint32_t seed = 521288629u;
  std::vector<std::string> texts = {"", "plain", std::string("ab\0cd", 5)};
  for (int lead = 0x80; lead < 256; lead += 3) {
    texts.push_back(std::string(1, static_cast<char>(lead)));            // a lead byte alone
    texts.push_back("abc" + std::string(1, static_cast<char>(lead)));    // a lead byte at the end
    texts.push_back(std::string(1, static_cast<char>(lead)) + "\x40z");  // a pair
    // The length of 2 is given because this piece starts with a zero byte, which would otherwise
    // leave it empty.
    texts.push_back(std::string(1, static_cast<char>(lead)) + std::string("\0x", 2));
  }
  for (int round = 0; round < 60; ++round) texts.push_back(RandomText(seed, 1 + round * 37));
  std::vector<int32_t> pages(std::begin(kSingleBytePages), std::end(kSingleBytePages));
  pages.insert(pages.end(), std::begin(kDoubleBytePages), std::end(kDoubleBytePages));
  for (bool zeroMemory : {false, true}) {
    Switches().zeroMemory = zeroMemory;
    for (int32_t page : pages) {
      if (!HasDirectUtf8Table(page)) continue;
      for (const std::string& text : texts) {
        // ConvertToUTF8 works in place, so each page and text needs a new ByteString. It is built
        // by length to carry in the bytes after a zero, which the conversion then has to ignore.
        ByteString s(text.data(), static_cast<int32_t>(text.size()));
        ASSERT_EQ(0, s.ConvertToUTF8(static_cast<uint32_t>(page))) << page << ": " << Hex(text);
        EXPECT_EQ(std::string(s.Data(), static_cast<std::size_t>(s.Length())),
                  ZeroTerminatedRoundTrip(page, text))
            << "page " << page << ": " << Hex(text);
      }
    }
  }
  Switches().zeroMemory = false;
}

}  // namespace
}  // namespace tavrel

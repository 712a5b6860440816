/*
 * Covers the editing and searching side of the byte strings: access, comparison, search, range
 * edits, trimming, number and binary encodings, header splitting, and behaviour when memory runs
 * out. Most groups use a table and build a new string for each row, then compare both the result
 * code and the full content, zero bytes included. Several cases feed a string its own bytes or
 * cross from inline to heap storage, where a pointer into the old storage would go stale. Two
 * global settings, heap failure and memory zeroing, are changed near the end and restored within
 * the same test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/process_switches.h"
#include "core/text/byte_string.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.Data(), static_cast<size_t>(s.Length()));
}
// Passes the length along, so test content may hold zero bytes that the C string constructor would
// stop at.
ByteString Bytes(const std::string& s) {
  return ByteString(s.data(), static_cast<int32_t>(s.size()));
}

TEST(ByteStringOps, AccessOutsideTheContentIsHarmless) {
  ByteString s("abc");
  EXPECT_EQ('b', s.CharAt(1));
  EXPECT_EQ(0, s.CharAt(3));
  EXPECT_EQ(0, s.CharAt(-1));
  EXPECT_STREQ("c", s.CharPtrAt(2));
  ASSERT_NE(nullptr, s.CharPtrAt(3));
  // Outside the content the pointer leads to an empty string instead of being null, so callers can
  // read it without a check.
  EXPECT_STREQ("", s.CharPtrAt(3));
  EXPECT_STREQ("", s.CharPtrAt(-5));
  // Index 5 is outside the three bytes, yet the result is 0 and nothing changes. The code does not
  // tell whether a byte was written.
  EXPECT_EQ(0, s.SetCharAt(5, 'x'));
  EXPECT_EQ(0, s.SetCharAt(0, 'x'));
  EXPECT_EQ("xbc", Str(s));
  ASSERT_EQ(0, s.DropLast());
  EXPECT_EQ("xb", Str(s));
  ByteString empty;
  EXPECT_EQ(0, empty.DropLast());
  EXPECT_EQ(0, empty.Length());
}

TEST(ByteStringOps, Comparisons) {
  ByteString s("Hello");
  EXPECT_TRUE(s.Equals(ByteString("Hello")));
  EXPECT_FALSE(s.Equals(ShortString("Hell")));
  EXPECT_TRUE(s.EqualsBytes("Hello", 5));
  EXPECT_FALSE(s.EqualsBytes("Hellp", 5));
  EXPECT_FALSE(s.EqualsBytes("Hello!", 6));
  // A length of -1 means the argument is measured as a C string.
  EXPECT_TRUE(s.EqualsBytes("Hello", -1));
  EXPECT_FALSE(s.EqualsBytes("hello", -1));
  EXPECT_TRUE(s.EqualsNoCase("hELLO"));
  EXPECT_FALSE(s.EqualsNoCase("hELL"));
  EXPECT_TRUE(s.StartsWith("He"));
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_FALSE(s.StartsWith("Hello world"));
  EXPECT_TRUE(s.EndsWith("llo"));
  EXPECT_FALSE(s.EndsWith("xHello"));
  EXPECT_TRUE(s.Contains("ell"));
  EXPECT_FALSE(s.Contains("elo"));
  EXPECT_TRUE(s.IsAscii());
  EXPECT_FALSE(ByteString("caf\xC3\xA9").IsAscii());
  EXPECT_TRUE(ByteString().IsAscii());
  EXPECT_EQ(0x01020304u, Bytes(std::string("\x01\x02\x03\x04\x05")).GetUInt32BE());
  // Missing bytes count as zero at the low end, so 41 42 reads as 0x41420000 and not 0x4142.
  EXPECT_EQ(0x41420000u, ByteString("AB").GetUInt32BE());
}

TEST(ByteStringOps, CharSearches) {
  ByteString s("abcabc");
  struct Case {
    char byte;
    int32_t start;
    int32_t forward;
    int32_t backward;
  };
  // A start beyond the end finds nothing going forward, but going backward it is pulled back to
  // the last byte: start 99 finds c at 5. A negative start finds nothing either way.
  const std::vector<Case> cases = {
      {'a', 0, 0, 0},  {'a', 1, 3, 0},   {'c', 99, -1, 5}, {'a', -1, -1, -1},
      {'b', 6, -1, 4}, {'z', 0, -1, -1}, {'c', 5, 5, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.forward, s.FindChar(c.byte, c.start)) << c.byte << c.start;
    EXPECT_EQ(c.backward, s.ReverseFindChar(c.byte, c.start)) << c.byte << c.start;
  }
}

TEST(ByteStringOps, TextSearches) {
  ByteString s("abcABCabc");
  struct Case {
    const char* text;
    int32_t start;
    int32_t find;
    int32_t findNoCase;
    int32_t reverse;
  };
  // The reverse search takes the last match that begins at or before start, so start 7 gives 6 and
  // start 1 gives 0. An empty pattern yields 0 even from start 50, though not from a negative
  // start. The row for bca matches only without case, at index 1 across bcA.
  const std::vector<Case> cases = {
      {"abc", 0, 0, 0, 0},     {"abc", 1, 6, 3, 0},   {"", 0, 0, 0, 0},
      {"", 50, 0, 0, 0},       {"c", 9, -1, -1, 8},   {"ABC", -1, -1, -1, -1},
      {"bca", 0, -1, 1, -1},   {"abc", 7, -1, -1, 6}, {"abcd", 0, -1, -1, -1},
      {"cab", 99, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.find, s.Find(c.text, c.start)) << c.text << " " << c.start;
    EXPECT_EQ(c.findNoCase, s.FindNoCase(c.text, c.start)) << c.text << " " << c.start;
    EXPECT_EQ(c.reverse, s.ReverseFind(c.text, c.start)) << c.text << " " << c.start;
  }
  // A pattern never matches across a zero byte inside the content.
  ByteString z = Bytes(std::string("ab\0cd", 5));
  EXPECT_EQ(-1, z.Find("bc", 0));
  // Text behind the zero byte is still found; the zero only ends a possible match, not the search.
  EXPECT_EQ(3, z.Find("cd", 0));
}

TEST(ByteStringOps, FindOutsideQuotesSkipsQuotedMatches) {
  // The commas sit at 2 and 5, and the quotes at 1 and 3 enclose the first one. With quotes
  // respected the answer is 5, otherwise 2.
  ByteString s("a\",\"b,c");
  EXPECT_EQ(5, s.FindOutsideQuotes(",", 0, true));
  EXPECT_EQ(2, s.FindOutsideQuotes(",", 0, false));
  EXPECT_EQ(-1, s.FindOutsideQuotes(";", 0, true));
  EXPECT_EQ(0, s.FindOutsideQuotes("", 3, true));
  EXPECT_EQ(-1, s.FindOutsideQuotes(",", -1, true));
}

TEST(ByteStringOps, FindBytesHonoursTheEndBound) {
  ByteString s("xyab");
  struct Case {
    const char* pattern;
    int32_t length;
    int32_t start;
    int32_t end;
    int32_t expected;
  };
  // Rows are pattern, length, start, end and expected index. End 3 hides ab at 2, since its last
  // byte sits at 3. From start 0, an end no larger than the pattern length does not limit the
  // search: 2 for ab and 3 for yab still find matches. A pattern length of 0 gives -1, unlike Find
  // with an empty text.
  const std::vector<Case> cases = {
      {"ab", 2, 0, 3, -1},  {"ab", 2, 0, -1, 2},  {"ab", 2, 0, 2, 2},    {"ab", 2, 0, 4, 2},
      {"ab", -1, 0, -1, 2}, {"ab", 0, 0, -1, -1}, {"ab", 2, -1, -1, -1}, {"ab", 2, 3, -1, -1},
      {"yab", 3, 0, 3, 1},  {"yab", 3, 0, -1, 1}, {"xy", 2, 0, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, s.FindBytes(c.pattern, c.length, c.start, c.end))
        << c.pattern << " " << c.length << " " << c.start << " " << c.end;
  EXPECT_EQ(-1, s.FindBytes(nullptr, 2, 0, -1));
  ByteString z = Bytes(std::string("a\0b\0c", 5));
  // Works by length, so the pattern itself may contain zero bytes, which the C string searches
  // cannot express.
  EXPECT_EQ(1, z.FindBytes("\0b\0", 3, 0, -1));
}

TEST(ByteStringOps, RangeEdits) {
  struct Case {
    const char* op;
    int32_t a;
    int32_t b;
    int code;
    const char* result;
  };
  // Mid takes a start and an exclusive end, Erase a start and a count. Mid cuts an end of 10 down
  // to 6, but Erase refuses 4 + 3. At the very end MidFrom(6) gives an empty string while Mid(6,
  // 8) is refused. DeleteLeft empties the string when asked for more than it holds. Refused edits
  // return 432 and keep the content.
  const std::vector<Case> cases = {
      {"Mid", 2, 10, 0, "cdef"},
      {"Mid", 6, 8, 432, "abcdef"},
      {"Mid", -1, 3, 432, "abcdef"},
      {"Mid", 1, -3, 432, "abcdef"},
      {"Mid", 3, 1, 0, ""},
      {"Mid", 1, 3, 0, "bc"},
      {"MidFrom", 6, 0, 0, ""},
      {"MidFrom", 2, 0, 0, "cdef"},
      {"MidFrom", 7, 0, 432, "abcdef"},
      {"Erase", 1, 2, 0, "adef"},
      {"Erase", 4, 3, 432, "abcdef"},
      {"Erase", -1, 1, 432, "abcdef"},
      {"Erase", 0, 6, 0, ""},
      {"DeleteLeft", 2, 0, 0, "cdef"},
      {"DeleteLeft", 0, 0, 0, "abcdef"},
      {"DeleteLeft", 9, 0, 0, ""},
  };
  for (const Case& c : cases) {
    ByteString s("abcdef");
    int code = 0;
    std::string op = c.op;
    if (op == "Mid") code = s.Mid(c.a, c.b);
    if (op == "MidFrom") code = s.MidFrom(c.a);
    if (op == "Erase") code = s.Erase(c.a, c.b);
    if (op == "DeleteLeft") code = s.DeleteLeft(c.a);
    EXPECT_EQ(c.code, code) << op << " " << c.a << " " << c.b;
    EXPECT_EQ(c.result, Str(s)) << op << " " << c.a << " " << c.b;
  }
}

TEST(ByteStringOps, SpliceGrowsShrinksAndTakesItsOwnBytes) {
  ByteString s("0123456789");
  // Three bytes from index 2 make way for six, so the length goes from 10 to 13.
  ASSERT_EQ(0, s.Splice(2, 3, "abcdef", 6));
  EXPECT_EQ("01abcdef56789", Str(s));
  ASSERT_EQ(0, s.Splice(0, 8, "X", 1));
  EXPECT_EQ("X56789", Str(s));
  // The source lies in the string being edited. The insert may overwrite or move those bytes, so
  // they have to be secured before the content shifts.
  ASSERT_EQ(0, s.Splice(6, 0, s.Data(), 6));  // its own content, appended at the end
  EXPECT_EQ("X56789X56789", Str(s));
  std::string big(150, 'b');
  ASSERT_EQ(0, s.Splice(1, 0, big.data(), 150));  // moves to the heap
  EXPECT_EQ("X" + big + "56789X56789", Str(s));
  // The string holds 162 bytes. Index 160 is inside, but removing five would reach 165, so the
  // whole edit is refused.
  EXPECT_EQ(kResultBadIndex, s.Splice(160, 5, "x", 1));
}

TEST(ByteStringOps, ReplaceAllIsLeftToRightWithoutOverlap) {
  struct Case {
    std::string content;
    const char* pattern;
    const char* replacement;
    std::string result;
  };
  // After a match the search goes on behind it, so aaa with pattern aa leaves one a over. Inserted
  // text is not searched again; otherwise a replaced by aa would never finish. A null replacement
  // deletes the matches, and an empty pattern changes nothing.
  const std::vector<Case> cases = {
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"a,b,,c", ",", nullptr, "abc"},
      {"abc", "abcd", "x", "abc"},
      {"abc", "", "x", "abc"},
      {"xax", "a", "aa", "xaax"},
      {"no match", "zz", "y", "no match"},
      {std::string("a\0b\0", 4), "b", "BB", std::string("a\0BB\0", 5)},
  };
  for (const Case& c : cases) {
    ByteString s = Bytes(c.content);
    ASSERT_EQ(0, s.ReplaceAllCStr(c.pattern, c.replacement));
    EXPECT_EQ(c.result, Str(s)) << c.content << " " << c.pattern;
  }
  ByteString z = Bytes(std::string("x\0y\0z", 5));
  ASSERT_EQ(0, z.ReplaceAll("\0", 1, "--", 2));
  EXPECT_EQ("x--y--z", Str(z));
}

TEST(ByteStringOps, AppendVariants) {
  ByteString s;
  ASSERT_EQ(0, s.AppendRepeated('-', 3));
  ASSERT_EQ(0, s.AppendRepeated('x', 0));
  ASSERT_EQ(0, s.AppendRange("0123456", 2, 3));
  // Takes bytes from the end backwards, so a count of 2 adds cb. The count of 5 below is cut to
  // the three available, because the last argument is false.
  ASSERT_EQ(0, s.AppendReversed("abc", 3, 2, false));
  ASSERT_EQ(0, s.AppendReversed("abc", 3, 5, false));
  EXPECT_EQ("---234cbcba", Str(s));
  s.Clear();
  // With true the count is kept and the shortfall filled with zero bytes: two reversed bytes plus
  // two zeros.
  ASSERT_EQ(0, s.AppendReversed("ab", 2, 4, true));
  EXPECT_EQ(std::string("ba\0\0", 4), Str(s));
  ASSERT_EQ(0, s.AppendReversed("ab", 2, 0, true));
  EXPECT_EQ(4, s.Length());
  s.Clear();
  // The terminator counts as content, giving length 3, and AppendNul makes it 4.
  ASSERT_EQ(0, s.AppendWithNul("hi", 2));
  ASSERT_EQ(0, s.AppendNul());
  EXPECT_EQ(std::string("hi\0\0", 4), Str(s));
  ASSERT_EQ(0, s.AppendCStr("x"));
  // Length 5 is filled up to 8. The second call finds a multiple of 4 and adds nothing.
  ASSERT_EQ(0, s.PadTo4());
  EXPECT_EQ(8, s.Length());
  ASSERT_EQ(0, s.PadTo4());
  EXPECT_EQ(8, s.Length());
  ShortString q;
  ASSERT_EQ(0, q.AppendQuoted("v"));
  // Null adds nothing at all, not even an empty pair of quotes.
  ASSERT_EQ(0, q.AppendQuoted(nullptr));
  EXPECT_STREQ("\"v\"", q.CStr());
}

TEST(ByteStringOps, AssignFoldedBreaksAtBlanksAfterTheWidth) {
  struct Case {
    const char* data;
    int32_t width;
    const char* result;
  };
  // A line breaks at the first blank found once it holds at least width bytes, and the blank moves
  // to the new line. The blank in aaa bbb comes after only three bytes, so it stays; ten letters
  // without a blank run past the width. A break already in the data is followed by two blanks, and
  // width 0 copies the data unchanged.
  const std::vector<Case> cases = {
      {"aaaa bbbb cccc", 4, "aaaa\r\n bbbb\r\n cccc"},
      {"aaaa ", 4, "aaaa"},  // a blank that ends the data at a fold point is dropped
      {"aaa bbb", 4, "aaa bbb"},
      {"aaaaaaaaaa b", 4, "aaaaaaaaaa\r\n b"},
      {"ab\r\ncd", 0, "ab\r\ncd"},
      {"ab\r\ncdef", 2, "ab\r\n  cdef"},
      {"a\tb", 1, "a\r\n\tb"},
      {"", 4, ""},
  };
  for (const Case& c : cases) {
    ByteString s("old");
    ASSERT_EQ(0, s.AssignFolded(c.data, static_cast<int32_t>(std::strlen(c.data)), c.width));
    EXPECT_EQ(c.result, Str(s)) << c.data << " " << c.width;
  }
}

TEST(ByteStringOps, TrimSpaceKeepsNonAsciiBytes) {
  struct Case {
    std::string content;
    std::string trimSpace;
    std::string trimWhitespace;
  };
  // TrimSpace also strips control bytes and zeros from both ends, but not 0x7F; TrimWhitespace
  // leaves those in place. Bytes from 0x80 up are negative where char is signed, so comparing them
  // with a blank as plain char would trim them too.
  const std::vector<Case> cases = {
      {"  a b \t\r\n", "a b", "a b"},
      {"caf\xC3\xA9 ", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\x01\x1f x \x7f", "x \x7f", "\x01\x1f x \x7f"},
      {"   ", "", ""},
      {"", "", ""},
      {std::string("\0a\0", 3), "a", std::string("\0a\0", 3)},
  };
  for (const Case& c : cases) {
    ByteString a = Bytes(c.content);
    ByteString b = Bytes(c.content);
    ASSERT_EQ(0, a.TrimSpace());
    ASSERT_EQ(0, b.TrimWhitespace());
    EXPECT_EQ(c.trimSpace, Str(a)) << c.content;
    EXPECT_EQ(c.trimWhitespace, Str(b)) << c.content;
  }
  ShortString s(" \xE9 ");
  ASSERT_EQ(0, s.TrimSpace());
  EXPECT_STREQ("\xE9", s.CStr());
}

TEST(ByteStringOps, TrimCharsAndCase) {
  ByteString s("--x-y--");
  ASSERT_EQ(0, s.TrimChar('-'));
  EXPECT_EQ("x-y", Str(s));
  ByteString t("<[a]>");
  ASSERT_EQ(0, t.TrimChars("<>[]"));
  EXPECT_EQ("a", Str(t));
  // Looking a byte up with strchr would match the set's own terminator for a zero byte, and both
  // zeros here would be lost.
  ByteString z = Bytes(std::string("\0a\0", 3));
  ASSERT_EQ(0, z.TrimChars("x"));  // a zero byte is not part of any set
  EXPECT_EQ(3, z.Length());
  ByteString all("<<>>");
  ASSERT_EQ(0, all.TrimChars("<>"));
  EXPECT_EQ("", Str(all));
  // Case changes touch ASCII letters only; 0xC9 and 0xE9 stay the same in both directions.
  ByteString c("Mixed Case \xC9t\xE9 123");
  ASSERT_EQ(0, c.ToLower());
  EXPECT_EQ("mixed case \xC9t\xE9 123", Str(c));
  ASSERT_EQ(0, c.ToUpper());
  EXPECT_EQ("MIXED CASE \xC9T\xE9 123", Str(c));
  ByteString w = Bytes(std::string("a\0b\0", 4));
  ASSERT_EQ(0, w.SwapBytePairs());
  EXPECT_EQ(std::string("\0a\0b", 4), Str(w));
  // An odd length cannot be split into pairs. The call still returns 0 and changes nothing.
  ByteString odd("abc");
  ASSERT_EQ(0, odd.SwapBytePairs());
  EXPECT_EQ("abc", Str(odd));
}

TEST(ByteStringOps, NumbersAsText) {
  ByteString s;
  ASSERT_EQ(0, s.AppendInt(-42));
  s.AppendCStr(" ");
  ASSERT_EQ(0, s.AppendUInt(4000000000u));
  s.AppendCStr(" ");
  ASSERT_EQ(0, s.AppendHex(0xBEEF));
  s.AppendCStr(" ");
  ASSERT_EQ(0, s.AppendHex(0));
  s.AppendCStr(" ");
  // The magnitude of INT64_MIN does not fit in a signed 64-bit integer, so negating the value
  // before printing would overflow.
  ASSERT_EQ(0, s.AppendInt64(INT64_MIN));
  s.AppendCStr(" ");
  ASSERT_EQ(0, s.AppendInt(INT32_MIN));
  EXPECT_EQ("-42 4000000000 0xbeef 0x0 -9223372036854775808 -2147483648", Str(s));
  ASSERT_EQ(0, s.AssignInt64(INT64_MAX));
  EXPECT_EQ("9223372036854775807", Str(s));
  // Room for the longest result: a minus sign, 19 digits and the terminator. The returned count of
  // 20 leaves the terminator out.
  char buffer[21];
  EXPECT_EQ(1, Int64ToText(buffer, sizeof buffer, 0));
  EXPECT_STREQ("0", buffer);
  EXPECT_EQ(20, Int64ToText(buffer, sizeof buffer, INT64_MIN));
  EXPECT_STREQ("-9223372036854775808", buffer);
  EXPECT_EQ(-12, ByteString("-12abc").ToInt());
  // A leading blank is not skipped, in contrast to atoi, so the parse ends before the first digit.
  EXPECT_EQ(0, ByteString(" 12").ToInt());
}

TEST(ByteStringOps, ParseHex64) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  // Parsing stops at the first byte that is not a hex digit: 1aG gives 0x1a, which is 26. Zero is
  // also the answer when there are no digits, so it does not prove that a number was read.
  const std::vector<Case> cases = {
      {"1aG", 26},
      {"", 0},
      {"xyz", 0},
      {"FFffFFffFFffFFff", UINT64_MAX},
      {"1FFFFFFFFFFFFFFFF", UINT64_MAX},  // wraps modulo 2^64
      {"0010", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, ByteString(c.text).ParseHex64()) << c.text;
}

TEST(ByteStringOps, AppendHexBytes) {
  ShortString s("id:");
  const uint8_t data[] = {0x00, 0x7f, 0x80, 0xff, 0x0a};
  ASSERT_EQ(0, s.AppendHexBytes(data, 5));
  EXPECT_STREQ("id:007f80ff0a", s.CStr());
  // The bytes i, d and : become 69, 64 and 3a. They are read from the string that is being
  // extended, so the growth must not disturb them first.
  ASSERT_EQ(0, s.AppendHexBytes(s.Data(), 3));  // its own bytes, while growing
  EXPECT_STREQ("id:007f80ff0a69643a", s.CStr());
}

TEST(ByteStringOps, AppendBase64) {
  // The bits of FB FF split into 62, 63 and 60, giving +/8= normally. The URL-safe form swaps the
  // first two characters and drops the padding. A width only applies when wrap is true.
  struct Case {
    std::string data;
    bool wrap;
    int32_t width;
    bool urlSafe;
    std::string text;
  };
  // RFC 4648 section 10, the URL-safe alphabet, and the line rules.
  const std::vector<Case> cases = {
      {"", false, 0, false, ""},
      {"f", false, 0, false, "Zg=="},
      {"fo", false, 0, false, "Zm8="},
      {"foo", false, 0, false, "Zm9v"},
      {"foob", false, 0, false, "Zm9vYg=="},
      {"fooba", false, 0, false, "Zm9vYmE="},
      {"foobar", false, 0, false, "Zm9vYmFy"},
      {"fo", false, 0, true, "Zm8"},
      {"\xfb\xff", false, 0, true, "-_8"},
      {"\xfb\xff", false, 0, false, "+/8="},
      {"abcdef", true, 4, false, "YWJj\r\nZGVm"},
      {"abcdef", true, 6, false, "YWJjZGVm"},  // not a multiple of 4: 48-byte lines
  };
  for (const Case& c : cases) {
    ShortString s;
    ASSERT_EQ(0, s.AppendBase64(c.data.data(), static_cast<int32_t>(c.data.size()), c.wrap, c.width,
                                c.urlSafe));
    EXPECT_EQ(c.text, std::string(s.Data(), static_cast<size_t>(s.Length()))) << c.data;
  }
  // 57 bytes encode to 76 characters, so 114 bytes fill exactly two lines. There is one break
  // between them and none at the end.
  std::string input(114, 'x');
  ShortString wrapped;
  ASSERT_EQ(0, wrapped.AppendBase64(input.data(), 114, true, 76, false));
  std::string text(wrapped.Data(), static_cast<size_t>(wrapped.Length()));
  ASSERT_EQ(76u + 2 + 76, text.size());
  EXPECT_EQ("\r\n", text.substr(76, 2));
  // 100 bytes encode to 136 characters. Width 0 falls back to lines of 64, so the breaks sit at 64
  // and at 64 + 2 + 64 = 130, with 8 characters left.
  std::string longInput(100, 'y');
  ShortString defaultLines;
  ASSERT_EQ(0, defaultLines.AppendBase64(longInput.data(), 100, true, 0, false));
  std::string d(defaultLines.Data(), static_cast<size_t>(defaultLines.Length()));
  EXPECT_EQ("\r\n", d.substr(64, 2));
  EXPECT_EQ("\r\n", d.substr(130, 2));
  EXPECT_EQ(64u + 2 + 64 + 2 + 8, d.size());
}

TEST(ByteStringOps, AppendPunycode) {
  struct Case {
    std::u16string units;
    std::string text;
  };
  // RFC 3492 section 7.1 samples, and characters beyond the basic plane as surrogate pairs.
  const std::vector<Case> cases = {
      {u"\u00FC", "tda"},
      {u"a-\u00FC", "a--yka"},
      {u"b\u00FCcher", "bcher-kva"},
      {u"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {u"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {u"abc", "abc-"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    // The prefix comes from the test; the call appends behind it and adds none. Plain ASCII input
    // ends with a hyphen, while input without any ASCII has no separator.
    ShortString s("xn--");
    ASSERT_EQ(0, s.AppendPunycode(c.units.data(), static_cast<int32_t>(c.units.size())));
    EXPECT_EQ("xn--" + c.text, std::string(s.CStr()));
  }
}

TEST(ByteStringOps, SkipQuotedHonoursBackslashes) {
  ByteString s("\"a\\\"b\" rest");
  // The escaped quote at 3 does not close the text. The closing one is at 5, and the result is the
  // index after it.
  EXPECT_EQ(6, s.SkipQuoted(0));
  ByteString open("'never closed");
  EXPECT_GE(open.SkipQuoted(0), open.Length());
  ByteString trailing("\"ab\\");
  // A backslash as the last byte escapes something that is not there, so the result may pass the
  // end. Callers should compare with >= Length() and not test for equality.
  EXPECT_GE(trailing.SkipQuoted(0), trailing.Length());
}

TEST(ByteStringOps, SplitHeaderLine) {
  struct Case {
    std::string line;
    std::string name;
    std::string value;
  };
  // A colon inside quotes does not split the line. A leading blank or tab marks a folded line,
  // which has an empty name and keeps its colon in the value. Without a colon the whole line is
  // the name.
  const std::vector<Case> cases = {
      {"Content-Type: text/plain", "Content-Type", "text/plain"},
      {"X:\t \tv", "X", "v"},
      {"\"a:b\": c", "\"a:b\"", "c"},
      {" folded: text", "", "folded: text"},
      {"\tfolded", "", "folded"},
      {"NoColon", "NoColon", ""},
      {"Empty:", "Empty", ""},
      {"\xC3\xA9t\xC3\xA9: summer", "\xC3\xA9t\xC3\xA9", "summer"},  // not a folded line
  };
  for (const Case& c : cases) {
    ByteString s = Bytes(c.line);
    char* value = s.SplitHeaderLine();
    ASSERT_NE(nullptr, value) << c.line;
    EXPECT_EQ(c.name, std::string(s.CStr())) << c.line;
    EXPECT_EQ(c.value, std::string(value)) << c.line;
    // The name is cut off by a zero byte inside the string, so CStr() ends early while Length()
    // still covers the full line.
    EXPECT_EQ(static_cast<int32_t>(c.line.size()), s.Length());
  }
  ByteString empty;
  EXPECT_EQ(nullptr, empty.SplitHeaderLine());
}

TEST(ByteStringOps, OperationsWorkOnTheHeapAndInEveryInstance) {
  std::string big(300, 'a');
  big += "needle";
  ByteString s = Bytes(big);
  EXPECT_EQ(300, s.Find("needle", 0));
  ASSERT_EQ(0, s.DeleteLeft(250));
  // 306 - 250 leaves 56 bytes, few enough to go back from the heap to inline storage. The needle
  // moves from 300 to 50.
  EXPECT_FALSE(s.IsOnHeap());
  EXPECT_EQ(50, s.Find("needle", 0));
  ByteString4K k;
  k.AssignCStr("abc");
  ASSERT_EQ(0, k.DeleteLeft(1));
  EXPECT_EQ(1, k.Find("c", 0));
  ByteString30 t;
  ASSERT_EQ(0, t.AssignCStr("x"));
  TextString text("  y ");
  ASSERT_EQ(0, text.TrimSpace());
  EXPECT_STREQ("y", text.CStr());
  AltTextString alt("Alt");
  EXPECT_TRUE(alt.EqualsNoCase("ALT"));
  ShortTextString st("q");
  ASSERT_EQ(0, st.AppendHex(255));
  EXPECT_STREQ("q0xff", st.CStr());
}

TEST(ByteStringOps, FailedGrowthReportsOutOfMemory) {
  // 99 bytes need no heap yet, but each of the three calls needs more room: 109, 107 and 198
  // bytes.
  ByteString s(std::string(99, 'k').c_str());
  plat::SetHeapFailureAfter(0);
  int repeated = s.AppendRepeated('x', 10);
  int base64 = s.AppendBase64("abcdef", 6, false, 0, false);
  int replaced = s.ReplaceAllCStr("k", "kk");
  // Results are kept in variables so that the heap works again before any check runs.
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(kResultOutOfMemory, repeated);
  EXPECT_EQ(kResultOutOfMemory, base64);
  EXPECT_EQ(kResultOutOfMemory, replaced);
  EXPECT_EQ(std::string(99, 'k'), Str(s));
}

// Records whether any block released while it is alive still holds a given byte.
class ReleasedBytesWatch {
 public:
  // Switch and observer are global, so two watches must not overlap: the first to end would turn
  // both off for the other. The observer gets this pointer, which ties it to the object's
  // lifetime.
  explicit ReleasedBytesWatch(char byte) : byte_(byte) {
    Switches().zeroMemory = true;
    plat::SetHeapReleaseObserver(&Observe, this);
  }
  // The observer has to go before the object does, or a later release would call back into a dead
  // object. Zeroing is set to false, not to its earlier value.
  ~ReleasedBytesWatch() {
    plat::SetHeapReleaseObserver(nullptr, nullptr);
    Switches().zeroMemory = false;
  }
  bool seen() const { return seen_; }

 private:
  // Static so it can serve as a plain callback, with the object passed in as context. It scans the
  // full block at release, including spare room past the string's length.
  static void Observe(const void* block, std::size_t size, void* context) {
    auto* self = static_cast<ReleasedBytesWatch*>(context);
    if (std::memchr(block, self->byte_, size)) self->seen_ = true;
  }
  char byte_;
  bool seen_ = false;
};

TEST(ByteStringOps, WorkBuffersAreWipedWithZeroMemory) {
  const std::string secret(300, 'S');
  {
    // Declared before the string, so it is destroyed after it and sees each of the string's
    // releases in this scope.
    ReleasedBytesWatch watch('S');
    ByteString s = Bytes(secret);
    ASSERT_EQ(0, s.ReplaceAllCStr("S", "x"));
    EXPECT_EQ(std::string(300, 'x'), Str(s));
    // Puts the secret back, because the replace above already removed it; the next call then has
    // to drop a block full of S.
    ASSERT_EQ(0, s.Assign(secret.data(), 300));
    ASSERT_EQ(0, s.AssignFolded("short text", 10, 4));
    ASSERT_EQ(0, s.Assign(secret.data(), 300));
    ASSERT_EQ(0, s.Splice(0, 300, "y", 1));
    // Releases the last block before the check. Left to the destructor, that would happen only
    // after seen() was read.
    s.Clear();
    EXPECT_FALSE(watch.seen());
  }
  {
    ReleasedBytesWatch watch('S');
    ByteString s = Bytes(secret);
    ASSERT_EQ(0, s.ConvertToUTF8(plat::kCodePageWindows1252));
    EXPECT_TRUE(s.IsValidUTF8());
    ShortString w(secret.c_str());
    ASSERT_EQ(0, w.Utf8ToUtf16());
    // 300 ASCII letters take two bytes each in UTF-16.
    EXPECT_EQ(600, w.Length());
    s.Clear();
    w.Clear();
    EXPECT_FALSE(watch.seen());
  }
}

TEST(ByteStringOps, LengthsBeyond32BitsAreRefused) {
  ByteString s("abc");
  const char byte = 'x';
  // Cut to 32 bits this length would be 0 and the append would seem to succeed. The next one fits
  // in 32 bits but overflows when added to the 3 bytes held. Only one byte is behind the pointer,
  // so refusal has to come before any copying.
  EXPECT_EQ(kResultOutOfMemory, s.Append(&byte, int64_t{1} << 32));
  EXPECT_EQ(kResultOutOfMemory, s.Append(&byte, 0x7FFFFFFF));
  EXPECT_EQ(kResultOutOfMemory, s.AppendRepeated('x', 0x7FFFFFFF));
  EXPECT_EQ(kResultOutOfMemory, s.AppendReversed(&byte, 1, 0x7FFFFFFF, true));
  EXPECT_EQ("abc", Str(s));
}

struct Credentials {
  ShortString user;
  ShortString password;
};

TEST(ByteStringOps, SetUserPasswordAssignsBoth) {
  Credentials c;
  // The lengths decide, not the terminators: six bytes of the password argument are taken and the
  // rest is left out.
  ASSERT_EQ(0, SetUserPassword(c, "alice", 5, "secret-xyz", 6));
  EXPECT_STREQ("alice", c.user.CStr());
  EXPECT_STREQ("secret", c.password.CStr());
}

}  // namespace
}  // namespace tavrel

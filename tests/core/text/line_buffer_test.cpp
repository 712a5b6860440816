#include "core/text/line_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace tavrel {
namespace {

// Feeds the reads one after the other and collects every line handed out.
std::vector<std::string> Lines(LineBuffer& buffer, const std::vector<std::string>& reads) {
  std::vector<std::string> lines;
  for (const std::string& read : reads) {
    EXPECT_EQ(buffer.Append(read.data(), static_cast<uint32_t>(read.size())), 1);
    for (;;) {
      const char* line;
      uint32_t length = 0;  // in: the most to take without a terminator (0: all)
      if (!buffer.ReadToken(&line, &length)) break;
      lines.emplace_back(line, length);
    }
  }
  return lines;
}

struct LineCase {
  std::vector<std::string> reads;
  std::vector<std::string> lines;
};

TEST(LineBuffer, EachLineEndEndsExactlyOneLine) {
  const LineCase cases[] = {
      {{"abc\r", "\ndef\r\n"}, {"abc", "def"}},
      {{"a\n\rb\r\n"}, {"a", "b"}},
      {{"a\r\rb"}, {"a", ""}},
      {{"a\n\nb\n"}, {"a", "", "b"}},
      {{"x\r\n", "\r\n"}, {"x", ""}},
      {{"one\r", "\n", "two\n"}, {"one", "two"}},
  };
  for (const LineCase& c : cases) {
    LineBuffer buffer;
    ASSERT_EQ(buffer.Reserve(64), 1);
    buffer.SetLineMode(true);
    EXPECT_EQ(Lines(buffer, c.reads), c.lines) << c.reads[0];
  }
}

TEST(LineBuffer, KeepsAPartialLineUntilItsEndArrives) {
  LineBuffer buffer;
  buffer.Reserve(16);
  buffer.SetLineMode(true);
  EXPECT_EQ(Lines(buffer, {"a\r\rb"}), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(buffer.Length(), 1u);
  EXPECT_EQ(Lines(buffer, {"c\n"}), (std::vector<std::string>{"bc"}));
}

TEST(LineBuffer, SplitsAtAnOtherTerminatorAndHandsOutEverythingWithoutOne) {
  LineBuffer buffer;
  buffer.Reserve(32);
  ASSERT_EQ(buffer.SetTerminator("END", 3), 1);
  EXPECT_EQ(Lines(buffer, {"xyzENDq"}), (std::vector<std::string>{"xyz"}));
  EXPECT_EQ(buffer.Length(), 1u);
  buffer.SetTerminator(nullptr, 0);
  EXPECT_EQ(Lines(buffer, {"rs"}), (std::vector<std::string>{"qrs"}));
  const char* bytes;
  uint32_t length;
  buffer.GetTerminator(&bytes, &length);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(bytes, "");
}

TEST(LineBuffer, NeverGrowsAndCompactsForWrites) {
  LineBuffer buffer;
  ASSERT_EQ(buffer.Reserve(8), 1);
  EXPECT_EQ(buffer.Append("12345678", 8), 1);
  EXPECT_EQ(buffer.Append("9", 1), 0);
  const char* out;
  uint32_t n = 5;
  ASSERT_EQ(buffer.ReadAvailable(&out, &n), 1);
  EXPECT_EQ(std::string(out, n), "12345");
  EXPECT_EQ(buffer.Offset(), 5u);
  char* space;
  uint32_t size = 4;
  // Not enough room behind the data for 4 bytes: compacted, all 5 free bytes offered.
  EXPECT_EQ(buffer.GetWriteSpace(&space, &size), 1);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buffer.Offset(), 0u);
  std::memcpy(space, "abcde", 5);
  EXPECT_EQ(buffer.Commit(5), 1);
  EXPECT_EQ(buffer.Commit(1), 0);
  n = 0;
  ASSERT_EQ(buffer.ReadAvailable(&out, &n), 1);
  EXPECT_EQ(std::string(out, n), "678abcde");
  EXPECT_EQ(buffer.ReadAvailable(&out, &n), 0);
  // Reserving the same size again only empties it.
  buffer.Append("z", 1);
  EXPECT_EQ(buffer.Reserve(8), 1);
  EXPECT_EQ(buffer.Length(), 0u);
}

TEST(LineBuffer, ReleaseKeepsTheModesAndFreeClearsThem) {
  LineBuffer buffer;
  buffer.Reserve(8);
  buffer.SetLineMode(true);
  buffer.Append("a\r", 2);
  const char* line;
  uint32_t length;
  EXPECT_EQ(buffer.ReadLine(&line, &length), 1);
  EXPECT_EQ(buffer.PendingTerminator(), '\n');
  buffer.Release();
  EXPECT_TRUE(buffer.IsLineMode());
  EXPECT_EQ(buffer.PendingTerminator(), '\n');
  buffer.Free();
  EXPECT_FALSE(buffer.IsLineMode());
  EXPECT_EQ(buffer.PendingTerminator(), 0);
}

}  // namespace
}  // namespace tavrel

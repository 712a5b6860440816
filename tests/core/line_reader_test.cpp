/*
 * Writes known bytes to a file, reads them back line by line and compares the lines. The cases
 * cover both kinds of line end, a last line with none, and text that does not fit the reader's
 * buffer in one go.
 */
#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

std::vector<std::string> ReadAll(const std::string& content) {
  std::string dir = test::PeerTempDir(test::CurrentTestName());
  std::string path = (std::filesystem::path(dir) / "lines.txt").string();
  EXPECT_EQ(WriteBytesToFile(path.c_str(), content.data(), static_cast<uint32_t>(content.size())),
            0);
  LineReader reader;
  EXPECT_EQ(reader.Open(path.c_str(), 65001), 0);
  std::vector<std::string> lines;
  for (;;) {
    const char* line;
    uint32_t length;
    EXPECT_EQ(reader.ReadLine(&line, &length), 0);
    // The end is a null line with result 0. An empty line is different: a pointer that is not null
    // with length 0, as in the middle of "a\r\n\r\nlast".
    if (!line) break;
    // Copied by length and before the next ReadLine, so nothing depends on the text staying in
    // place.
    lines.emplace_back(line, length);
  }
  return lines;
}

TEST(LineReader, ReadsEveryLineAndTheLastOneWithoutALineEnd) {
  EXPECT_EQ(ReadAll("one\r\ntwo\nthree\r\n"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(ReadAll("a\r\n\r\nlast"), (std::vector<std::string>{"a", "", "last"}));
  EXPECT_EQ(ReadAll(""), std::vector<std::string>{});
}

TEST(LineReader, LinesAcrossBufferRefillsAndLongerThanTheBufferLoseNothing) {
  std::string content;
  std::vector<std::string> expected;
  // About 10,000 bytes in lines of uneven length, so that a buffer's edge can fall inside a line
  // or a line end.
  for (int i = 0; i < 600; ++i) {
    expected.push_back("line number " + std::to_string(i));
    content += expected.back() + "\r\n";
  }
  EXPECT_EQ(ReadAll(content), expected);

  std::string longLine(10000, 'x');
  std::vector<std::string> chunks = ReadAll(longLine + "\r\nend\r\n");
  std::string joined;
  // A line longer than the buffer may arrive in several pieces. How many is left open; joined
  // together, all but the last entry must give the full 10,000 characters.
  for (size_t i = 0; i + 1 < chunks.size(); ++i) joined += chunks[i];
  EXPECT_EQ(joined, longLine);
  EXPECT_EQ(chunks.back(), "end");
}

TEST(LineReader, MissingFileAndClosedReader) {
  LineReader reader;
  EXPECT_EQ(reader.Open("/no/such/file/anywhere.txt", 65001), kFileOpenReadFailed);
  const char* line;
  uint32_t length;
  EXPECT_EQ(reader.ReadLine(&line, &length), kFileNotOpen);
  // line was never set by the test, so the null comes from ReadLine, which clears it even when it
  // fails.
  EXPECT_EQ(line, nullptr);
}

}  // namespace
}  // namespace tavrel

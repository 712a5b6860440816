#include "docs/smtp/portable/attachment_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

// Supplies the two error hooks and keeps what passes through them, so a test can compare the whole
// sequence of errors and count the clears.
class RecordingTable : public AttachmentTable {
 public:
  void SetAttachmentError(int code, const char* text) override {
    errors.push_back(std::to_string(code) + " " + text);
  }
  void ClearAttachmentError() override { ++clears; }
  std::vector<std::string> errors;
  int clears = 0;
};

// Holds no data; the test only compares its address.
class NullStream : public DataStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t n) override { return n; }
  int64_t Size() override { return 0; }
  int64_t Seek(int64_t, int) override { return 0; }
};

TEST(AttachmentTable, RowsGrowAndShrinkTogether) {
  RecordingTable table;
  ASSERT_EQ(0, table.AddAttachment("C:\\x\\a.txt"));
  ASSERT_EQ(0, table.SetAttachmentData(0, "abc", 3, "data.bin"));
  EXPECT_STREQ("data.bin", table.GetAttachmentName(0));
  EXPECT_STREQ("data.bin", table.GetAttachmentDataName(0));
  // The first data name also became the attachment's name. A second one changes the data name
  // only, so the name already given stays.
  ASSERT_EQ(0, table.SetAttachmentData(0, "xy", 2, "other.bin"));
  EXPECT_STREQ("data.bin", table.GetAttachmentName(0));
  EXPECT_STREQ("other.bin", table.GetAttachmentDataName(0));
  EXPECT_EQ(2, table.GetAttachmentDataLength(0));
  ASSERT_EQ(0, table.SetAttachmentCount(3));
  EXPECT_EQ(3, table.AttachmentCount());
  EXPECT_STREQ("", table.GetAttachmentFile(2));
  EXPECT_EQ(0, table.GetAttachmentDataLength(2));
  EXPECT_EQ(nullptr, table.GetAttachmentStream(2));
  NullStream stream;
  table.SetAttachmentStream(2, &stream);
  // Index 3 is one past the last row; the call must have no effect, and reading it back gives
  // null.
  table.SetAttachmentStream(3, &stream);
  EXPECT_EQ(&stream, table.GetAttachmentStream(2));
  EXPECT_EQ(nullptr, table.GetAttachmentStream(3));
  // Shrinking and growing again shows that a dropped row forgets its stream, while row 0 keeps its
  // data.
  ASSERT_EQ(0, table.SetAttachmentCount(1));
  ASSERT_EQ(0, table.SetAttachmentCount(3));
  EXPECT_EQ(nullptr, table.GetAttachmentStream(2));
  EXPECT_STREQ("xy", table.GetAttachmentData(0));
  EXPECT_EQ(169, table.SetAttachmentCount(-1));
  EXPECT_EQ(3, table.AttachmentCount());
}

TEST(AttachmentTable, BadIndexesAndComposedMessagesAreRefused) {
  RecordingTable table;
  ASSERT_EQ(0, table.AddAttachment("a.txt"));
  // Adding a row may clear the error too, so the count is taken afterwards and the check looks at
  // the difference: one clear for each refused call.
  const int clearsBefore = table.clears;
  EXPECT_EQ(169, table.SetAttachmentName(1, "x"));
  EXPECT_EQ(169, table.SetAttachmentFile(-1, "x"));
  EXPECT_EQ(clearsBefore + 2, table.clears);
  // Reading with a bad index gives an empty text and, unlike writing, records no error, as the
  // full list at the end shows.
  EXPECT_STREQ("", table.GetAttachmentName(7));
  table.Composed = 1;
  EXPECT_EQ(166, table.SetAttachmentName(0, "x"));
  EXPECT_EQ(166, table.SetAttachmentCount(4));
  EXPECT_EQ(166, table.AddAttachment("b.txt"));
  EXPECT_EQ(166, table.SetAttachmentText(0, "00"));
  EXPECT_EQ(1, table.AttachmentCount());
  EXPECT_EQ((std::vector<std::string>{
                "169 Invalid attachment index (out of range).",
                "169 Invalid attachment index (out of range).",
                "166 Busy performing current action.", "166 Busy performing current action.",
                "166 Busy performing current action.", "166 Busy performing current action."}),
            table.errors);
}

TEST(AttachmentTable, HexTextIsDecodedOrRefusedWhole) {
  // The refused texts have an odd number of digits or a character that isn't a hex digit, a space
  // included. Upper and lower case are both accepted.
  const struct {
    const char* hex;
    int result;
    std::string data;
  } cases[] = {
      {"", 0, ""},      {"00ff7A41", 0, std::string("\0\xff\x7a\x41", 4)},
      {"abc", 202, ""}, {"zz", 202, ""},
      {"0g", 202, ""},  {"41 42", 202, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    RecordingTable table;
    ASSERT_EQ(0, table.SetAttachmentCount(2));
    // With two rows, index 2 asks for a new one. Bad text must not leave an empty third row
    // behind, so the count stays at 2.
    EXPECT_EQ(c.result, table.SetAttachmentText(2, c.hex));
    EXPECT_EQ(c.result ? 2 : 3, table.AttachmentCount());
    // Compared by length because the decoded data may begin with a zero byte.
    EXPECT_EQ(c.data, std::string(table.GetAttachmentData(2),
                                  static_cast<size_t>(table.GetAttachmentDataLength(2))));
  }
  RecordingTable table;
  // In an empty table only index 0 could append; index 1 would leave a gap and is refused.
  EXPECT_EQ(169, table.SetAttachmentText(1, "41"));
  EXPECT_EQ(0, table.AttachmentCount());
}

}  // namespace
}  // namespace tavrel

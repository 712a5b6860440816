/*
 * Checks how RecipientList splits address text into rows, formats the rows again and guards row
 * access. Parsing replaces the rows of one kind and leaves the others, so the tests mix kinds and
 * compare the whole list in order. The last test encodes each kind as a header and lets a separate
 * mail reader confirm that names and addresses survive.
 */
#include "docs/smtp/portable/recipient_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "docs/smtp/portable/smtp_peer_support.h"

namespace tavrel {
namespace {

struct Row {
  std::string address;
  std::string name;
  int32_t kind;
};

std::vector<Row> Rows(const RecipientList& list) {
  std::vector<Row> rows;
  for (int32_t i = 0; i < list.RowCount(); ++i)
    rows.push_back({list.GetAddress(i), list.GetName(i), list.GetKind(i)});
  return rows;
}

void ExpectRows(const RecipientList& list, const std::vector<Row>& expected) {
  const auto rows = Rows(list);
  // The sizes must match before the loop, which indexes both lists by the same number.
  ASSERT_EQ(expected.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(expected[i].address, rows[i].address) << "row " << i;
    EXPECT_EQ(expected[i].name, rows[i].name) << "row " << i;
    EXPECT_EQ(expected[i].kind, rows[i].kind) << "row " << i;
  }
}

TEST(RecipientList, CcTextGivesOneRowPerAddressAndReplacesOnlyCcRows) {
  RecipientList list;
  ASSERT_EQ(0, list.ParseAddresses("To Person <to@example.org>", RecipientList::kRecipientTo));
  ASSERT_EQ(
      0, list.ParseAddresses("a@example.org, \"Doe, Jane\" <jane@example.org>, (bob@example.org)",
                             RecipientList::kRecipientCc));
  ExpectRows(list, {{"to@example.org", "To Person", 0},
                    {"a@example.org", "", 1},
                    {"jane@example.org", "Doe, Jane", 1},
                    {"bob@example.org", "", 1}});
  ASSERT_EQ(0, list.ParseAddresses("c@example.org", RecipientList::kRecipientCc));
  ExpectRows(list, {{"to@example.org", "To Person", 0}, {"c@example.org", "", 1}});
  // Empty text adds no row but still removes the old ones, which makes it the way to clear one
  // kind.
  ASSERT_EQ(0, list.ParseAddresses("", RecipientList::kRecipientCc));
  ExpectRows(list, {{"to@example.org", "To Person", 0}});
}

TEST(RecipientList, SingleAddressFormsFollowTheScanRules) {
  const struct {
    const char* text;
    std::vector<Row> rows;
  } cases[] = {
      {"<a@example.org>", {{"a@example.org", "a@example.org", 2}}},
      {"(a@example.org)", {{"a@example.org", "a@example.org", 2}}},
      {"Just A Name", {{"", "Just A Name", 2}}},
      {"  spaced@example.org  ", {{"spaced@example.org", "", 2}}},
      {"a@example.org (Comment Name)", {{"Comment Name", "a@example.org", 2}}},
      {"\"Quoted \\\" Name\" <q@example.org>", {{"q@example.org", "Quoted \\\" Name", 2}}},
      {"\"Line\r\nBreak\" <lb@example.org>", {{"lb@example.org", "Line", 2}}},
      {"a@example.org,,b@example.org",
       {{"a@example.org", "", 2}, {"", "", 2}, {"b@example.org", "", 2}}},
      {"a@example.org;b@example.org;", {{"a@example.org", "", 2}, {"b@example.org", "", 2}}},
      {"\\x, y\" <z@example.org>, w@example.org",
       {{"", "<z@example.org>", 2}, {"w@example.org", "", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RecipientList list;
    ASSERT_EQ(0, list.ParseAddresses(c.text, RecipientList::kRecipientBcc));
    ExpectRows(list, c.rows);
  }
}

TEST(RecipientList, FormatQuotesNamesAndJoinsRows) {
  RecipientList list;
  ASSERT_EQ(0, list.AddRow("Ann Smith", "ann@example.org", "", 0));
  ASSERT_EQ(0, list.AddRow("", "bob@example.org", "NOTIFY=NEVER", 0));
  ASSERT_EQ(0, list.AddRow("Cc Person", "cc@example.org", "", 1));
  ByteString out;
  ASSERT_EQ(0, list.FormatKind(0, out));
  // A row without a name is written as the bare address, and the extra text of a row never appears
  // here.
  EXPECT_STREQ("\"Ann Smith\" <ann@example.org>, bob@example.org", out.CStr());
  ASSERT_EQ(0, list.FormatKind(1, out));
  EXPECT_STREQ("\"Cc Person\" <cc@example.org>", out.CStr());
  // A kind without rows must empty the buffer, which still holds the Cc text from the call before.
  ASSERT_EQ(0, list.FormatKind(2, out));
  EXPECT_STREQ("", out.CStr());
  EXPECT_STREQ("NOTIFY=NEVER", list.GetExtra(1));
}

TEST(RecipientList, RowAccessChecksTheIndex) {
  RecipientList list;
  ASSERT_EQ(0, list.AddRow("n", "a@example.org", "", 0));
  EXPECT_EQ(432, list.CheckRowIndex(-1));
  EXPECT_EQ(432, list.CheckRowIndex(1));
  EXPECT_EQ(0, list.CheckRowIndex(0));
  EXPECT_EQ(432, list.SetName(1, "x"));
  EXPECT_EQ(432, list.SetKind(-1, 1));
  // Reading or removing outside the list is quietly ignored, while the setters above report 432.
  EXPECT_STREQ("", list.GetAddress(5));
  list.RemoveRow(3);
  EXPECT_EQ(1, list.RowCount());
  // Growing adds blank rows, so the new rows 1 and 2 can be read at once and filled through the
  // setters.
  ASSERT_EQ(0, list.SetRowCount(3));
  EXPECT_EQ(3, list.RowCount());
  EXPECT_STREQ("", list.GetAddress(2));
  ASSERT_EQ(0, list.SetAddress(2, "c@example.org"));
  ASSERT_EQ(0, list.SetKind(2, 1));
  EXPECT_EQ(1, list.GetKind(2));
  // A negative count reports success and changes nothing.
  ASSERT_EQ(0, list.SetRowCount(-4));
  EXPECT_EQ(3, list.RowCount());
  list.RemoveRow(1);
  ASSERT_EQ(2, list.RowCount());
  EXPECT_STREQ("c@example.org", list.GetAddress(1));
  EXPECT_STREQ("a@example.org", list.GetAddress(0));
}

TEST(RecipientList, LongListsParseInLinearTime) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text.append(i ? ", \"User " : "\"User ")
        .append(std::to_string(i))
        .append("\" <u")
        .append(std::to_string(i))
        .append("@example.org>");
  RecipientList list;
  ASSERT_EQ(0, list.AddRow("", "keep@example.org", "", 0));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, list.ParseAddresses(text.c_str(), 1));
  // The second parse first has to drop 20000 rows, so slow removal would show in the time as well
  // as slow splitting.
  ASSERT_EQ(0, list.ParseAddresses(text.c_str(), 1));
  ByteString out;
  ASSERT_EQ(0, list.FormatKind(1, out));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The To row is kept at index 0 and the second parse replaces the first. That leaves 1 + 20000
  // rows, with user 19999 at index 20000.
  EXPECT_EQ(20001, list.RowCount());
  EXPECT_STREQ("u19999@example.org", list.GetAddress(20000));
}

TEST(RecipientList, EncodedHeadersReadBackAsTheSameAddresses) {
  RecipientList list;
  ASSERT_EQ(0, list.ParseAddresses("\"Doe, Jane\" <jane@example.org>, b@example.org", 0));
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(0,
              list.AddRow(std::string("Name ").append(std::to_string(i)).c_str(),
                          std::string("r").append(std::to_string(i)).append("@example.org").c_str(),
                          "", 1));
  // A name a host set with quotes of its own stays one display name.
  ASSERT_EQ(0, list.AddRow("Eve\", evil@example.net, \"", "eve@example.org", "", 2));
  // Written unescaped between quotes, this backslash would escape the closing quote and pull the
  // address into the name.
  ASSERT_EQ(0, list.AddRow("Trailing \\", "t@example.org", "", 2));
  std::vector<std::string> blocks;
  for (int kind = 0; kind < 3; ++kind) {
    ByteString out;
    ASSERT_EQ(0, EncodeRecipientsHeader(list, kind, out));
    // The encoder returns only the value. Each kind gets the same "To: " in front, so the reader
    // reports Cc and Bcc rows as To, too.
    blocks.push_back(std::string("To: ").append(out.CStr()).append("\r\n\r\n"));
  }
  const auto answers = test::ReadBlocksWithPeer(blocks);
  ASSERT_EQ(3u, answers.size());
  EXPECT_EQ((std::vector<std::string>{"To\tDoe, Jane\tjane@example.org", "To\t\tb@example.org"}),
            test::PeerLinesStarting(answers[0], "A "));
  const auto cc = test::PeerLinesStarting(answers[1], "A ");
  ASSERT_EQ(100u, cc.size());
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(std::string("To\tName ")
                  .append(std::to_string(i))
                  .append("\tr")
                  .append(std::to_string(i))
                  .append("@example.org"),
              cc[static_cast<size_t>(i)]);
  EXPECT_EQ((std::vector<std::string>{"To\tEve\", evil@example.net, \"\teve@example.org",
                                      "To\tTrailing \\\tt@example.org"}),
            test::PeerLinesStarting(answers[2], "A "));
  for (const auto& answer : answers)
    EXPECT_EQ(std::vector<std::string>{"ok"}, test::PeerLinesStarting(answer, "P "));
}

}  // namespace
}  // namespace tavrel

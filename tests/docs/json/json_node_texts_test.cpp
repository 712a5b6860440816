// Node texts of every length about the bound between texts kept in the node and texts kept in
// the document's store: names, strings, numbers and decoded escapes read whole and byte by
// byte, written back, and handed to the edits as pointers into the tree itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "docs/json/json_document.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

// Distinct bytes, so that a text cut or shifted by one shows.
std::string Letters(int n, char first) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

std::string Digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('1' + i % 9);
  return s;
}

// A text of n bytes written with escapes: every third byte as \u00XX, so the raw token is
// longer than the text and may fall on the other side of the bound.
std::string Escaped(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    const char c = static_cast<char>('A' + i % 26);
    if (i % 3 == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u00%02X", static_cast<unsigned>(c));
      s += hex;
    } else {
      s += c;
    }
  }
  return s;
}

std::string Quoted(const std::string& s) {
  std::string q(1, '"');
  q += s;
  q += '"';
  return q;
}

std::string Text(const JSONText& text) {
  return std::string(text.CStr(), static_cast<size_t>(text.Length()));
}

// Every text ends with its zero byte and holds its length.
void ExpectTerminated(const JSONDocument& doc) {
  for (const JSONNode* n = doc.Root(); n; n = NextInSubtree(n, doc.Root())) {
    for (const JSONText* t : {&n->name, &n->value}) {
      ASSERT_EQ(t->CStr()[t->Length()], 0);
      ASSERT_EQ(std::strlen(t->CStr()), static_cast<size_t>(t->Length()));
      ASSERT_EQ(t->IsEmpty(), t->Length() == 0);
    }
  }
}

class JSONNodeTexts : public testing::TestWithParam<int> {};

TEST_P(JSONNodeTexts, EveryLengthReadsWholeAndInBytesAndWritesBack) {
  const int n = GetParam();
  const std::string name = Letters(n, 'a');
  const std::string string = Letters(n, 'A');
  const std::string number = n ? Digits(n) : "0";
  const std::string input = "{\"" + name + "\":\"" + string + "\",\"n\":" + number + ",\"e\":\"" +
                            Escaped(n) + "\",\"" + Escaped(n) + "\":[\"" + string + "\"," + number +
                            "]}";
  for (int options : {0, 3}) {
    JSONDocument whole;
    ASSERT_EQ(test::ParseWhole(whole, input, options), 0) << input;
    ExpectTerminated(whole);
    const JSONNode* member = whole.Root()->FirstChild();
    EXPECT_EQ(Text(member->name), name);
    EXPECT_EQ(Text(member->value), options ? string : Quoted(string));
    EXPECT_EQ(Text(member->NextSibling()->value), number);
    const JSONNode* escaped = member->NextSibling()->NextSibling();
    if (options) {
      EXPECT_EQ(Text(escaped->value), Letters(n, 'A'));
      EXPECT_EQ(Text(escaped->NextSibling()->name), Letters(n, 'A'));
    } else {
      EXPECT_EQ(Text(escaped->value), Quoted(Escaped(n)));
    }
    // Written back, the tree gives the input again.
    ByteString out;
    ASSERT_EQ(whole.SerializeNode(whole.Root(), nullptr, out), 0);
    if (options == 0) {
      EXPECT_EQ(std::string(out.CStr(), static_cast<size_t>(out.Length())), input);
    }
    ASSERT_EQ(whole.SetXPath("/json/n"), 0);
    EXPECT_EQ(whole.GetXText(), number);

    // The same input a byte at a time takes the byte steps for every token.
    JSONDocument bytes;
    bytes.BuildDOM = true;
    bytes.StringProcessingOptions = options;
    for (char c : input) ASSERT_EQ(bytes.Parse(&c, 1), 0);
    ASSERT_EQ(bytes.CheckEndState(), 0);
    ExpectTerminated(bytes);
    EXPECT_EQ(test::DumpTreeWithOffsets(bytes.Root()), test::DumpTreeWithOffsets(whole.Root()));
  }
}

TEST_P(JSONNodeTexts, EditsTakePointersIntoTheTree) {
  const int n = GetParam();
  const std::string name = n ? Letters(n, 'a') : "";
  const std::string value = Letters(n, 'A');
  JSONDocument doc;
  ASSERT_EQ(
      test::ParseWhole(doc, "{\"" + name + "\":\"" + value + "\",\"list\":[\"" + value + "\"]}"),
      0);
  // The value set is the node's own text; the name and value inserted are the cursor's.
  ASSERT_EQ(doc.SetXPath("/json/list/[1]"), 0);
  ASSERT_EQ(doc.SetValue(doc.GetXText(), kJSONString), 0);
  EXPECT_EQ(doc.GetXText(), value);
  ASSERT_EQ(doc.SetXPath("$.list"), 0);
  ASSERT_EQ(doc.SetValue(doc.GetXChildText(0), kJSONString), 0);  // its child goes first
  EXPECT_EQ(doc.GetXText(), value);
  EXPECT_EQ(doc.GetXChildCount(), 0);
  ASSERT_EQ(doc.SetXPath("/json/list"), 0);
  ASSERT_EQ(doc.InsertProperty(doc.GetXElement(), doc.GetXText(), kJSONString, 1), 0);
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  ASSERT_EQ(doc.GetXChildCount(), 3);
  EXPECT_STREQ(doc.GetXChildName(2), "list");
  EXPECT_EQ(doc.GetXChildText(2), value);
  ByteString out;
  ASSERT_EQ(doc.SerializeNode(doc.Root(), nullptr, out), 0);
  EXPECT_EQ(
      std::string(out.CStr(), static_cast<size_t>(out.Length())),
      "{\"" + name + "\":\"" + value + "\",\"list\":\"" + value + "\",\"list\":\"" + value + "\"}");
  ExpectTerminated(doc);
}

INSTANTIATE_TEST_SUITE_P(Lengths, JSONNodeTexts,
                         testing::Values(0, 1, 2, 3, 4, 7, 8, 10, 11, 12, 13, 16, 17, 33, 300));

}  // namespace
}  // namespace tavrel

// Paths and the cursor of JSONDocument: XPath-like and JSONPath notations selecting the same
// nodes, the canonical cursor path, the relative steps and the read accessors.
#include <gtest/gtest.h>

#include <string>

#include "docs/json/json_document.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

constexpr const char kItems[] = "{\"items\":[{\"id\":\"a\"},{\"id\":\"b\"}],\"n\":{\"x\":[1,2,3]}}";

struct PathCase {
  const char* path;
  const char* text;        // value text at the cursor, or null when nothing is selected
  const char* cursorPath;  // canonical path after the move
};

class JSONPathSelection : public testing::TestWithParam<PathCase> {};

TEST_P(JSONPathSelection, SelectsTheNode) {
  const PathCase& c = GetParam();
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  const int r = doc.SetXPath(c.path);
  if (!c.text) {
    EXPECT_EQ(r, 10233) << c.path;
    EXPECT_STREQ(doc.LastErrorText.CStr(), "Invalid XPath.");
    EXPECT_FALSE(doc.HasXPath(c.path));
    EXPECT_EQ(doc.Cursor(), nullptr);
    return;
  }
  ASSERT_EQ(r, 0) << c.path;
  EXPECT_STREQ(doc.GetXText(), c.text) << c.path;
  EXPECT_STREQ(doc.CursorPath(), c.cursorPath) << c.path;
  EXPECT_TRUE(doc.HasXPath(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JSONPathSelection,
    testing::Values(
        PathCase{"/json/items/[2]/id", "b", "/json/items/[2]/id"},
        PathCase{"/json/items[2]/id", "b", "/json/items/[2]/id"},
        PathCase{"$.items[1].id", "b", "$['items'][1]['id']"},
        PathCase{"$['items'][1]['id']", "b", "$['items'][1]['id']"},
        PathCase{"/JSON/ITEMS/[1]/ID", "a", "/json/items/[1]/id"},
        PathCase{"/json/items/[last()]/id", "b", "/json/items/[2]/id"},
        PathCase{"$.items[last()].id", "b", "$['items'][1]['id']"},
        PathCase{"/json/items/[last()-1]/id", "a", "/json/items/[1]/id"},
        PathCase{"/json/items/[last() - 1 ]/id", "a", "/json/items/[1]/id"},
        PathCase{"$.items[last()-1].id", "a", "$['items'][0]['id']"},
        PathCase{"//json//n/x/[3]/", "3", "/json/n/x/[3]"},
        PathCase{"/*/n/x/[1]", "1", "/json/n/x/[1]"},
        PathCase{"/json/*/[1]/id", "a", "/json/items/[1]/id"},
        PathCase{"$.n.x[2]", "3", "$['n']['x'][2]"}, PathCase{"/[1]", "", "/json"},
        PathCase{"/json", "", "/json"},
        PathCase{"/json/items/[1]/id/../../[2]/id", "b", "/json/items/[2]/id"},
        PathCase{"/json/items/[1]/next()/id", "b", "/json/items//id"},
        // The item reached by a sibling step has no position text of its own.
        PathCase{"/json/items/child::*[1]/--/++/following-sibling::*[1]/id", "b",
                 "/json/items//id"},
        PathCase{"/json/items/[3]", nullptr, nullptr}, PathCase{"$.items[2]", nullptr, nullptr},
        PathCase{"/json[2]", nullptr, nullptr}, PathCase{"$..id", nullptr, nullptr},
        PathCase{"/items", nullptr, nullptr}, PathCase{"/json/items/[0]", nullptr, nullptr},
        PathCase{"/json/items/[1]/prev()", nullptr, nullptr},
        PathCase{"/json/items/[x]", nullptr, nullptr}, PathCase{"/json/missing", nullptr, nullptr},
        PathCase{"$['items", nullptr, nullptr}, PathCase{"", nullptr, nullptr}));

TEST(JSONPaths, RelativeStepsMoveFromTheCursor) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  ASSERT_EQ(doc.SetXPath("/json/items/[1]"), 0);
  ASSERT_EQ(doc.SetXPath("next()"), 0);
  ASSERT_EQ(doc.SetXPath("id"), 0);
  EXPECT_STREQ(doc.GetXText(), "b");
  ASSERT_EQ(doc.SetXPath(".."), 0);
  ASSERT_EQ(doc.SetXPath(".."), 0);
  EXPECT_STREQ(doc.GetXElement(), "items");
  EXPECT_EQ(doc.GetXType(), kJSONArray);
  EXPECT_EQ(doc.SetXPath("prev()"), 10233);
  // A failed move leaves the cursor where it was.
  EXPECT_STREQ(doc.GetXElement(), "items");
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  ASSERT_EQ(doc.SetXPath("@.n"), 0);
  EXPECT_EQ(doc.GetXType(), kJSONObject);
}

TEST(JSONPaths, CurrentNodeTokensAndNotation) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  EXPECT_FALSE(doc.HasXPath("."));
  EXPECT_FALSE(doc.HasXPath("@"));
  EXPECT_FALSE(doc.TrySetXPath("."));
  EXPECT_EQ(doc.SetXPath("."), 10233);
  EXPECT_EQ(doc.SetXPath(""), 10233);
  EXPECT_STREQ(doc.LastErrorText.CStr(), "Invalid XPath.");
  EXPECT_TRUE(doc.IsJSONPath("items.id"));
  EXPECT_FALSE(doc.IsJSONPath("../id"));
  EXPECT_FALSE(doc.IsJSONPath("/a.b"));
  EXPECT_TRUE(doc.IsJSONPath("x['a']"));
  doc.XpathNotation = 2;
  EXPECT_TRUE(doc.IsJSONPath("/a"));
}

TEST(JSONPaths, WithoutTreeEveryMoveFails) {
  JSONDocument doc;
  ASSERT_EQ(doc.Parse(kItems), 0);
  EXPECT_EQ(doc.SetXPath("/json"), 10234);
  EXPECT_STREQ(doc.LastErrorText.CStr(),
               "DOM tree unavailable (set BuildDOM to TRUE and reparse).");
  doc.LastErrorText.Clear();
  EXPECT_FALSE(doc.TrySetXPath("/json"));
  EXPECT_STREQ(doc.LastErrorText.CStr(), "");
  EXPECT_EQ(doc.GetXType(), kJSONObject);  // the last ended element
  EXPECT_STREQ(doc.GetXText(), "");
  EXPECT_EQ(doc.GetXChildCount(), 0);
}

TEST(JSONPaths, Accessors) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  EXPECT_EQ(doc.GetXType(), 207);
  EXPECT_STREQ(doc.LastErrorText.CStr(), "Invalid JSONPath.");
  ASSERT_EQ(doc.SetXPath("/json/n/x"), 0);
  EXPECT_EQ(doc.GetXChildCount(), 3);
  EXPECT_STREQ(doc.GetXChildText(2), "3");
  EXPECT_STREQ(doc.GetXChildText(3), "");
  EXPECT_STREQ(doc.GetXChildName(-1), "");
  EXPECT_STREQ(doc.GetXParentName(), "n");
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  EXPECT_STREQ(doc.GetXParentName(), "");
  EXPECT_STREQ(doc.GetXChildName(0), "items");
  EXPECT_STREQ(doc.GetXSubTree(), kItems);
  ASSERT_EQ(doc.SetXPath("/json/n"), 0);
  EXPECT_STREQ(doc.GetXSubTree(), "\"n\":{\"x\":[1,2,3]}");
  JSONNode* n = doc.Cursor();
  EXPECT_EQ(n->FindChild("X"), n->firstChild);
  EXPECT_EQ(n->GetChild(1), nullptr);
  EXPECT_EQ(n->firstChild->GetChild(2)->value.CStr(), std::string("3"));
}

TEST(JSONPaths, ComplexElementTextIsTheRawValue) {
  JSONDocument doc;
  doc.ShowXTextForComplexElement = true;
  const char* text = "{\"items\": [ {\"id\" : \"a\"} ,{\"id\":\"\"}]}";
  ASSERT_EQ(test::ParseWhole(doc, text), 0);
  ASSERT_EQ(doc.SetXPath("/json/items/[1]"), 0);
  EXPECT_STREQ(doc.GetXText(), "{\"id\" : \"a\"}");
  ASSERT_EQ(doc.SetXPath("/json/items"), 0);
  EXPECT_STREQ(doc.GetXText(), "[ {\"id\" : \"a\"} ,{\"id\":\"\"}]");
  // An empty string stays empty rather than showing its quotation marks.
  ASSERT_EQ(doc.SetXPath("/json/items/[2]/id"), 0);
  EXPECT_STREQ(doc.GetXText(), "");
  doc.ShowXTextForComplexElement = false;
  ASSERT_EQ(doc.SetXPath("/json/items/[1]"), 0);
  EXPECT_STREQ(doc.GetXText(), "");
}

TEST(JSONPaths, EscapedBracketsInStepNames) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"a[1]\":{\"b\":[5,6]}}"), 0);
  ASSERT_EQ(doc.SetXPath("/json/a\\[1\\]/b[2]"), 0);
  EXPECT_STREQ(doc.GetXText(), "6");
}

}  // namespace
}  // namespace tavrel

// Paths and the cursor of JSONDocument: XPath-like and JSONPath notations selecting the same
// nodes, the canonical cursor path, the relative steps and the read accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/json/json_document.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

// Parses small documents into a tree and moves the cursor of a JSONDocument about by path, then
// reads the node back through its accessors. Tables pair each path, or chain of paths, with the
// text and canonical path expected afterwards, and a null text marks a path that must select
// nothing. Slash paths count items from 1 and JSONPath from 0, and the notation used last decides
// how items are named. The cursor lives in the document, so relative steps depend on the moves
// before them, and a failed move must leave it where it was.
constexpr const char kItems[] = "{\"items\":[{\"id\":\"a\"},{\"id\":\"b\"}],\"n\":{\"x\":[1,2,3]}}";

struct PathCase {
  const char* path;
  const char* text;        // value text at the cursor, or null when nothing is selected
  const char* cursorPath;  // canonical path after the move
};

class JSONPathSelection : public testing::TestWithParam<PathCase> {};

// Each case has a fresh document, so a path that selects nothing leaves the cursor null, as it was
// after parsing. HasXPath has to agree with SetXPath in both directions.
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
  // Stops here on failure, since the accessors below read the node that this move selected.
  ASSERT_EQ(r, 0) << c.path;
  EXPECT_STREQ(doc.GetXText(), c.text) << c.path;
  EXPECT_STREQ(doc.CursorPath(), c.cursorPath) << c.path;
  EXPECT_TRUE(doc.HasXPath(c.path));
}

// The steps -- and ++ go to the first child and back to the parent. In the longest path
// child::*[1] selects the first item, -- its id, ++ the item again, following-sibling the second
// item, and id then gives b. The same node is /json/items/[2]/id in one notation and
// $['items'][1]['id'] in the other.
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
        PathCase{"/json/items/[1]/next()/id", "b", "/json/items/[2]/id"},
        PathCase{"/json/items/child::*[1]/--/++/following-sibling::*[1]/id", "b",
                 "/json/items/[2]/id"},
        PathCase{"/json/items/[3]", nullptr, nullptr}, PathCase{"$.items[2]", nullptr, nullptr},
        PathCase{"/json[2]", nullptr, nullptr}, PathCase{"$..id", nullptr, nullptr},
        PathCase{"/items", nullptr, nullptr}, PathCase{"/json/items/[0]", nullptr, nullptr},
        PathCase{"/json/items/[1]/prev()", nullptr, nullptr},
        PathCase{"/json/items/[x]", nullptr, nullptr}, PathCase{"/json/missing", nullptr, nullptr},
        PathCase{"$['items", nullptr, nullptr}, PathCase{"", nullptr, nullptr}));

// Array items are named by their position, whichever step reached them and whichever
// notation was used before.
constexpr const char kLists[] = "{\"items\":[{\"id\":\"a\"},{\"id\":\"b\"}],\"m\":[[1,2],[3,4]]}";

// The moves are applied in turn to one document. The expected names belong to the position after
// the last move.
struct ItemNameCase {
  std::vector<const char*> moves;  // paths given one after another
  const char* cursorPath;
  const char* element;
  const char* parent;
};

class JSONItemNames : public testing::TestWithParam<ItemNameCase> {};

TEST_P(JSONItemNames, ComeFromThePosition) {
  const ItemNameCase& c = GetParam();
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kLists), 0);
  std::string moves;
  for (const char* path : c.moves) {
    moves += std::string(path) + " ";
    // Every move has to succeed before the next one is tried, because later entries such as next()
    // start from where the earlier ones ended.
    ASSERT_EQ(doc.SetXPath(path), 0) << moves;
  }
  EXPECT_STREQ(doc.CursorPath(), c.cursorPath) << moves;
  EXPECT_STREQ(doc.GetXElement(), c.element) << moves;
  EXPECT_STREQ(doc.GetXParentName(), c.parent) << moves;
  // The canonical path selects the cursor node again.
  JSONNode* cursor = doc.Cursor();
  // The pointer was taken before this move and is compared after it. Comparing nodes rather than
  // texts matters because two different items could hold the same text.
  ASSERT_EQ(doc.SetXPath(c.cursorPath), 0) << moves;
  EXPECT_EQ(doc.Cursor(), cursor) << moves;
}

// A relative step answers in the slash notation even after a JSONPath: from $.items[1], the second
// item, prev() gives /json/items/[1]. In the last case the cursor goes from m to [1,2], next to
// [3,4], down to 3 and on to 4, which is /json/m/[2]/[2].
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONItemNames,
    testing::Values(
        ItemNameCase{{"/json/items/[1]", "next()"}, "/json/items/[2]", "[2]", "items"},
        ItemNameCase{{"$.items[1]", "prev()"}, "/json/items/[1]", "[1]", "items"},
        ItemNameCase{{"$.items[0]", "/json/items/[2]/prev()"}, "/json/items/[1]", "[1]", "items"},
        ItemNameCase{{"/json/items/[2]", "$.items[0]", "/json/items/[2]"},
                     "/json/items/[2]",
                     "[2]",
                     "items"},
        ItemNameCase{{"/json/items/[1]", "$.items[last()]"}, "$['items'][1]", "[1]", "items"},
        ItemNameCase{{"/json/items/[2]", "$.items[last()-1]"}, "$['items'][0]", "[0]", "items"},
        ItemNameCase{{"/json/items/[last()]/id", ".."}, "/json/items/[2]", "[2]", "items"},
        ItemNameCase{{"$.items[1].id", ".."}, "/json/items/[2]", "[2]", "items"},
        ItemNameCase{{"/json/m/[2]/[1]"}, "/json/m/[2]/[1]", "[1]", "[2]"},
        ItemNameCase{{"$.m[1][0]"}, "$['m'][1][0]", "[0]", "[1]"},
        ItemNameCase{{"$.m[1][0]", "next()"}, "/json/m/[2]/[2]", "[2]", "[2]"},
        ItemNameCase{{"/json/m/[1]/[2]", "$.m[1]"}, "$['m'][1]", "[1]", "m"},
        ItemNameCase{{"/json/m/[last()]/--"}, "/json/m/[2]/[1]", "[1]", "[2]"},
        ItemNameCase{{"/json/m", "child::*[1]", "next()", "--", "next()"},
                     "/json/m/[2]/[2]",
                     "[2]",
                     "[2]"}));

// The node is the same both times. Only the path given last changes, and with it the number in the
// child names, while the argument of GetXChildName counts from 0 in either notation.
TEST(JSONPaths, ChildNamesOfAnArrayFollowTheNotation) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kLists), 0);
  ASSERT_EQ(doc.SetXPath("/json/m"), 0);
  EXPECT_STREQ(doc.GetXChildName(0), "[1]");
  EXPECT_STREQ(doc.GetXChildName(1), "[2]");
  ASSERT_EQ(doc.SetXPath("$.m"), 0);
  EXPECT_STREQ(doc.GetXChildName(0), "[0]");
  EXPECT_STREQ(doc.GetXChildName(1), "[1]");
  // The three accessors keep texts of their own.
  ASSERT_EQ(doc.SetXPath("$.m[1][0]"), 0);
  // Both pointers are fetched before either is read. With a shared buffer the second call would
  // overwrite the first text, and the element would read [1] instead of [0].
  const char* element = doc.GetXElement();
  const char* parent = doc.GetXParentName();
  EXPECT_STREQ(element, "[0]");
  EXPECT_STREQ(parent, "[1]");
  // The cursor is on the number 3, which has no children, so even index 0 gives an empty text.
  EXPECT_STREQ(doc.GetXChildName(0), "");
}

// Edits the array in front, in the middle and at the end, and after each edit looks up an item by
// position and steps back from it. The positions counted for names and the links used by prev()
// have to agree every time.
TEST(JSONPaths, ItemPositionsFollowEdits) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"l\":[1,2,3]}"), 0);
  ASSERT_EQ(doc.SetXPath("/json/l/[2]"), 0);
  // The last argument says where the value goes. With 0 it becomes a sibling before the cursor,
  // while 2 and 3 below put it inside the cursor node, which is why the cursor is first moved to
  // the array itself.
  ASSERT_EQ(doc.InsertValue("9", kJSONNumber, 0), 0);  // before the cursor: [1,9,2,3]
  ASSERT_EQ(doc.SetXPath("/json/l/[3]"), 0);
  EXPECT_STREQ(doc.GetXText(), "2");
  ASSERT_EQ(doc.SetXPath("prev()"), 0);
  EXPECT_STREQ(doc.GetXText(), "9");
  EXPECT_STREQ(doc.CursorPath(), "/json/l/[2]");
  ASSERT_EQ(doc.SetXPath("/json/l"), 0);
  ASSERT_EQ(doc.InsertValue("0", kJSONNumber, 2), 0);  // first child: [0,1,9,2,3]
  // In [0,1,9,2,3] the fifth item is 3, so the step back lands on 2, now at position 4 although it
  // began at position 2.
  ASSERT_EQ(doc.SetXPath("/json/l/[5]/prev()"), 0);
  EXPECT_STREQ(doc.GetXText(), "2");
  EXPECT_STREQ(doc.CursorPath(), "/json/l/[4]");
  EXPECT_STREQ(doc.GetXElement(), "[4]");
  ASSERT_EQ(doc.SetXPath("/json/l"), 0);
  ASSERT_EQ(doc.InsertValue("7", kJSONNumber, 3), 0);  // appended: [0,1,9,2,3,7]
  // Index 5 is the sixth item, the 7 just appended. The step back from it is then reported as [5]
  // in the slash notation, which is the fifth item.
  ASSERT_EQ(doc.SetXPath("$.l[5]"), 0);
  EXPECT_STREQ(doc.GetXText(), "7");
  ASSERT_EQ(doc.SetXPath("prev()"), 0);
  EXPECT_STREQ(doc.CursorPath(), "/json/l/[5]");
  ASSERT_EQ(doc.SetXPath("$.l"), 0);
  // Replaces the whole content of the array, so its positions start again: $.l[1] is the 6 of the
  // new text.
  ASSERT_EQ(doc.SetValue("[5,6]", kJSONArray), 0);
  ASSERT_EQ(doc.SetXPath("$.l[1]"), 0);
  EXPECT_STREQ(doc.GetXText(), "6");
  ASSERT_EQ(doc.SetXPath("prev()"), 0);
  EXPECT_STREQ(doc.CursorPath(), "/json/l/[1]");
}

// Quoted JSONPath names are names whole: brackets, dots and spaces in them select nothing else.
struct QuotedCase {
  const char* path;
  const char* text;  // null: nothing is selected
  const char* cursorPath;
};

class JSONQuotedNames : public testing::TestWithParam<QuotedCase> {};

// The document has near misses on purpose: a member called c[1] beside a real array c, and an
// array h beside names holding a dot or a bracket. A quoted name that was split up would land on
// one of those instead of failing.
TEST_P(JSONQuotedNames, AreTakenWhole) {
  const QuotedCase& c = GetParam();
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc,
                             "{\"key with space\":{\"c[1]\":\"v\",\"d.e\":\"w\",\"f]g\":\"x\","
                             "\"h\":[7,8]},\"c\":[0,1]}"),
            0);
  // Places the cursor on a known node first, so the cases that select nothing can show that it has
  // not moved.
  ASSERT_EQ(doc.SetXPath("/json/c"), 0);
  // Cleared so that the text checked below can only come from the path under test.
  doc.LastErrorText.Clear();
  const int r = doc.SetXPath(c.path);
  if (!c.text) {
    EXPECT_EQ(r, 10233) << c.path;
    EXPECT_STREQ(doc.LastErrorText.CStr(), "Invalid XPath.") << c.path;
    EXPECT_STREQ(doc.CursorPath(), "/json/c") << c.path;
    return;
  }
  ASSERT_EQ(r, 0) << c.path;
  EXPECT_STREQ(doc.GetXText(), c.text) << c.path;
  EXPECT_STREQ(doc.CursorPath(), c.cursorPath) << c.path;
}

// $['c'][1] is a name followed by an index and gives 1, while $['c[1]'] asks the root for a member
// with that whole name and finds none. In the same way ['c'] does not match the member c[1]. A
// quotation mark that is never closed is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONQuotedNames,
    testing::Values(QuotedCase{"$['key with space']['c[1]']", "v", "$['key with space']['c[1]']"},
                    QuotedCase{"$['key with space']['d.e']", "w", "$['key with space']['d.e']"},
                    QuotedCase{"$['key with space']['f]g']", "x", "$['key with space']['f]g']"},
                    QuotedCase{"$['key with space'].h[1]", "8", "$['key with space']['h'][1]"},
                    QuotedCase{"$['key with space']['h'][0]", "7", "$['key with space']['h'][0]"},
                    QuotedCase{"$['c'][1]", "1", "$['c'][1]"},
                    QuotedCase{"$['c[1]']", nullptr, nullptr},
                    QuotedCase{"$['key with space']['c']", nullptr, nullptr},
                    QuotedCase{"$['key with space']['h[0]']", nullptr, nullptr},
                    QuotedCase{"$['key with space", nullptr, nullptr}));

TEST(JSONPaths, RelativeStepsMoveFromTheCursor) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  ASSERT_EQ(doc.SetXPath("/json/items/[1]"), 0);
  ASSERT_EQ(doc.SetXPath("next()"), 0);
  // A bare name looks among the children of the cursor node, here the second item.
  ASSERT_EQ(doc.SetXPath("id"), 0);
  EXPECT_STREQ(doc.GetXText(), "b");
  // The first step up leads from id to its item and the second from the item to the array.
  ASSERT_EQ(doc.SetXPath(".."), 0);
  ASSERT_EQ(doc.SetXPath(".."), 0);
  EXPECT_STREQ(doc.GetXElement(), "items");
  EXPECT_EQ(doc.GetXType(), kJSONArray);
  // items is the first member of the root, so there is nothing before it.
  EXPECT_EQ(doc.SetXPath("prev()"), 10233);
  // A failed move leaves the cursor where it was.
  EXPECT_STREQ(doc.GetXElement(), "items");
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  // The @ stands for the cursor node, so the cursor has to be on the root for n to be found.
  ASSERT_EQ(doc.SetXPath("@.n"), 0);
  EXPECT_EQ(doc.GetXType(), kJSONObject);
}

TEST(JSONPaths, CurrentNodeTokensAndNotation) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  // No path has been set since the parse. The two tokens for the current node then select nothing,
  // and asking for them is an ordinary failed move.
  EXPECT_FALSE(doc.HasXPath("."));
  EXPECT_FALSE(doc.HasXPath("@"));
  EXPECT_FALSE(doc.TrySetXPath("."));
  EXPECT_EQ(doc.SetXPath("."), 10233);
  EXPECT_EQ(doc.SetXPath(""), 10233);
  EXPECT_STREQ(doc.LastErrorText.CStr(), "Invalid XPath.");
  // The shape of the path decides. A dot between names or a quoted bracket makes it a JSONPath,
  // while a leading slash or a leading .. step makes it a slash path even if a dot follows, as in
  // /a.b.
  EXPECT_TRUE(doc.IsJSONPath("items.id"));
  EXPECT_FALSE(doc.IsJSONPath("../id"));
  EXPECT_FALSE(doc.IsJSONPath("/a.b"));
  EXPECT_TRUE(doc.IsJSONPath("x['a']"));
  // With notation 2 the leading slash no longer counts, and the same kind of path is taken as
  // JSONPath.
  doc.XpathNotation = 2;
  EXPECT_TRUE(doc.IsJSONPath("/a"));
}

TEST(JSONPaths, WithoutTreeEveryMoveFails) {
  JSONDocument doc;
  // Calls Parse directly and leaves BuildDOM at its default, so the input is read but no tree is
  // kept.
  ASSERT_EQ(doc.Parse(kItems), 0);
  // 10234 sets a missing tree apart from a path that matches nothing, which is 10233. TrySetXPath
  // below gives false for the missing tree and leaves the error text empty.
  EXPECT_EQ(doc.SetXPath("/json"), 10234);
  EXPECT_STREQ(doc.LastErrorText.CStr(),
               "DOM tree unavailable (set BuildDOM to TRUE and reparse).");
  doc.LastErrorText.Clear();
  EXPECT_FALSE(doc.TrySetXPath("/json"));
  EXPECT_STREQ(doc.LastErrorText.CStr(), "");
  // The outer object is the last thing to end, so its type is still known without a tree, whereas
  // text and child count have nothing to read and come back empty and 0.
  EXPECT_EQ(doc.GetXType(), kJSONObject);  // the last ended element
  EXPECT_STREQ(doc.GetXText(), "");
  EXPECT_EQ(doc.GetXChildCount(), 0);
}

TEST(JSONPaths, Accessors) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kItems), 0);
  // Without a cursor the error code comes back in place of a type, so a caller has to rule out 207
  // before using the result.
  EXPECT_EQ(doc.GetXType(), 207);
  EXPECT_STREQ(doc.LastErrorText.CStr(), "Invalid JSONPath.");
  ASSERT_EQ(doc.SetXPath("/json/n/x"), 0);
  EXPECT_EQ(doc.GetXChildCount(), 3);
  EXPECT_STREQ(doc.GetXChildText(2), "3");
  // The three children have indexes 0 to 2. An index past the end or below zero gives an empty
  // text, not an error.
  EXPECT_STREQ(doc.GetXChildText(3), "");
  EXPECT_STREQ(doc.GetXChildName(-1), "");
  EXPECT_STREQ(doc.GetXParentName(), "n");
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  EXPECT_STREQ(doc.GetXParentName(), "");
  EXPECT_STREQ(doc.GetXChildName(0), "items");
  // Equal to the input because the input has no spaces and the root has no name. For a member, as
  // below, the text starts with its name, so it is not a JSON document by itself.
  EXPECT_STREQ(doc.GetXSubTree(), kItems);
  ASSERT_EQ(doc.SetXPath("/json/n"), 0);
  EXPECT_STREQ(doc.GetXSubTree(), "\"n\":{\"x\":[1,2,3]}");
  JSONNode* n = doc.Cursor();
  // Names are matched without regard to case, just as /JSON/ITEMS finds items. GetChild answers
  // null past the last child, and n has only one.
  EXPECT_EQ(n->FindChild("X"), n->FirstChild());
  EXPECT_EQ(n->GetChild(1), nullptr);
  EXPECT_EQ(n->FirstChild()->GetChild(2)->value.CStr(), std::string("3"));
}

TEST(JSONPaths, ComplexElementTextIsTheRawValue) {
  JSONDocument doc;
  // Switched on before parsing. The texts below keep the spacing of the input, such as the blanks
  // around the colon, so they are the original bytes and not a fresh serialization.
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
  // The same tree now gives an empty text, so the switch is read when the text is asked for and
  // needs no second parse.
  doc.ShowXTextForComplexElement = false;
  ASSERT_EQ(doc.SetXPath("/json/items/[1]"), 0);
  EXPECT_STREQ(doc.GetXText(), "");
}

TEST(JSONPaths, EscapedBracketsInStepNames) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"a[1]\":{\"b\":[5,6]}}"), 0);
  // The doubled backslashes reach the document as single ones and make the brackets part of the
  // name a[1]. The brackets without them at the end still mean a position, so b[2] is the second
  // item, 6.
  ASSERT_EQ(doc.SetXPath("/json/a\\[1\\]/b[2]"), 0);
  EXPECT_STREQ(doc.GetXText(), "6");
}

}  // namespace
}  // namespace tavrel

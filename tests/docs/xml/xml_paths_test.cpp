// XMLEngine record store: path steps, moves, accessors and the byte layout of the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "docs/xml/xml_engine.h"
#include "docs/xml/xml_parser.h"
#include "docs/xml/xml_test_util.h"

namespace tavrel {
namespace {

// Rebuilds a 32-bit value from four bytes, lowest first, so it works at any offset and on any host
// byte order: 3C 00 00 00 gives 60. The top byte is widened to uint32_t because shifting a value
// of 128 or more by 24 would overflow int.
int32_t LE(const ByteString& b, int32_t at) {
  const uint8_t* p = b.Bytes() + at;
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
}

// An ASSERT inside a helper returns from the helper only, so after a failed load the calling test
// runs on. The document counts as loaded only when the scan and the end check both return 0.
void Load(XMLEngine& e, const std::string& doc) {
  e.Reset();
  e.BuildDOM = true;
  ASSERT_EQ(e.ParseBuffer(doc.data(), static_cast<int32_t>(doc.size())), 0) << e.ErrorText.CStr();
  ASSERT_EQ(e.CheckEndState(true), 0) << e.ErrorText.CStr();
}

// One path run against a freshly loaded document. The last three fields are checked for failing
// paths too, so a row also fixes where the cursor rests after an error.
struct PathCase {
  const char* path;
  int code;
  const char* element;  // the cursor's qualified name afterwards
  const char* text;
  const char* xpath;  // the path text afterwards
};

TEST(XMLPaths, StepForms) {
  // The top element has four children in this order: a, a, p:b, c. The numeric and last() rows
  // below count on it, so inserting a child changes their results.
  const std::string doc =
      "<r xmlns:p='urn:p'><a x=\"1\">t</a><a x=\"2\"/><p:b y='v w'>u</p:b><c><d/><d>dd</d></c></r>";
  // A bare index counts all children, while the path text numbers only elements of the same name.
  // With four children, last()-1 is 3 and selects p:b, reported as /r/p:b without an index;
  // last()+1 is 5 and gives 207. The name urn:pb is the namespace urn:p followed directly by the
  // local name b. Stepping prev() from the first child succeeds and stays there.
  const PathCase cases[] = {
      {"/r/a", 0, "a", "t", "/r/a"},
      {"/r/a[2]", 0, "a", "", "/r/a[2]"},
      {"/r/a[@x='2']", 0, "a", "", "/r/a[2]"},
      {"/r/a[@x=\"1\"]", 0, "a", "t", "/r/a"},
      {"/r/a[@x=2]", 0, "a", "", "/r/a[2]"},
      {"/r/a[@x]", 0, "a", "t", "/r/a"},
      {"/r/[2]", 0, "a", "", "/r/a[2]"},
      {"/r/[last()]", 0, "c", "", "/r/c"},
      {"/r/[LAST()-1]", 0, "p:b", "u", "/r/p:b"},
      {"/r/[last()+1]", 207, "r", "", "/r"},
      {"/r/[5]", 207, "r", "", "/r"},
      {"/r/[0]", 207, "r", "", "/r"},
      {"/r/a/next()", 0, "a", "", "/r/a[2]"},
      {"/r/a/following-sibling::*[1]/next()", 0, "p:b", "u", "/r/p:b"},
      {"/r/c/prev()", 0, "p:b", "u", "/r/p:b"},
      {"/r/a/prev()", 0, "a", "t", "/r/a"},
      {"/r/a/last()", 0, "c", "", "/r/c"},
      {"/r/child::*[1]", 0, "a", "t", "/r/a"},
      {"/r/--/..", 0, "r", "", "/r"},
      {"/r/c/d[2]/Parent::/++", 0, "r", "", "/r"},
      {"/r/a/..", 0, "r", "", "/r"},
      {"/r/..", 208, "r", "", "/r"},
      {"/x/a", 209, "r", "", "/r"},
      {"/r/b", 0, "p:b", "u", "/r/p:b"},
      {"/r/p:b", 0, "p:b", "u", "/r/p:b"},
      {"/r/urn:pb", 0, "p:b", "u", "/r/p:b"},
      {"/r/e", 208, "r", "", "/r"},
      {"/R/A", 0, "a", "t", "/r/a"},
      {"/r[2]", 207, "r", "", "/r"},
      {"/[1]/c/d[2]", 0, "d", "dd", "/r/c/d[2]"},
      {"/[last()]/c", 0, "c", "", "/r/c"},
      {"/r/a[x]", 207, "r", "", "/r"},
      {"/r/%", 207, "r", "", "/r"},
      {"/", 0, "r", "", "/r"},
  };
  for (const PathCase& c : cases) {
    // A new engine for each row, since SetXPath moves the cursor and a leftover position could
    // hide a wrong result.
    XMLEngine e;
    Load(e, doc);
    EXPECT_EQ(e.SetXPath(c.path), c.code) << c.path;
    ByteString q;
    e.GetXQualifiedName(q);
    EXPECT_STREQ(q.CStr(), c.element) << c.path;
    EXPECT_STREQ(e.GetXText(), c.text) << c.path;
    EXPECT_STREQ(e.XPathText().CStr(), c.xpath) << c.path;
  }
}

TEST(XMLPaths, RelativeStepsCaseAndErrors) {
  XMLEngine e;
  Load(e, "<r><a x=\"1\">t</a><a x=\"2\"/></r>");
  EXPECT_EQ(e.SetXPath("/r"), 0);
  // Without a leading slash the path starts at the cursor, here r, so this depends on the line
  // before it.
  EXPECT_EQ(e.SetXPath("a[2]"), 0);
  // A childless element answers -1, not 0, so callers have to loop with a comparison such as i <=
  // count.
  EXPECT_EQ(e.GetXChildCount(), -1);
  EXPECT_EQ(e.SetXPath(".."), 0);
  EXPECT_EQ(e.GetXChildCount(), 2);
  e.XPathCaseSensitive = true;
  EXPECT_EQ(e.SetXPath("/R"), 209);
  EXPECT_STREQ(e.ErrorText.CStr(), "Top element does not match start of path.");
  EXPECT_EQ(e.SetXPath("/r/A"), 208);
  EXPECT_STREQ(e.ErrorText.CStr(), "No such child.");
  // TryXPath only answers whether a path exists. The cursor stays put on failure, and on success
  // too: below it remains on a[2] after /r/a was found.
  EXPECT_FALSE(e.TryXPath("/r/b"));
  EXPECT_STREQ(e.GetXElement(), "r");
  EXPECT_EQ(e.SetXPath("/r/a[2]"), 0);
  EXPECT_TRUE(e.TryXPath("/r/a"));
  EXPECT_STREQ(e.XPathText().CStr(), "/r/a[2]");
  EXPECT_EQ(e.SetXPath("*0"), 0);
  EXPECT_STREQ(e.GetXElement(), "r");
  EXPECT_EQ(e.SetXPath("*999999"), 0);
  // Offset 4 lies inside the namespace record that fills bytes 0 to 15, and is refused, whereas 0
  // lands on the top element.
  EXPECT_EQ(e.SetXPath("*4"), 207);
  EXPECT_STREQ(e.ErrorText.CStr(), "Invalid XPath.");
  XMLEngine none;
  EXPECT_EQ(none.SetXPath("/r"), 210);
  // An empty path succeeds even with no document loaded, while a real one gives 210.
  EXPECT_EQ(none.SetXPath(""), 0);
}

// The first two parent steps climb from b to a to r. The third finds no parent, which gives 208
// and leaves the cursor on r, however many steps follow.
TEST(XMLPaths, ManyParentStepsIterate) {
  XMLEngine e;
  Load(e, "<r><a><b/></a></r>");
  std::string path = "/r/a/b";
  for (int i = 0; i < 100000; ++i) path += "/..";
  EXPECT_EQ(e.SetXPath(path.c_str()), 208);
  EXPECT_STREQ(e.GetXElement(), "r");
}

// The records lie back to back, each with a type letter at +0 and its padded length at +4: 0 to
// 16, 16 to 36, 36 to 96, 96 to 112 and 112 to 124. A change to one header size shifts every later
// offset.
TEST(XMLPaths, RecordLayoutByteForByte) {
  XMLEngine e;
  Load(e, "<p:r xmlns:p=\"urn:x\" k=\"v\">hi</p:r>");
  const ByteString& b = e.Records();
  // The empty namespace record at 0.
  EXPECT_EQ(b.Bytes()[0], 'P');
  // 12 bytes of header and two empty strings with their terminators make 14, rounded up to 16.
  EXPECT_EQ(LE(b, 4), 16);
  // The declaration of the tag, then the element and its attribute, then its text.
  EXPECT_EQ(b.Bytes()[16], 'P');
  EXPECT_EQ(LE(b, 20), 20);  // 12 + "p" + 1 + "urn:x" + 1
  EXPECT_STREQ(b.CStr() + 16 + 12, "p");
  EXPECT_STREQ(b.CStr() + 16 + 14, "urn:x");
  const int32_t el = 36;
  EXPECT_EQ(e.Root(), el);
  EXPECT_EQ(b.Bytes()[el], 'E');
  EXPECT_EQ(LE(b, el + 4), 60);  // 56 + "r" + 1 = 58 -> 60
  EXPECT_EQ(LE(b, el + 12), 0);
  EXPECT_EQ(LE(b, el + 16), 0);
  // 16 is the offset of the record that declares p, so the element refers to its namespace by
  // position.
  EXPECT_EQ(LE(b, el + 20), 16);
  EXPECT_EQ(LE(b, el + 24), 1);
  EXPECT_EQ(LE(b, el + 28), 16);
  EXPECT_EQ(LE(b, el + 32), 1);
  EXPECT_EQ(LE(b, el + 40), 0);
  // These three are positions in the source text, not in the records: the contents "hi" span 27 to
  // 29, and the end tag closes at 35.
  EXPECT_EQ(LE(b, el + 48), 27);
  EXPECT_EQ(LE(b, el + 52), 29);
  EXPECT_EQ(LE(b, el + 44), 35);
  EXPECT_STREQ(b.CStr() + el + 56, "r");
  const int32_t at = el + 60;
  EXPECT_EQ(b.Bytes()[at], 'A');
  EXPECT_EQ(LE(b, at + 4), 16);  // 12 + 2 + 2
  EXPECT_EQ(LE(b, at + 8), 0);
  EXPECT_STREQ(b.CStr() + at + 12, "k");
  EXPECT_STREQ(b.CStr() + at + 14, "v");
  const int32_t text = at + 16;
  EXPECT_EQ(LE(b, el + 36), text);
  EXPECT_EQ(b.Bytes()[text], 'T');
  EXPECT_EQ(LE(b, text + 4), 12);  // 8 + 3 -> 12
  EXPECT_STREQ(b.CStr() + text + 8, "hi");
  // The element's end covers its attribute and text records: 112 + 12 = 124, also the length of
  // the whole store.
  EXPECT_EQ(LE(b, el + 8), text + 12);
  EXPECT_EQ(b.Length(), text + 12);
  EXPECT_EQ(LE(b, 16 + 8), b.Length());  // the declaration's scope ended with its element
}

TEST(XMLPaths, SubtreeContentsAndHandles) {
  XMLParser p;
  p.Reset();
  p.Engine().BuildDOM = true;
  ASSERT_EQ(p.Parse("<r><a x=\"1\">t</a><a x=\"2\"/><b><c>z</c></b></r>"), 0);
  ASSERT_EQ(p.Flush(true), 0);
  ASSERT_EQ(p.SetXPath("/r/a"), 0);
  const char* text = nullptr;
  EXPECT_EQ(p.GetXSubTree(&text), 0);
  EXPECT_STREQ(text, "<a x=\"1\">t</a>");
  EXPECT_EQ(p.GetXContents(&text), 0);
  EXPECT_STREQ(text, "t");
  ASSERT_EQ(p.SetXPath("/r/a[2]"), 0);
  EXPECT_EQ(p.GetXSubTree(&text), 0);
  EXPECT_STREQ(text, "<a x=\"2\"/>");
  EXPECT_EQ(p.GetXContents(&text), 0);
  EXPECT_STREQ(text, "");
  // The flag is consulted when the subtree is requested, so clearing it after the parse is enough
  // to get 214.
  p.Engine().KeepOriginalText = false;
  EXPECT_EQ(p.GetXSubTree(&text), 214);
  EXPECT_STREQ(p.LastErrorText.CStr(), "Subtree not available unless KeepOriginalText is set.");

  XMLEngine& e = p.Engine();
  e.SetXPath("/r");
  XMLNodeHandle at;
  EXPECT_EQ(XMLSelectByPath(e.Handle(), "b/c", &at), 0);
  ByteString name;
  EXPECT_EQ(e.GetNameAt(at, name), 0);
  EXPECT_STREQ(name.CStr(), "c");
  // The selection by handle moved the engine's own cursor as well, which is why the text of c is
  // read here and /r is selected again next.
  EXPECT_STREQ(e.GetXText(), "z");
  e.SetXPath("/r");
  // This lookup respects case, although SetXPath accepts /R/A by default. The failure leaves the
  // cursor on r, from where the third child is then taken.
  EXPECT_EQ(XMLSelectByPath(e.Handle(), "B", &at), 208);
  EXPECT_EQ(e.SelectNthChild(3, true), 0);
  EXPECT_STREQ(e.GetXElement(), "b");
  EXPECT_EQ(e.SelectNthChild(2, true), 207);
  EXPECT_EQ(e.SelectRecord(3), 207);
}

// Names repeat every ten entries, so n3 sits at 3, 13 and so on up to 253. That lets one name tell
// a search from the front from one from the back.
TEST(XMLAttributeTable, CapacityAndLookups) {
  XMLAttributeTable t;
  for (int i = 0; i < 256; ++i) {
    std::string name = "n";
    name += std::to_string(i % 10);
    ASSERT_EQ(t.Push(name.c_str(), std::to_string(i).c_str()), 0);
  }
  EXPECT_EQ(t.Push("x", "y"), 200);
  EXPECT_EQ(t.Count(), 256);
  int32_t index = 0;
  EXPECT_STREQ(t.Find("n3", 2, false, &index)->CStr(), "3");
  EXPECT_EQ(index, 3);
  // With true the last match wins, index 253, instead of the first.
  EXPECT_STREQ(t.Find("n3", 2, true, &index)->CStr(), "253");
  EXPECT_EQ(t.Find("zz", 2, false, &index), nullptr);
  EXPECT_EQ(index, -1);
  const ByteString *n = nullptr, *v = nullptr;
  EXPECT_EQ(t.PairAt(256, &n, &v), 432);
  EXPECT_EQ(t.PairAt(0, &n, &v), 0);
  EXPECT_EQ(t.NameAt(256), nullptr);
  // The table is still full, so the refused push above changed nothing. Only after Clear does the
  // same call succeed, and the null value then reads back as an empty string.
  ASSERT_EQ(t.Push("x", nullptr), 200);
  t.Clear(false);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Push("x", nullptr), 0);
  EXPECT_STREQ(t.ValueAt(0)->CStr(), "");
  t.Clear(true);
  EXPECT_EQ(t.ValueAt(0), nullptr);
}

}  // namespace
}  // namespace tavrel

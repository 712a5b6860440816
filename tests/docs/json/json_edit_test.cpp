// Serialization and editing of a JSONDocument: compact and indented output, typed values set at
// the cursor, inserted items and members, and raw-text reads of edited and untouched nodes.
#include <gtest/gtest.h>

#include <string>

#include "docs/json/json_document.h"
#include "docs/json/json_parser.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

// Parses a document, edits it through a cursor set by SetXPath, and compares the serialized text
// with what is expected. Write turns the tree into a string, compact unless an indent is passed,
// and the other tests lean on it to see the effect of an edit. Edits act on the selected node, so
// SetXPath comes before SetValue, InsertValue and InsertProperty. The last test drives the same
// edits through JSONParser, which wraps a document and has error text and output of its own.
std::string Write(JSONDocument& doc, const char* indent = nullptr) {
  ByteString out;
  // EXPECT and not ASSERT: ASSERT macros return without a value, which a function returning a
  // string cannot do.
  EXPECT_EQ(doc.SerializeNode(doc.Root(), indent, out), 0);
  return std::string(out.CStr(), out.Length());
}

TEST(JSONSerialize, CompactAndIndented) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"a\":[1,\"x\"]}"), 0);
  EXPECT_EQ(Write(doc), "{\"a\":[1,\"x\"]}");
  // A non-null indent switches to lines ended by CRLF, two spaces per level and a space after the
  // colon; a null one gives the compact form.
  EXPECT_EQ(Write(doc, ""), "{\r\n  \"a\": [\r\n    1,\r\n    \"x\"\r\n  ]\r\n}");
}

struct RoundTripCase {
  const char* input;
  int options;
  const char* output;
};

class JSONSerializeRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The output is not always the input. With options 3, literals come out in lower case, "/" is
// written as "\/" and é as its UTF-8 bytes; with options 0 the string goes out just as it was
// read. Numbers keep their spelling.
TEST_P(JSONSerializeRoundTrip, WritesTheStoredForm) {
  const RoundTripCase& c = GetParam();
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, c.input, c.options), 0) << c.input;
  EXPECT_EQ(Write(doc), c.output) << c.input;
}

INSTANTIATE_TEST_SUITE_P(Cases, JSONSerializeRoundTrip,
                         testing::Values(RoundTripCase{"{\"a\":TRUE,\"b\":false,\"c\":null}", 3,
                                                       "{\"a\":true,\"b\":false,\"c\":null}"},
                                         RoundTripCase{"{\"s\":\"q\\\"/\\u00e9\\n\"}", 3,
                                                       "{\"s\":\"q\\\"\\/\xC3\xA9\\n\"}"},
                                         RoundTripCase{"{\"s\":\"q\\\"/\\u00e9\\n\"}", 0,
                                                       "{\"s\":\"q\\\"/\\u00e9\\n\"}"},
                                         // Empty names and empty strings survive the round trip.
                                         RoundTripCase{"{\"\":\"\",\"e\":[{}, []]}", 3,
                                                       "{\"\":\"\",\"e\":[{},[]]}"},
                                         RoundTripCase{"[ 1 , -0.5e3 ]", 3, "[1,-0.5e3]"},
                                         RoundTripCase{"\"only\"", 3, "\"only\""}));

struct EditCase {
  const char* input;
  const char* path;
  int op;  // 0 SetValue, 1 InsertValue, 2 InsertProperty
  // Used by InsertProperty only.
  const char* name;
  const char* text;
  // Type 2 takes the text as a plain string and escapes it on output, 3 reads a number (007
  // becomes 7), 4 takes only true or false, and 6 finds the kind from the JSON text itself. Type 9
  // is refused.
  int type;
  // 0 is before the cursor, 1 after it, 2 the first child and 3 the last. In "list":[1,2] the path
  // /json/list/[1] is the item 1, so inserting 9 at 0 gives [9,1,2]. 0 and 1 need a parent of the
  // right kind, 2 and 3 a cursor of the right kind. SetValue does not use it.
  int position;
  int result;
  const char* output;  // the whole document afterwards, or the error text
};

class JSONEdits : public testing::TestWithParam<EditCase> {};

TEST_P(JSONEdits, EditsAtTheCursor) {
  const EditCase& c = GetParam();
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, c.input), 0);
  // Without a path no SetXPath is made, and the edit meets a document with no node selected.
  if (*c.path) {
    ASSERT_EQ(doc.SetXPath(c.path), 0) << c.path;
  }
  // Taken after the cursor is set and before the edit, so that a refused edit can be shown to have
  // left the text as it was.
  const std::string before = Write(doc);
  int r = c.op == 0   ? doc.SetValue(c.text, c.type)
          : c.op == 1 ? doc.InsertValue(c.text, c.type, c.position)
                      : doc.InsertProperty(c.name, c.text, c.type, c.position);
  EXPECT_EQ(r, c.result) << c.path << " " << c.text;
  if (c.result == 0) {
    EXPECT_EQ(Write(doc), c.output) << c.path << " " << c.text;
  } else {
    EXPECT_STREQ(doc.LastErrorText.CStr(), c.output);
    EXPECT_EQ(Write(doc), before);  // a refused edit changes nothing
  }
}

// Has a scalar, an array and an object member, so both container kinds and the wrong kind can be
// selected. The expected outputs below repeat its text and change with it.
constexpr const char kDoc[] = "{\"name\":\"n\",\"list\":[1,2],\"obj\":{\"k\":true}}";

// The root has no siblings: positions 0 and 1 at /json are refused for both inserts. Inserted
// names are escaped like values, so a/b is written as "a\/b".
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONEdits,
    testing::Values(
        EditCase{kDoc, "/json/name", 0, "", "{\"x\":1}", 0, 0, 0,
                 "{\"name\":{\"x\":1},\"list\":[1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/name", 0, "", "{\"x\":1}", 1, 0, 202,
                 "Json value's type is inconsistent with value type."},
        EditCase{kDoc, "/json/name", 0, "", "{\"x\":\"y\"}", 6, 0, 0,
                 "{\"name\":{\"x\":\"y\"},\"list\":[1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/name", 0, "", "[1,[2]]", 6, 0, 0,
                 "{\"name\":[1,[2]],\"list\":[1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/name", 0, "", "yes", 4, 0, 202,
                 "Bool values must be either 'true' or 'false'."},
        EditCase{kDoc, "/json/name", 0, "", "x", 9, 0, 202, "Invalid value type."},
        EditCase{kDoc, "/json/name", 0, "", "{\"x\":", 6, 0, 202, "Invalid value."},
        EditCase{kDoc, "/json/name", 0, "", "a\"b", 2, 0, 0,
                 "{\"name\":\"a\\\"b\",\"list\":[1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/name", 0, "", "007", 3, 0, 0,
                 "{\"name\":7,\"list\":[1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/name", 0, "", "", 3, 0, 202, "Invalid value."},
        EditCase{kDoc, "/json/obj", 0, "", "", 6, 0, 0,
                 "{\"name\":\"n\",\"list\":[1,2],\"obj\":null}"},
        EditCase{kDoc, "/json/list", 1, "", "", 5, 3, 0,
                 "{\"name\":\"n\",\"list\":[1,2,null],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/list", 1, "", "0", 3, 2, 0,
                 "{\"name\":\"n\",\"list\":[0,1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/list/[1]", 1, "", "\"s\"", 6, 1, 0,
                 "{\"name\":\"n\",\"list\":[1,\"s\",2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/list/[1]", 1, "", "9", 3, 0, 0,
                 "{\"name\":\"n\",\"list\":[9,1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/obj", 1, "", "", 5, 3, 202,
                 "Failed to insert child element: the current element must be an array."},
        EditCase{kDoc, "/json/name", 1, "", "1", 3, 1, 202,
                 "Failed to insert sibling element: the parent element must be an array."},
        EditCase{kDoc, "/json", 1, "", "1", 3, 0, 202,
                 "Failed to insert sibling element: the parent cannot be null."},
        EditCase{kDoc, "/json/name", 2, "after", "1", 3, 1, 0,
                 "{\"name\":\"n\",\"after\":1,\"list\":[1,2],\"obj\":{\"k\":true}}"},
        EditCase{kDoc, "/json/obj", 2, "a/b", "x", 2, 2, 0,
                 "{\"name\":\"n\",\"list\":[1,2],\"obj\":{\"a\\/b\":\"x\",\"k\":true}}"},
        EditCase{kDoc, "/json", 2, "z", "[]", 1, 3, 0,
                 "{\"name\":\"n\",\"list\":[1,2],\"obj\":{\"k\":true},\"z\":[]}"},
        EditCase{kDoc, "/json", 2, "z", "1", 3, 1, 202,
                 "Failed to insert sibling element: the parent cannot be null."},
        EditCase{kDoc, "/json/list/[1]", 2, "z", "1", 3, 1, 202,
                 "Failed to insert sibling element: the parent element must be an object."},
        EditCase{kDoc, "/json/list", 2, "z", "1", 3, 3, 202,
                 "Failed to insert child element: the current element must be an object."},
        EditCase{kDoc, "", 0, "", "1", 3, 0, 202, "No element is selected by XPath."}));

// Untouched nodes give back their source text, spaces included, while a node with an edit in it is
// written anew in compact form. Selecting /json rewrites b as well, because the whole subtree is
// written anew once a inside it has changed.
TEST(JSONEdit, SubTreeOfEditedNodesIsWrittenAnew) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"a\": [1, 2], \"b\" : {\"c\" : 1}}"), 0);
  ASSERT_EQ(doc.SetXPath("/json/a"), 0);
  ASSERT_EQ(doc.InsertValue("3", 3, 3), 0);
  EXPECT_STREQ(doc.GetXSubTree(), "\"a\":[1,2,3]");
  ASSERT_EQ(doc.SetXPath("/json/b"), 0);
  EXPECT_STREQ(doc.GetXSubTree(), " \"b\" : {\"c\" : 1}");
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  EXPECT_STREQ(doc.GetXSubTree(), "{\"a\":[1,2,3],\"b\":{\"c\":1}}");
  // The raw value text of an edited complex node is written anew too.
  doc.ShowXTextForComplexElement = true;
  ASSERT_EQ(doc.SetXPath("/json/a"), 0);
  EXPECT_STREQ(doc.GetXText(), "[1,2,3]");
  ASSERT_EQ(doc.SetXPath("/json/b"), 0);
  // Only the value is returned, without the name and the spaces before it, and with its inner
  // spacing since b was not edited.
  EXPECT_STREQ(doc.GetXText(), "{\"c\" : 1}");
}

// With options 0 the tree holds strings in their written form, so SetValue has to store that form
// too. The three characters q, quote and line feed become seven: two quotes, q and two escapes of
// two characters.
TEST(JSONEdit, RawDocumentStoresSetStringsEscapedAndQuoted) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"a\":\"x\"}", 0), 0);
  ASSERT_EQ(doc.SetXPath("/json/a"), 0);
  ASSERT_EQ(doc.SetValue("q\"\n", 2), 0);
  EXPECT_STREQ(doc.Cursor()->value.CStr(), "\"q\\\"\\n\"");
  EXPECT_EQ(Write(doc), "{\"a\":\"q\\\"\\n\"}");
  ASSERT_EQ(doc.SetXPath("/json"), 0);
  ASSERT_EQ(doc.InsertProperty("n\"m", "{\"k\":\"v\"}", 0, 3), 0);
  EXPECT_EQ(Write(doc), "{\"a\":\"q\\\"\\n\",\"n\\\"m\":{\"k\":\"v\"}}");
}

TEST(JSONEdit, EditedDocumentParsesBackToTheSameTree) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, kDoc), 0);
  ASSERT_EQ(doc.SetXPath("/json/obj"), 0);
  // The text is JSON, so the escapes are decoded first: the stored value is é and a quote, the
  // bytes C3 A9 22. The quote must be escaped again on output or the second parse would fail.
  ASSERT_EQ(doc.InsertProperty("s", "\"\\u00e9\\\"\"", 6, 3), 0);
  const std::string written = Write(doc);
  JSONDocument again;
  ASSERT_EQ(test::ParseWhole(again, written), 0);
  // Compared without offsets, since the inserted member never had a place in the first input.
  EXPECT_EQ(test::DumpTree(again.Root()), test::DumpTree(doc.Root()));
  ASSERT_EQ(again.SetXPath("/json/obj/s"), 0);
  EXPECT_STREQ(again.GetXText(), "\xC3\xA9\"");
}

TEST(JSONEdit, ParserWrappersCopyTheDocumentError) {
  JSONParser p;
  // Comes before the options are set, so that they hold for the parse.
  p.ResetToDefaults();
  p.Document().BuildDOM = true;
  p.Document().StringProcessingOptions = 3;
  p.InputText.AssignCStr("[1]");
  ASSERT_EQ(p.Parse(), 0);
  // Parse selects nothing, so an edit is refused with 202 until SetXPath has run. The text is read
  // from the parser, not from its document.
  EXPECT_EQ(p.SetValue("1", 3), 202);
  EXPECT_STREQ(p.LastErrorText.CStr(), "No element is selected by XPath.");
  ASSERT_EQ(p.SetXPath("/json"), 0);
  ASSERT_EQ(p.InsertValue("2", 3, 3), 0);
  EXPECT_EQ(p.InsertProperty("a", "2", 3, 3), 202);
  EXPECT_STREQ(p.LastErrorText.CStr(),
               "Failed to insert child element: the current element must be an object.");
  // Replaces the root array itself with an object; the root can be replaced although nothing can
  // be inserted beside it.
  ASSERT_EQ(p.SetValue("{\"z\":[]}", 6), 0);
  // Puts the serialized document where Output reads it.
  ASSERT_EQ(p.WriteDocument(), 0);
  EXPECT_STREQ(p.Output().CStr(), "{\"z\":[]}");
}

}  // namespace
}  // namespace tavrel

// The tokenizer and tree of JSONDocument: what it accepts and builds, what it refuses and with
// which texts, chunk-wise input, the input formats and the events without a tree.
#include "docs/json/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/process_switches.h"
#include "docs/json/json_block_cache.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

using test::DumpTree;
using test::DumpTreeWithOffsets;
using test::ParseWhole;

// Parses small JSON inputs and compares result codes, error texts and dumped trees with what is
// expected. Case tables feed the parameterized tests, while the chunk tests take one parse of the
// whole input as the reference and feed the same bytes to a second document in pieces. Options are
// set before the first Parse, Parse may then run many times, and CheckEndState comes last to
// report input that stopped too early. CountingDocument records the callbacks as strings, which
// the record and event tests count or join.
struct TreeCase {
  const char* input;
  int options;
  // The dump has one line per node: a dot per level below the root, a letter for the kind, the
  // name, "=" and the value. So {"a":1,} gives "Ojson=" for the root object and ".Na=1" for its
  // number member; array items have no name between the letter and "=".
  const char* tree;
};

class JSONDocumentTrees : public testing::TestWithParam<TreeCase> {};

// ParseWhole must succeed before the tree is looked at, hence ASSERT first; its message carries
// the document's own error text, since the code alone does not tell refusals apart.
TEST_P(JSONDocumentTrees, BuildsTheTree) {
  const TreeCase& c = GetParam();
  JSONDocument doc;
  ASSERT_EQ(ParseWhole(doc, c.input, c.options), 0) << c.input << ": " << doc.LastErrorText.CStr();
  EXPECT_EQ(DumpTree(doc.Root()), c.tree) << c.input;
}

// For the surrogate pair D83D DE00 the code point is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is F0 9F 98 80 in UTF-8. The reversed pair DE00 D83D does not combine, so both halves stay
// as escapes.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONDocumentTrees,
    testing::Values(
        TreeCase{"{}", 3, "Ojson=\n"}, TreeCase{"[]", 3, "Ajson=\n"},
        TreeCase{"[ ]", 3, "Ajson=\n"}, TreeCase{"{ \t\r\n}", 3, "Ojson=\n"},
        TreeCase{"[[]]", 3, "Ajson=\n.A=\n"},
        // Trailing commas are accepted and make no member or item.
        TreeCase{"{\"a\":1,}", 3, "Ojson=\n.Na=1\n"}, TreeCase{"[1,]", 3, "Ajson=\n.N=1\n"},
        TreeCase{"[1 , ]", 3, "Ajson=\n.N=1\n"},
        // Literals inside containers match without regard to case and keep their spelling.
        TreeCase{"{\"a\":TRUE,\"b\":Null}", 3, "Ojson=\n.Ba=TRUE\n.Lb=Null\n"},
        // Numbers are runs of number bytes, not checked further.
        TreeCase{"[1e5e5,--1,-]", 3, "Ajson=\n.N=1e5e5\n.N=--1\n.N=-\n"},
        TreeCase{"([\"x\"])", 3, "Ajson=\n.S=x\n"},
        TreeCase{"/* c */ {\"a\": // line\n 1}", 3, "Ojson=\n.Na=1\n"},
        TreeCase{"{\"a\":/**/\"b\"/* x */}", 3, "Ojson=\n.Sa=b\n"},
        TreeCase{"{\"a\":\"\\u0041\\n\"}", 3, "Ojson=\n.Sa=A\n\n"},
        TreeCase{"{\"a\":\"\\u0041\\n\"}", 0, "Ojson=\n.Sa=\"\\u0041\\n\"\n"},
        TreeCase{"{\"a\\\"b\":\"\\\\\\/\"}", 3, "Ojson=\n.Sa\"b=\\/\n"},
        // A surrogate pair is one character; a lone surrogate stays as written.
        TreeCase{"[\"\\uD83D\\uDE00\"]", 3, "Ajson=\n.S=\xF0\x9F\x98\x80\n"},
        TreeCase{"[\"\\uD800x\"]", 3, "Ajson=\n.S=\\uD800x\n"},
        TreeCase{"[\"\\uDE00\\uD83D\"]", 3, "Ajson=\n.S=\\uDE00\\uD83D\n"},
        TreeCase{"[\"\\x\\u12G4\"]", 3, "Ajson=\n.S=\\x\\u12G4\n"},
        TreeCase{"[\"\\u00e9\"]", 3, "Ajson=\n.S=\xC3\xA9\n"},
        // No byte is refused inside a string.
        TreeCase{"[\"a\tb\x01\"]", 3, "Ajson=\n.S=a\tb\x01\n"},
        TreeCase{"{\"a\":{\"b\":[1,{\"c\":null}]}}", 3,
                 "Ojson=\n.Oa=\n..Ab=\n...N=1\n...O=\n....Lc=null\n"},
        // Scalar documents: the root has no name.
        TreeCase{"\"s\"", 3, "S=s\n"}, TreeCase{" 12 ", 3, "N=12\n"}, TreeCase{"-5", 3, "N=-5\n"},
        TreeCase{"true", 3, "B=true\n"}, TreeCase{"null\n", 3, "L=null\n"},
        TreeCase{"(1)", 3, "N=1\n"},
        // A leading 0xFF byte is passed over.
        TreeCase{"\xFF{}", 3, "Ojson=\n"}));

struct RefusalCase {
  const char* input;
  int code;
  // Compared as well as the code, because 10232 is shared by bad markup, trailing content, an
  // unfinished document and excessive nesting.
  const char* text;
};

class JSONDocumentRefusals : public testing::TestWithParam<RefusalCase> {};

// The checks are EXPECTs, so a wrong code still shows the text that came with it. The returned
// code and LastErrorCode have to agree.
TEST_P(JSONDocumentRefusals, FailsWithCodeAndText) {
  const RefusalCase& c = GetParam();
  JSONDocument doc;
  EXPECT_EQ(ParseWhole(doc, c.input), c.code) << c.input;
  EXPECT_STREQ(doc.LastErrorText.CStr(), c.text) << c.input;
  EXPECT_EQ(doc.LastErrorCode, c.code);
}

constexpr const char kMarkup[] = "Invalid JSON markup.";
constexpr const char kAfter[] = "Unexpected content found after end of JSON document.";
// Expected where the input ends inside an open container, string or comment, such as [1 with no
// closing bracket: no byte is wrong in itself, so the fault shows only once the input is known to
// be over.
constexpr const char kEnd[] = "Invalid end state for parser.";

// Some refusals are close neighbours of accepted input. TRUE is refused as a whole document though
// it is accepted as a member value, and the three-byte UTF-8 mark is refused though a single
// leading 0xFF is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONDocumentRefusals,
    testing::Values(
        RefusalCase{"TRUE", 10232, kMarkup}, RefusalCase{"nul", 10232, kMarkup},
        RefusalCase{"{\"a\":falsey}", 10232, kMarkup}, RefusalCase{"{\"a\":1:2}", 10232, kMarkup},
        RefusalCase{"\xEF\xBB\xBF{}", 10232, kMarkup}, RefusalCase{"[1}", 10232, kMarkup},
        RefusalCase{"{\"a\":1]", 10232, kMarkup}, RefusalCase{"{\"a\" 1}", 10232, kMarkup},
        RefusalCase{"{1:1}", 10232, kMarkup}, RefusalCase{"[1 2]", 10232, kMarkup},
        RefusalCase{"[/x]", 10232, kMarkup}, RefusalCase{"([1]))", 10232, kAfter},
        RefusalCase{"{} x", 10232, kAfter}, RefusalCase{"[1] [2]", 10232, kAfter},
        RefusalCase{"[1", 10232, kEnd}, RefusalCase{"{\"a\":\"b", 10232, kEnd},
        RefusalCase{"[1,/*", 10232, kEnd},
        RefusalCase{"   ", 10234, "DOM tree unavailable: no JSON markup was found in input text."},
        RefusalCase{"", 10234, "DOM tree unavailable: no JSON markup was found in input text."}));

// BuildDOM is left alone here. The refusal table expects 10234 for input without markup because a
// tree was asked for; with no tree wanted the document just stays in its start state.
TEST(JSONDocument, EmptyInputWithoutTreeIsNoError) {
  JSONDocument doc;
  EXPECT_EQ(doc.Parse(""), 0);
  EXPECT_EQ(doc.State(), kStateStart);
  EXPECT_EQ(doc.CheckEndState(), 0);
}

// The first ")" closes the "(" before the array; the second one and the text after it are extra.
// Without IgnoreExtraChars, "([1]))" is refused in the table above.
TEST(JSONDocument, SecondClosingParenthesisIsIgnoredOnlyWithIgnoreExtraChars) {
  JSONDocument doc;
  doc.IgnoreExtraChars = true;
  doc.BuildDOM = true;
  EXPECT_EQ(doc.Parse("([1])) junk"), 0);
  EXPECT_EQ(doc.CheckEndState(), 0);
}

TEST(JSONDocument, NestingPastTheBoundIsRefusedNotOverflowed) {
  // Both modes are run, since the bound has to hold without a tree too.
  for (bool tree : {true, false}) {
    JSONDocument doc;
    doc.BuildDOM = tree;
    std::string deep(100000, '[');
    EXPECT_EQ(doc.Parse(deep.c_str()), 10232);
    EXPECT_STREQ(doc.LastErrorText.CStr(), "JSON nesting depth limit exceeded.");
  }
  JSONDocument doc;
  // Exactly kJSONMaxDepth levels are still accepted, so the bound is inclusive.
  std::string ok = std::string(kJSONMaxDepth, '[') + std::string(kJSONMaxDepth, ']');
  EXPECT_EQ(ParseWhole(doc, ok), 0);
}

// In code page 1252 U+00E9 is the byte E9 and U+20AC is the byte 80, so two escapes become two
// bytes. The same text in UTF-8 would take five.
TEST(JSONDocument, EscapesDecodeIntoTheDocumentCodePage) {
  JSONDocument doc;
  doc.BuildDOM = true;
  doc.StringProcessingOptions = 3;
  doc.CodePage = 1252;
  ASSERT_EQ(doc.Parse("[\"\\u00e9\\u20ac\"]"), 0);
  ASSERT_EQ(doc.CheckEndState(), 0);
  EXPECT_STREQ(doc.Root()->FirstChild()->value.CStr(), "\xE9\x80");
}

TEST(JSONDocument, LongAndShortTextsShareTheStore) {
  // Texts longer than a store block get blocks of their own; short ones keep filling the
  // current block around them.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) {
    if (i) text += ",";
    // Six of the forty values are long, those at 3, 10, 17, 24, 31 and 38, so short texts come
    // before, between and after them. Value 3 has 70003 bytes and value 4 has 9.
    const size_t size = i % 7 == 3 ? 70000 + i : 5 + i;
    text += "\"k";
    text += std::to_string(i);
    text += "\":\"";
    // Neighbouring values use different letters, so a text that runs into or overwrites the next
    // one is seen in the comparison.
    text.append(size, static_cast<char>('a' + i % 26));
    text += "\"";
  }
  text += "}";
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, text), 0);
  int i = 0;
  for (const JSONNode* n = doc.Root()->FirstChild(); n; n = n->NextSibling(), ++i) {
    // Has to stay the same formula as in the loop that builds the text.
    const size_t size = i % 7 == 3 ? 70000 + i : 5 + i;
    ASSERT_EQ(n->value.Length(), static_cast<int32_t>(size)) << i;
    EXPECT_EQ(std::string(n->value.CStr()), std::string(size, static_cast<char>('a' + i % 26)));
    const std::string name = std::string("k") + std::to_string(i);
    EXPECT_STREQ(n->name.CStr(), name.c_str());
  }
  // The loop ends at the last sibling, so this catches members that were lost or added; the checks
  // inside it cannot.
  EXPECT_EQ(i, 40);
}

TEST(JSONDocument, ZeroMemoryWipesTheTextsOfAFreedTree) {
  // The switch is process-wide, so its former value is kept to be put back for the tests that
  // follow.
  const bool was = Switches().zeroMemory.load();
  Switches().zeroMemory = true;
  JSONDocument doc;
  // A long text is kept in the document's store, a short one in its node.
  ASSERT_EQ(test::ParseWhole(
                doc, "{\"access_token\":\"ya29.secret-token-value\",\"pin\":\"4242-secret\"}"),
            0);
  // These raw pointers are taken before the reset on purpose: afterwards the tree is gone and they
  // are the only way to look at the old bytes.
  const char* stored = doc.Root()->FirstChild()->value.CStr();
  ASSERT_STREQ(stored, "ya29.secret-token-value");
  const char* inNode = doc.Root()->LastChild()->value.CStr();
  ASSERT_STREQ(inNode, "4242-secret");
  // The block goes back to the idle blocks (still ours to read); what it held must be gone.
  if (json_blocks::IdleBlocks() > json_blocks::kMaxIdleBlocks - 8) {
    // GTEST_SKIP returns from the test, so the switch has to be put back before it.
    Switches().zeroMemory = was;
    GTEST_SKIP() << "the idle blocks are full, the block would go back to the heap";
  }
  doc.ResetState();
  // Built from a pointer and a length, 23 and 11 being the lengths of the two texts, so the read
  // does not depend on a terminator surviving the wipe.
  EXPECT_NE(std::string(stored, 23), "ya29.secret-token-value");
  EXPECT_NE(std::string(inNode, 11), "4242-secret");
  Switches().zeroMemory = was;
}

// ---------------------------------------------------------------- chunks

const char* const kChunkDocuments[] = {
    "{\"name\":\"value\"}",
    " {\"a\" : [1, -2.5e3, true, FALSE, null, \"x\\\"y\\u00e9\"], \"b\":{}} ",
    "/* c */ [ // x\n {\"k\":\"\\uD83D\\uDE00\"} , [ ] , 7 ]",
    "(\"scalar\\n\")",
    "12345",
    "false",
    "[\"a\",]",
};

// Every cut position is tried, including inside escapes, literals, numbers and comments. For
// "12345" cut at 2, "12" and "345" must join into one number, and as no byte closes it, only
// CheckEndState can tell that it is complete.
TEST(JSONDocumentChunks, EverySplitGivesTheSameTree) {
  for (const char* text : kChunkDocuments) {
    const std::string input = text;
    JSONDocument whole;
    ASSERT_EQ(ParseWhole(whole, input), 0) << input;
    const std::string expected = DumpTree(whole.Root());
    // Cuts 0 and input.size() are included, so an empty chunk before or after the text must be
    // accepted and change nothing.
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      JSONDocument doc;
      doc.BuildDOM = true;
      doc.StringProcessingOptions = 3;
      doc.CodePage = 65001;
      // The temporary string is gone after this statement, so whatever the second call needs of an
      // unfinished token must be held by the document itself.
      ASSERT_EQ(doc.Parse(input.substr(0, cut).c_str()), 0) << input << " cut " << cut;
      ASSERT_EQ(doc.Parse(input.substr(cut).c_str()), 0) << input << " cut " << cut;
      ASSERT_EQ(doc.CheckEndState(), 0) << input << " cut " << cut;
      EXPECT_EQ(DumpTree(doc.Root()), expected) << input << " cut " << cut;
    }
  }
}

TEST(JSONDocumentChunks, ByteByByteWithoutCacheGivesTheSameTree) {
  for (const char* text : kChunkDocuments) {
    const std::string input = text;
    JSONDocument whole;
    ASSERT_EQ(ParseWhole(whole, input), 0);
    JSONDocument doc;
    doc.BuildDOM = true;
    // The input is not kept, so a name or value cut by a chunk border cannot be read back from it
    // later. With one byte per chunk that happens to every token longer than a byte.
    doc.CacheContent = false;
    doc.StringProcessingOptions = 3;
    doc.CodePage = 65001;
    for (char c : input) {
      // Parse without a length reads up to a terminator, so the single byte needs a zero after it.
      char chunk[2] = {c, 0};
      ASSERT_EQ(doc.Parse(chunk), 0) << input;
    }
    ASSERT_EQ(doc.CheckEndState(), 0) << input;
    EXPECT_EQ(DumpTree(doc.Root()), DumpTree(whole.Root())) << input;
  }
}

// A whole input is read mostly in whole tokens, an input fed a byte at a time only by the byte
// steps: under every string option both give the same tree at the same offsets, or the same
// refusal. The documents reach every place where a run over whole tokens hands over to the steps.
TEST(JSONDocumentChunks, WholeTokensAndByteStepsAgree) {
  // Holds well-formed and broken documents alike. A new shortcut for whole tokens needs an entry
  // here that enters it and one that leaves it half way.
  const char* const kDocuments[] = {
      "{\"a\":{\"b\":[1,{\"c\":[[],{}]},\"x\"],\"d\":{\"e\":null}},\"f\":-1.5E+3}",
      " { \"a\" :\t[ 1 ,\r\n2 ] , \"b\" : { } , \"c\":[ ] }\n",
      "[{\"a\":1,},[2,],{},[],[[]],\"\",{\"\":\"\"}]",
      "{\"k\\\"\\u0041\":\"v\\n\\uD83D\\uDE00\\\\\",\"t\":\"a\\\"\"}",
      "[true,FALSE,Null,tRuE,false,null]",
      "{\"a\":[1 /* one */,2 // two\n,3],/**/\"b\":/* x */4}",
      "[\"\\u12\"\"]",
      "{\"a\":[1,2}}",
      "{\"a\":1 \"b\":2}",
      "{\"a\" 1}",
      "[1,,2]",
      "[truex]",
      "[1:2]",
      "{\"a\":}",
      "[1,2]]",
      "[\"unterminated",
      "{\"a\":[1,2",
  };
  for (const char* text : kDocuments) {
    const std::string input = text;
    // Four option values and two flag values make eight pairs of parses for each document.
    for (int options = 0; options <= 3; ++options) {
      for (bool showXText : {false, true}) {
        JSONDocument whole;
        whole.ShowXTextForComplexElement = showXText;
        // Whatever the whole parse returns is the reference, so this test proves agreement only;
        // which inputs are right is settled by the tables above.
        const int expected = ParseWhole(whole, input, options);
        JSONDocument stepped;
        stepped.BuildDOM = true;
        stepped.StringProcessingOptions = options;
        stepped.ShowXTextForComplexElement = showXText;
        stepped.CodePage = 65001;
        int r = 0;
        // The length is given because the byte is not followed by a terminator. The loop stops at
        // the first refusal, as a later byte could replace the code and text that are compared.
        for (size_t i = 0; i < input.size() && r == 0; ++i) r = stepped.Parse(&input[i], 1);
        // Reached only when every byte was accepted. For {"a":[1,2 the refusal comes from here,
        // not from the loop.
        if (r == 0) r = stepped.CheckEndState();
        ASSERT_EQ(r, expected) << input << " options " << options;
        EXPECT_STREQ(stepped.LastErrorText.CStr(), whole.LastErrorText.CStr()) << input;
        // The trees are compared only for accepted input; after a refusal the code and the text
        // are what must match.
        if (r == 0) {
          EXPECT_EQ(DumpTreeWithOffsets(stepped.Root()), DumpTreeWithOffsets(whole.Root()))
              << input << " options " << options;
        }
      }
    }
  }
}

// The same with sequences, framed records and input that is not kept: the run over whole tokens
// stays inside a document, and what ends one is left to the steps.
TEST(JSONDocumentChunks, WholeTokensAndByteStepsAgreeOnSequencesAndRecords) {
  struct Case {
    int32_t format;
    const char* start;
    const char* end;
    const char* input;
  };
  const Case kCases[] = {
      {1, "", "", "{\"a\":[1,{\"b\":2}]} [3,[4]]\n{\"c\":{}}"},
      {3, "", "", "[1,2][3,{\"d\":[]}]"},
      {2, "<", ">", " <{\"a\":[1,2]}> <[{\"b\":true}]>"},
      {2, "", "\r\n", "{\"a\":{\"b\":[null]}}\r\n[1,[2,3]]\r\n"},
  };
  for (const Case& c : kCases) {
    for (bool cache : {true, false}) {
      // One function sets up both documents, so they differ only in how the bytes arrive. Any
      // option added for one must go here.
      auto configure = [&](JSONDocument& doc) {
        doc.BuildDOM = true;
        doc.CacheContent = cache;
        doc.InputFormat = c.format;
        doc.RecordStartDelimiter.AssignCStr(c.start);
        doc.RecordEndDelimiter.AssignCStr(c.end);
        doc.StringProcessingOptions = 3;
      };
      const std::string input = c.input;
      JSONDocument whole;
      configure(whole);
      int expected = whole.Parse(input.data(), static_cast<int32_t>(input.size()));
      if (expected == 0) expected = whole.CheckEndState();
      // Unlike the test before, every input here must be accepted; two equal refusals would prove
      // nothing about the trees.
      ASSERT_EQ(expected, 0) << input;
      JSONDocument stepped;
      configure(stepped);
      int r = 0;
      for (size_t i = 0; i < input.size() && r == 0; ++i) r = stepped.Parse(&input[i], 1);
      if (r == 0) r = stepped.CheckEndState();
      ASSERT_EQ(r, 0) << input;
      // Offsets are compared only while the input is kept. Without the cache the kinds, names and
      // values still have to match.
      if (cache) {
        EXPECT_EQ(DumpTreeWithOffsets(stepped.Root()), DumpTreeWithOffsets(whole.Root())) << input;
      } else {
        EXPECT_EQ(DumpTree(stepped.Root()), DumpTree(whole.Root())) << input;
      }
    }
  }
}

TEST(JSONDocumentChunks, NestingLimitIsTheSameInWholeTokens) {
  // The two depths lie on either side of the bound, so a check that is off by one in the
  // whole-token run fails one of them.
  for (int depth : {kJSONMaxDepth, kJSONMaxDepth + 1}) {
    const std::string input =
        std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    JSONDocument doc;
    const int r = ParseWhole(doc, input);
    if (depth <= kJSONMaxDepth) {
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_EQ(r, 10232);
      EXPECT_STREQ(doc.LastErrorText.CStr(), json_text::kTooDeep);
    }
  }
}

TEST(JSONDocumentChunks, RefusalIsTheSameInChunks) {
  JSONDocument doc;
  doc.BuildDOM = true;
  // "fal" may still become a literal, so the first chunk is no error. The second completes "false"
  // and then brings "y", which gives the same code as {"a":falsey} in one piece.
  EXPECT_EQ(doc.Parse("{\"a\":fal"), 0);
  EXPECT_EQ(doc.Parse("sey}"), 10232);
}

// ---------------------------------------------------------------- input formats

TEST(JSONDocumentFormats, SequenceKeepsOnlyTheLastDocument) {
  JSONDocument doc;
  doc.BuildDOM = true;
  doc.InputFormat = 1;
  ASSERT_EQ(doc.Parse("{\"a\":1} {\"b\":2}"), 0);
  ASSERT_EQ(doc.CheckEndState(), 0);
  EXPECT_EQ(DumpTree(doc.Root()), "Ojson=\n.Nb=2\n");
}

// Counts documents through the callback slots.
class CountingDocument : public JSONDocument {
 public:
  CountingDocument() : JSONDocument(true) {}
  // Entries stay in call order, and the prefixes "value ", "<" and ">" keep texts and names apart
  // from the plain "start" and "end".
  std::vector<std::string> events;

 protected:
  int OnStartDocument() override {
    events.push_back("start");
    return 0;
  }
  int OnEndDocument() override {
    events.push_back("end");
    return 0;
  }
  int OnValue(const char* text, int32_t length) override {
    // Taken by length rather than up to a terminator, as the callback hands over both.
    events.push_back("value " + std::string(text, static_cast<size_t>(length)));
    return 0;
  }
  int OnStartElement(const char* name) override {
    // An array item has an empty name, so it is recorded as a bare "<".
    events.push_back(std::string("<") + name);
    return 0;
  }
  int OnEndElement(const char* name) override {
    events.push_back(std::string(">") + name);
    return 0;
  }
};

struct RecordCase {
  const char* start;
  const char* end;
  const char* input;
  int result;  // of Parse and CheckEndState together
  // Looked at only when result is not 0.
  const char* text;
  // Counts finished documents. For <{"a":1}] it is 0: the object is complete, but the record's end
  // delimiter never matched, so no end is reported.
  int documents;
};

class JSONDocumentRecords : public testing::TestWithParam<RecordCase> {};

// The delimiters and the format are set before Parse. CheckEndState runs only after a clean Parse,
// so that the first error text is the one compared.
TEST_P(JSONDocumentRecords, FramesRecordsWithTheDelimiters) {
  const RecordCase& c = GetParam();
  CountingDocument doc;
  doc.InputFormat = 2;
  doc.RecordStartDelimiter.AssignCStr(c.start);
  doc.RecordEndDelimiter.AssignCStr(c.end);
  int r = doc.Parse(c.input);
  if (r == 0) r = doc.CheckEndState();
  EXPECT_EQ(r, c.result) << c.input;
  if (c.result) {
    EXPECT_STREQ(doc.LastErrorText.CStr(), c.text);
  }
  int ends = 0;
  // Adds 1 for an entry that is exactly "end"; a value with that text is recorded as "value end"
  // and is not counted.
  for (const std::string& e : doc.events) ends += e == "end";
  EXPECT_EQ(ends, c.documents) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JSONDocumentRecords,
    testing::Values(
        RecordCase{"<", ">", "<{\"a\":1}>", 0, "", 1},
        RecordCase{"<", ">", " <[1]> <\"x\"> <2>\n", 0, "", 3},
        RecordCase{"<", ">", "<{\"a\":1}]", 10232, "Invalid record end delimiter found.", 0},
        RecordCase{"<", ">", "{\"a\":1}>", 10232, "Invalid record start delimiter found.", 0},
        RecordCase{"", "\r\n", "{}\r\n[]\r\n", 0, "", 2}, RecordCase{"", "", "{} []", 0, "", 2},
        RecordCase{"<<", ">>", "<<{}>", 10232, "Invalid end state for parser.", 0}));

// ---------------------------------------------------------------- events

struct EventCase {
  const char* input;
  bool brackets;
  // The entries in order, with "|" after each one, the last included.
  const char* events;
};

class JSONDocumentEvents : public testing::TestWithParam<EventCase> {};

// Openings and closings need not pair up. An empty array reports an opening with an empty name and
// no closing for it; with brackets on, array items report a closing but no opening. A listener
// that keeps its own stack has to allow for both.
TEST_P(JSONDocumentEvents, ReportsElementsWithoutATree) {
  const EventCase& c = GetParam();
  CountingDocument doc;
  doc.FireEventsOnBrackets = c.brackets;
  doc.StringProcessingOptions = 3;
  ASSERT_EQ(doc.Parse(c.input), 0);
  ASSERT_EQ(doc.CheckEndState(), 0);
  std::string joined;
  for (const std::string& e : doc.events) joined += e + "|";
  EXPECT_EQ(joined, c.events) << c.input;
  // The document's own stack of names must still end empty, whatever the listener was told.
  EXPECT_TRUE(doc.NameStack().IsEmpty());
}

// A scalar document such as 7 has no element around it, so only its value comes between start and
// end. The name json belongs to the root container.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONDocumentEvents,
    testing::Values(EventCase{"{\"a\":[1,\"x\"]}", false,
                              "start|<json|<a|<|value 1|>|<|value x|>|>a|>json|end|"},
                    EventCase{"{\"a\":[1,\"x\"]}", true,
                              "start|<json|<{|<a|<[|value 1|>|value x|>|>]|>a|>}|>json|end|"},
                    EventCase{"[]", false, "start|<json|<|>json|end|"},
                    EventCase{"{\"a\":{},\"b\":[]}", false, "start|<json|<a|>a|<b|<|>b|>json|end|"},
                    EventCase{"7", false, "start|value 7|end|"}));

}  // namespace
}  // namespace tavrel

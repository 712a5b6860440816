// XMLEngine reading: events, settings, references, namespaces, encodings, end checks and the
// limits of its tables; every document also read in two pieces and byte by byte.
#include "docs/xml/xml_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "docs/xml/xml_test_util.h"

namespace tavrel {
namespace {

using test::DumpTree;
using test::XMLRecorder;

// What one run leaves behind, copied out of the engine so that runs with different pieces can be
// compared.
struct Result {
  int code = 0;
  std::string error;
  std::string events;
  std::string tree;
};

// Parses the document in pieces of the given size (0: whole), then checks the end state.
Result Parse(const std::string& doc, const std::function<void(XMLEngine&)>& setup,
             size_t piece = 0) {
  XMLEngine e;
  XMLRecorder rec;
  e.Events = &rec;
  if (setup) setup(e);
  Result res;
  // Zero means the whole document. For an empty one the loop does not run, and the end check alone
  // decides the result.
  if (piece == 0) piece = doc.size() ? doc.size() : 1;
  for (size_t i = 0; i < doc.size() && res.code == 0; i += piece) {
    // The last piece may be shorter: ten bytes in pieces of 7 go in as 7 and 3. The loop stops at
    // the first error, so no input follows a failure.
    const size_t n = std::min(piece, doc.size() - i);
    res.code = e.ParseBuffer(doc.data() + i, static_cast<int32_t>(n));
  }
  // The end check runs only after a clean parse, so the code and the text of the first error are
  // kept.
  if (res.code == 0) res.code = e.CheckEndState(true);
  res.error = e.ErrorText.CStr();
  res.events = rec.log;
  res.tree = e.BuildDOM ? DumpTree(e) : "";
  return res;
}

// Clears the flags that let undeclared prefixes pass, so such a prefix ends the parse with 202 for
// an element or 203 for an attribute.
void Strict(XMLEngine& e) {
  e.PrefixFlags = 0;
}
void Tree(XMLEngine& e) {
  e.BuildDOM = true;
}
void StrictTree(XMLEngine& e) {
  e.PrefixFlags = 0;
  e.BuildDOM = true;
}
// Leaves strict XML, so unquoted attributes, stray end tags and a bare less-than sign are taken as
// HTML has them.
void HtmlTree(XMLEngine& e) {
  e.StrictXML = false;
  e.BuildDOM = true;
}
// Reads and gives UTF-8, so that characters outside a single-byte page can be checked byte for
// byte.
void Utf8Tree(XMLEngine& e) {
  e.BuildDOM = true;
  e.CodePage = 65001;
  e.InputEncoding = 1;
}

// One document with its settings and expected outcome. The code is checked in every case; a null
// error, events or tree leaves that part unchecked against the table, but the runs in pieces still
// compare it.
struct Case {
  const char* name;
  std::string doc;
  std::function<void(XMLEngine&)> setup;
  int code;
  const char* error;   // null: not checked
  const char* events;  // null: not checked
  const char* tree;    // null: not checked
};

class XMLEngineCases : public testing::TestWithParam<Case> {};

TEST_P(XMLEngineCases, ReadsAlikeInAnyPieces) {
  const Case& c = GetParam();
  // The whole document is the reference: it is checked against the table, and each run in pieces
  // is then checked against it.
  const Result whole = Parse(c.doc, c.setup);
  EXPECT_EQ(whole.code, c.code) << c.name << ": " << whole.error;
  if (c.error) {
    EXPECT_EQ(whole.error, c.error) << c.name;
  }
  if (c.events) {
    EXPECT_EQ(whole.events, c.events) << c.name;
  }
  if (c.tree) {
    EXPECT_EQ(whole.tree, c.tree) << c.name;
  }
  // Single bytes cut the document inside tags, references and multi-byte characters, so state the
  // engine fails to carry from one buffer to the next shows up as a difference.
  for (size_t piece : {1u, 2u, 3u, 7u}) {
    const Result split = Parse(c.doc, c.setup, piece);
    EXPECT_EQ(split.code, whole.code) << c.name << " in pieces of " << piece;
    EXPECT_EQ(split.error, whole.error) << c.name << " in pieces of " << piece;
    EXPECT_EQ(split.events, whole.events) << c.name << " in pieces of " << piece;
    EXPECT_EQ(split.tree, whole.tree) << c.name << " in pieces of " << piece;
  }
}

// In the events, S and E are the start and end of an element as {namespace}local|name, with |/ for
// an empty-element tag; C is text, W white space, ! a comment, ? an instruction, and +ns and -ns
// open and close a prefix. In the trees, each dot is one level, followed by the name, the
// namespace, the attributes and the element's own text: "<a>x<b>y</b>v</a>" gives 'xv' for a and
// 'y' for b.
const Case kCases[] = {
    {"prefix mapping order", "<a:b xmlns:a=\"urn:x\"/>", Strict, 0, nullptr,
     "+ns a=urn:x\nS{urn:x}b|a:b|/\nE{urn:x}b|a:b|/\n-ns a\n", nullptr},
    {"undeclared element prefix", "<a:b/>", Strict, 202,
     "Unknown element prefix (can't find namespace): a:b", "", nullptr},
    {"undeclared element prefix passed over", "<a:b/>",
     [](XMLEngine& e) { e.PrefixFlags = kIgnoreBadElementPrefixes; }, 0, nullptr,
     "error 202 Unknown element prefix (can't find namespace): a:b\nS{}b|a:b|/\nE{}b|a:b|/\n",
     nullptr},
    {"unknown prefix kept", "<a:b/>",
     [](XMLEngine& e) {
       // The error is still reported as an event, but the parse goes on and ends with 0.
       // IncludeUnknownPrefixes then makes the local name "a:b", where the case before it has "b".
       e.PrefixFlags = kIgnoreBadElementPrefixes;
       e.IncludeUnknownPrefixes = true;
     },
     0, nullptr,
     "error 202 Unknown element prefix (can't find namespace): a:b\nS{}a:b|a:b|/\nE{}a:b|a:b|/\n",
     nullptr},
    {"undeclared attribute prefix", "<a p:x='1'/>", Strict, 203,
     "Unknown attribute prefix (can't find namespace): p", "", nullptr},
    {"xml prefix needs no declaration", "<a xml:lang='en'/>", StrictTree, 0, nullptr, nullptr,
     "a {} @lang=en ''\n"},
    {"default namespace", "<r xmlns='urn:d'><c/></r>", StrictTree, 0, nullptr, nullptr,
     "r {urn:d} ''\n.c {urn:d} ''\n"},
    {"amp decoded with a tree", "<a>a &amp; b</a>", Tree, 0, nullptr, nullptr, "a {} 'a & b'\n"},
    {"amp kept without a tree", "<a>a &amp; b</a>", nullptr, 0, nullptr,
     "S{}a|a\nCa \n&amp=&amp;\nC&amp; b\nE{}a|a\n", nullptr},
    {"two roots", "<a/><b/>", Tree, 0, nullptr, nullptr, "a {} ''\nb {} ''\n"},
    {"two roots refused", "<a/><b/>", StrictTree, 211,
     "Invalid XML: the document has more than one root element.", nullptr, nullptr},
    {"empty input", "", nullptr, 205, "no XML markup was found in input text.", "", nullptr},
    {"empty input with a tree", "", Tree, 210,
     "DOM tree unavailable: no XML markup was found in input text.", "", nullptr},
    {"text outside the root", "<a/>x", StrictTree, 212,
     "Invalid XML: the document contains text outside the root element.", nullptr, nullptr},
    {"white space around the root", "\n<a/>\n",
     [](XMLEngine& e) {
       // White space outside the root is reported as W even when preserved, and does not count as
       // text outside the root, which would be 212.
       StrictTree(e);
       e.PreserveWhitespace = true;
     },
     0, nullptr, "W\n\nS{}a|a|/\nE{}a|a|/\nW\n\n", "a {} ''\n"},
    {"unbalanced", "<a>text</b>", nullptr, 201, "Unbalanced element tag: b", nullptr, nullptr},
    {"open at the end", "<a><b></b>", nullptr, 206, "Document contains unbalanced elements.",
     nullptr, nullptr},
    {"inside a tag at the end", "<a></a><b", nullptr, 205, "Invalid end state for parser.", nullptr,
     nullptr},
    {"less-than in text", "<a>1 < 2</a>", nullptr, 204, "Unescaped character < in the XML", nullptr,
     nullptr},
    {"less-than passed", "<a>1 < 2</a>",
     [](XMLEngine& e) {
       // The same document fails with 204 by default. With the check off, the sign followed by a
       // space is plain text.
       e.BuildDOM = true;
       e.ValidateLessThanSign = false;
     },
     0, nullptr, nullptr, "a {} '1 < 2'\n"},
    {"less-than in html", "<a>1 < 2</a>", HtmlTree, 0, nullptr, nullptr, "a {} '1 < 2'\n"},
    {"lone ampersand", "<a>a & b</a>", nullptr, 204, "Unescaped character & in the XML", nullptr,
     nullptr},
    {"lone ampersand allowed", "<a>a & b</a>",
     [](XMLEngine& e) {
       // A lone ampersand is refused with 204 in the case before; with reserved characters allowed
       // it stays in the text as it is.
       e.BuildDOM = true;
       e.AllowReservedCharacters = true;
     },
     0, nullptr, nullptr, "a {} 'a & b'\n"},
    {"bad attribute name", "<a \"x\"/>", nullptr, 204,
     "Invalid character \" used as the Attribute Name", nullptr, nullptr},
    {"attribute with references", "<a b=\"x&amp;y&#65;&#x42;\"/>", Tree, 0, nullptr, nullptr,
     "a {} @b=x&yAB ''\n"},
    {"comment", "<a><!-- c --></a>", nullptr, 0, nullptr, "S{}a|a\n! c \nE{}a|a\n", nullptr},
    {"double dash in a comment", "<a><!-- a -- b --></a>", nullptr, 204, "Invalid XML markup.",
     nullptr, nullptr},
    {"html comment", "<a><!-- a -- b --></a>", [](XMLEngine& e) { e.HTMLComments = true; }, 0,
     nullptr, "S{}a|a\n! a -- b \nE{}a|a\n", nullptr},
    {"cdata", "<a>x<![CDATA[<b>]]>y</a>", Tree, 0, nullptr, "S{}a|a\nCx\n[CDATA[<b>\nCy\nE{}a|a\n",
     "a {} 'x<b>y'\n"},
    {"processing instruction", "<?pi data?><a/>", nullptr, 0, nullptr,
     "?pi data\nS{}a|a|/\nE{}a|a|/\n", nullptr},
    {"doctype reported only",
     "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/x.dtd\" [<!ENTITY e 'v'>]><a>&e;</a>", Tree, 0,
     nullptr, nullptr, "a {} '&e;'\n"},
    {"white space only", "<a>  </a>", nullptr, 0, nullptr, "S{}a|a\nW  \nE{}a|a\n", nullptr},
    {"white space preserved", "<a>  </a>",
     [](XMLEngine& e) {
       // Preserving changes the kind of event: two blanks that were W in the case before come as C
       // and become the element's text.
       e.BuildDOM = true;
       e.PreserveWhitespace = true;
     },
     0, nullptr, "S{}a|a\nC  \nE{}a|a\n", "a {} '  '\n"},
    {"line feed in text", "<a>x \ny</a>", nullptr, 0, nullptr, "S{}a|a\nCx \ny\nE{}a|a\n", nullptr},
    {"html attributes", "<a x=1 y>", HtmlTree, 0, nullptr, nullptr, "a {} @x=1 @y= ''\n"},
    {"stray end tags in html", "</b><a>x</c>y</a></a>z", HtmlTree, 0, nullptr, nullptr,
     "a {} 'x'\n"},
    {"texts of nested elements", "<a>x<b>y<c>z</c>w</b>v<d/>u</a>", Tree, 0, nullptr, nullptr,
     "a {} 'xvu'\n.b {} 'yw'\n..c {} 'z'\n.d {} ''\n"},
    {"xml attribute without value", "<a x=1 y/>", Tree, 0, nullptr, nullptr, "a {} @x=1 @y= ''\n"},
    {"script raw text", "<script>if (a<b) x();</script>", HtmlTree, 0, nullptr, nullptr,
     "script {} 'if (a<b) x();'\n"},
    {"script end tag in any case", "<SCRIPT>a</b>c</Script><p>t</p>", HtmlTree, 0, nullptr, nullptr,
     "SCRIPT {} 'a</b>c'\np {} 't'\n"},
    {"utf-8 into 1252", "<a>\xC3\xA9</a>",
     [](XMLEngine& e) {
       // InputEncoding tells how the bytes are read and CodePage what the engine gives: the two
       // bytes C3 A9 become the single byte E9 of page 1252.
       e.BuildDOM = true;
       e.CodePage = 1252;
       e.InputEncoding = 1;
     },
     0, nullptr, nullptr, "a {} '\xE9'\n"},
    {"four-byte character", "<a>\xF0\x9F\x98\x80&#x1F600;</a>", Utf8Tree, 0, nullptr, nullptr,
     "a {} '\xF0\x9F\x98\x80\xF0\x9F\x98\x80'\n"},
    {"references to no character", "<a>&#xD800;&#0;&#x110000;&#1a;</a>", Utf8Tree, 0, nullptr,
     nullptr, "a {} '&#xD800;&#0;&#x110000;&#1a;'\n"},
    {"encoding declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>",
     [](XMLEngine& e) {
       // No InputEncoding is set here, so the encoding can come from the declaration in the
       // document itself.
       e.BuildDOM = true;
       e.CodePage = 65001;
     },
     0, nullptr, nullptr, "a {} '\xC3\xA9'\n"},
    {"white space around a child is not the content", "<a><b>\n<e/>\n</a>",
     [](XMLEngine& e) {
       // The element b has no end tag and is closed by that of a. The line feeds around e stay out
       // of b's text although white space is preserved.
       HtmlTree(e);
       e.PreserveWhitespace = true;
       e.KeepOriginalText = false;
     },
     0, nullptr, nullptr, "a {} ''\n.b {} ''\n..e {} ''\n"},
    {"encoding declaration after the root started", "<a><?xml encoding=\"UTF-8\"?>\xC3\xA9</a>",
     [](XMLEngine& e) {
       // A declaration inside the root comes too late to start a conversion: C3 A9 comes out
       // unchanged, while the UTF-8 case above turns it into E9 under the same code page.
       e.BuildDOM = true;
       e.CodePage = 1252;
     },
     0, nullptr, nullptr, "a {} '\xC3\xA9'\n"},
    {"paths of a record", "<r><a x=\"1\">t</a><a x=\"2\"/></r>", Tree, 0, nullptr, nullptr,
     "r {} ''\n.a {} @x=1 't'\n.a {} @x=2 ''\n"},
};

// Makes a separate test of each table entry, so one failing document does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, XMLEngineCases, testing::ValuesIn(kCases));

// One engine read again under another code page decodes the same references anew.
TEST(XMLEngineReuse, ReferencesFollowTheCodePage) {
  XMLEngine e;
  // Set once before the rounds: Reset has to leave this setting alone, since each round reads a
  // tree.
  e.BuildDOM = true;
  const std::string doc = "<a>&#233;&#8364;&#233;</a>";
  // The euro sign, 8364, is the byte 80 in page 1252 and E2 82 AC in UTF-8. Returning to 1252 in
  // the third round shows that values decoded under 65001 are not reused either.
  const struct {
    int32_t codePage;
    const char* tree;
  } kRounds[] = {{1252, "a {} '\xE9\x80\xE9'\n"},
                 {65001, "a {} '\xC3\xA9\xE2\x82\xAC\xC3\xA9'\n"},
                 {1252, "a {} '\xE9\x80\xE9'\n"}};
  for (const auto& round : kRounds) {
    // Clears the last document, so that the tree compared below holds this round's alone.
    e.Reset();
    e.CodePage = round.codePage;
    ASSERT_EQ(e.ParseBuffer(doc.data(), static_cast<int32_t>(doc.size())), 0);
    ASSERT_EQ(e.CheckEndState(true), 0);
    EXPECT_EQ(DumpTree(e), round.tree) << round.codePage;
  }
}

// References repeated many times, with the same character written in other forms, beside ones
// that give nothing: each gives its own value every time, a value a handler replaced is not
// taken for a later reference, and a second engine state (another code page) decodes anew.
TEST(XMLEngineReuse, RepeatedReferencesKeepTheirOwnValues) {
  // How one reference comes out under each page. With utf8 null the reference stays in the text as
  // written; with only ansi null the character exists, but its value in page 1252 depends on the
  // system.
  struct Form {
    const char* ref;   // between "&" and ";"
    const char* utf8;  // the value under CodePage 65001
    const char* ansi;  // the value under 1252
  };
  // The first four are one character written in four ways. 1114111 is 10FFFF, the last valid code
  // point, and 1114112 is one too many; 55296 is D800, a surrogate. "#X41" has a capital X and
  // "ampx" only begins like a known name, so neither may be taken for its neighbour.
  static const Form kForms[] = {
      {"#233", "\xC3\xA9", "\xE9"},
      {"#xE9", "\xC3\xA9", "\xE9"},
      {"#xe9", "\xC3\xA9", "\xE9"},
      {"#0233", "\xC3\xA9", "\xE9"},
      {"#8364", "\xE2\x82\xAC", "\x80"},
      {"amp", "&", "&"},
      {"lt", "<", "<"},
      {"#1114111", "\xF4\x8F\xBF\xBF", nullptr},
      {"#x10FFFF", "\xF4\x8F\xBF\xBF", nullptr},
      {"#01114111", "\xF4\x8F\xBF\xBF", nullptr},
      {"#0", nullptr, nullptr},
      {"#55296", nullptr, nullptr},
      {"#1114112", nullptr, nullptr},
      {"#X41", nullptr, nullptr},
      {"ampx", nullptr, nullptr},
      {"#65", "A", "A"},
  };
  std::string doc = "<a>";
  // Three rounds of the 16 forms give 48 references, so each form returns after all the others
  // have been seen.
  for (int round = 0; round < 3; ++round) {
    for (const Form& f : kForms) doc += std::string("&") + f.ref + ";";
  }
  doc += "</a>";
  // What the page has for the last plane's last character, once, from an engine of its own
  // (the system's default character, one for each UTF-16 unit or one for both).
  std::string astral;
  {
    // A separate engine, so that finding this value leaves nothing behind in the one under test.
    XMLEngine one;
    one.BuildDOM = true;
    one.CodePage = 1252;
    const std::string single = "<a>&#x10FFFF;</a>";
    ASSERT_EQ(one.ParseBuffer(single.data(), static_cast<int32_t>(single.size())), 0);
    ASSERT_EQ(one.CheckEndState(true), 0);
    ASSERT_EQ(one.SelectRecord(one.Root()), 0);
    astral = one.GetXText();
    // An empty value would make the comparisons below wrong without showing why.
    ASSERT_FALSE(astral.empty());
  }
  XMLEngine e;
  XMLRecorder rec;
  e.Events = &rec;
  e.BuildDOM = true;
  // The first page returns at the end, so values left from either page would show in the next
  // pass.
  for (const int32_t codePage : {65001, 1252, 65001}) {
    // The replacing pass comes first. If the engine remembered the handler's "R" as the value of a
    // reference, the plain pass after it would show it.
    for (const bool replace : {true, false}) {
      std::string text;
      for (int round = 0; round < 3; ++round) {
        for (const Form& f : kForms) {
          const char* value = codePage == 65001 ? f.utf8 : f.ansi;
          // The handler is asked for every reference, even one that stands for no character, so
          // the expected text of this pass is 48 times "R".
          if (replace) {
            text += "R";
          } else if (value) {
            text += value;
          } else if (codePage == 1252 && f.utf8) {
            // The character is valid but has no fixed form in page 1252, so the value measured
            // above is expected.
            text += astral;
          } else {
            // A reference that gives nothing is kept with its ampersand and semicolon, so "#0"
            // stays "&#0;".
            text += std::string("&") + f.ref + ";";
          }
        }
      }
      e.Reset();
      e.CodePage = codePage;
      rec.replaceEntity = replace ? "R" : "";
      ASSERT_EQ(e.ParseBuffer(doc.data(), static_cast<int32_t>(doc.size())), 0);
      ASSERT_EQ(e.CheckEndState(true), 0);
      EXPECT_EQ(DumpTree(e), "a {} '" + text + "'\n") << codePage << " " << replace;
    }
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// A value quoted with one quote character keeps the other one as text, in the events and the
// tree, in HTML and in strict mode, read whole and in pieces.
TEST(XMLEngineAttributes, ValuesKeepTheOtherQuoteCharacter) {
  // The four attributes put the other quote character around, inside and alone in a value; y is a
  // single apostrophe, the shortest value that could be mistaken for an opening quote.
  const std::string doc = "<p title='\"q\"' alt=\"it's\" x='a\"b' y=\"'\">t</p>";
  const char* tree = "p {} @title=\"q\" @alt=it's @x=a\"b @y=' 't'\n";
  for (const auto& setup :
       {std::function<void(XMLEngine&)>(HtmlTree), std::function<void(XMLEngine&)>(Tree)}) {
    for (size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(piece);
      XMLEngine e;
      XMLRecorder rec;
      rec.engine = &e;
      e.Events = &rec;
      setup(e);
      int code = 0;
      // piece is this round's own copy, so replacing zero by the full length does not touch the
      // list. Here zero again means the whole document.
      if (piece == 0) piece = doc.size();
      for (size_t i = 0; i < doc.size() && code == 0; i += piece)
        code = e.ParseBuffer(doc.data() + i, static_cast<int32_t>(std::min(piece, doc.size() - i)));
      if (code == 0) code = e.CheckEndState(true);
      ASSERT_EQ(0, code) << e.ErrorText.CStr();
      // A position of 0 asks that the log begin with this line, so the start event must come first
      // and carry the values without their outer quotes.
      EXPECT_EQ(0u, rec.log.find("S{}p|p title=\"q\" alt=it's x=a\"b y='\n")) << rec.log;
      // The tree must agree with the events, and must be the same for both setups and for each
      // piece size.
      EXPECT_EQ(tree, DumpTree(e));
    }
  }
}

}  // namespace
}  // namespace tavrel

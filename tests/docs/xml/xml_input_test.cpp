// XMLEngine input: one document in every Unicode encoding, with and without byte-order mark,
// gives one tree under UTF-8 and 1252, whole and byte by byte; lenient HTML gives the element
// and text sequence of python's html.parser; the XMLParser configuration keys.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/config_setting.h"
#include "docs/xml/xml_engine.h"
#include "docs/xml/xml_parser.h"
#include "docs/xml/xml_test_util.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::DumpTree;
using test::XMLRecorder;

// Takes the sequence length from the lead byte alone, so the input must be whole, well-formed
// UTF-8. For E2 82 AC, n is 3 and the lead gives 2; adding six bits twice gives 0x82, then 0x20AC.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

// The encoding numbers are those of InputEncoding: 1 is UTF-8, 2 and 3 are UTF-16 LE and BE, 4 and
// 5 are UTF-32 LE and BE.
std::string Encode(const std::u32string& text, int encoding, bool bom) {
  std::string out;
  auto put16 = [&](uint32_t u) {
    if (encoding == 2) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    } else {
      out += static_cast<char>(u >> 8);
      out += static_cast<char>(u & 0xFF);
    }
  };
  auto put32 = [&](uint32_t u) {
    for (int k = 0; k < 4; ++k) {
      // Little-endian shifts run 0, 8, 16, 24 and big-endian ones 24, 16, 8, 0, so the same loop
      // writes both orders.
      const int shift = encoding == 4 ? 8 * k : 8 * (3 - k);
      out += static_cast<char>((u >> shift) & 0xFF);
    }
  };
  // The mark is added as the character U+FEFF before encoding, so each encoding produces its own
  // form: EF BB BF for UTF-8, FF FE for UTF-16LE, FE FF for UTF-16BE.
  std::u32string all = bom ? std::u32string(1, 0xFEFF) + text : text;
  for (char32_t cp : all) {
    if (encoding == 1) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    } else if (encoding <= 3) {
      // Characters beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
      // upper ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
      if (cp >= 0x10000) {
        put16(0xD800 + ((cp - 0x10000) >> 10));
        put16(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        put16(cp);
      }
    } else {
      put32(cp);
    }
  }
  return out;
}

// Parses the bytes in steps of piece, which must be above 0 or the loop would not advance. A
// failure is returned as text, so in a comparison it shows up as a mismatch that carries the error
// code.
std::string TreeOf(const std::string& bytes, int encoding, int32_t codePage, size_t piece) {
  XMLEngine e;
  e.BuildDOM = true;
  e.CodePage = codePage;
  e.InputEncoding = encoding;
  for (size_t i = 0; i < bytes.size(); i += piece) {
    const int r =
        e.ParseBuffer(bytes.data() + i, static_cast<int32_t>(std::min(piece, bytes.size() - i)));
    if (r) return "error " + std::to_string(r);
  }
  if (int r = e.CheckEndState(true)) return "error " + std::to_string(r);
  return DumpTree(e);
}

TEST(XMLInput, EveryUnicodeEncodingGivesOneTree) {
  // The text has characters of one, two, three and four UTF-8 bytes, and the last kind also needs
  // a surrogate pair in UTF-16.
  const std::u32string doc = Decode(
      "<r a=\"\xC3\xA9\xE2\x82\xAC\">x\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80<b>\xC3\xBF</b></r>");
  // This result is checked against a literal first, because the comparisons below take their
  // expected tree from the engine itself. The piece size 1000 exceeds the document, so it goes in
  // with one call.
  EXPECT_EQ(TreeOf(Encode(doc, 1, false), 1, 65001, 1000),
            "r {} @a=\xC3\xA9\xE2\x82\xAC 'x\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'\n"
            ".b {} '\xC3\xBF'\n");
  // A character beyond the first plane has no 1252 form: one default character per unit or
  // one for the pair, as the platform's conversion does it.
  const std::string in1252 = TreeOf(Encode(doc, 1, false), 1, 1252, 1000);
  EXPECT_TRUE(in1252 == "r {} @a=\xE9\x80 'x\xE9 \x80 ?'\n.b {} '\xFF'\n" ||
              in1252 ==
                  "r {} @a=\xE9\x80 'x\xE9 \x80 ?"
                  "?'\n.b {} '\xFF'\n")
      << in1252;
  for (int32_t codePage : {65001, 1252}) {
    const std::string expected = TreeOf(Encode(doc, 1, false), 1, codePage, 1000);
    for (int encoding = 1; encoding <= 5; ++encoding) {
      for (bool bom : {false, true}) {
        const std::string bytes = Encode(doc, encoding, bom);
        // Pieces of 1 and 3 bytes split UTF-16 units, surrogate pairs and UTF-32 units between
        // calls, so the engine has to carry an unfinished character over to the next call.
        for (size_t piece : {bytes.size(), size_t{1}, size_t{3}}) {
          EXPECT_EQ(TreeOf(bytes, encoding, codePage, piece), expected)
              << "encoding " << encoding << " bom " << bom << " piece " << piece << " cp "
              << codePage;
        }
      }
    }
  }
  // A mark of the other byte order switches the UTF-16 reading.
  EXPECT_EQ(TreeOf(Encode(doc, 3, true), 2, 65001, 1000),
            TreeOf(Encode(doc, 1, false), 1, 65001, 1000));
}

TEST(XMLInput, ParseTextRefusesUTF16) {
  XMLParser p;
  p.Reset();
  const char* answer = nullptr;
  EXPECT_EQ(p.ConfigText("UseEncoding=UTF-16LE", &answer), 0);
  EXPECT_EQ(p.Parse("<a/>"), 306);
  EXPECT_STREQ(p.LastErrorText.CStr(), "UTF-16 support not currently available.");
  // The engine accepts the same encoding when given a length. The 8 bytes are four UTF-16LE units,
  // including the zero after '>', which a zero-terminated text could not carry.
  EXPECT_EQ(p.Engine().ParseBuffer("<\0a\0/\0>\0", 8), 0);
}

TEST(XMLInput, EncodingNames) {
  struct Name {
    const char* set;
    int32_t before;
    int32_t after;
    const char* answer;
  };
  // A bare UTF-16 or UTF-32 keeps the byte order already in use, so 3 stays 3. Starting from UTF-8
  // there is no order to keep, and the setting drops to 0, as it does for ISO-8859-1.
  const Name names[] = {
      {"utf-8", 0, 1, "UTF-8"},       {"UTF-16le", 0, 2, "UTF-16LE"},
      {"UTF-16BE", 0, 3, "UTF-16BE"}, {"utf-32le", 0, 4, "UTF-32LE"},
      {"UTF-32BE", 0, 5, "UTF-32BE"}, {"UTF-16", 3, 3, "UTF-16BE"},
      {"UTF-16", 1, 0, "ASCII"},      {"UTF-32", 4, 4, "UTF-32LE"},
      {"ISO-8859-1", 1, 0, "ASCII"},
  };
  for (const Name& n : names) {
    XMLEngine e;
    e.InputEncoding = n.before;
    e.UseEncoding(n.set);
    EXPECT_EQ(e.InputEncoding, n.after) << n.set;
    EXPECT_STREQ(e.EncodingName(), n.answer) << n.set;
  }
}

TEST(XMLParserConfig, KeysAndAnswerForms) {
  XMLParser p;
  p.Reset();
  const char* answer = nullptr;
  struct Query {
    const char* key;
    const char* answer;
  };
  // A key without = asks for the current value. Some switches answer True or False and others 1 or
  // 0, and callers see these exact strings, so each form is fixed here.
  const Query defaults[] = {
      {"IgnoreBadAttributePrefixes", "True"},
      {"IgnoreBadElementPrefixes", "True"},
      {"AllowMoreThanOneRoot", "True"},
      {"AllowTextOutsideRoot", "True"},
      {"IncludeUnknownPrefixes", "False"},
      {"CacheContent", "1"},
      {"KeepOriginalText", "1"},
      {"DisableEvalEntityEvent", "False"},
      {"HTMLComments", "0"},
      {"UseEncoding", "ASCII"},
      {"PreserveWhitespace", "False"},
      {"ErrorOnEmptyAttr", "False"},
      {"XPathCaseSensitive", "False"},
      {"AllowLeadingDigit", "False"},
      {"ValidateLessThanSign", "True"},
      {"AllowReservedCharacters", "False"},
  };
  for (const Query& q : defaults) {
    ASSERT_EQ(p.ConfigText(q.key, &answer), 0) << q.key;
    EXPECT_STREQ(answer, q.answer) << q.key;
  }
  // False on one prefix flag clears all four.
  EXPECT_EQ(p.ConfigText("AllowTextOutsideRoot=False", &answer), 0);
  EXPECT_EQ(p.Engine().PrefixFlags, 0u);
  // With all flags cleared, setting one must bring back that bit alone.
  EXPECT_EQ(p.ConfigText("IgnoreBadElementPrefixes=True", &answer), 0);
  EXPECT_EQ(p.Engine().PrefixFlags, kIgnoreBadElementPrefixes);
  // The value is given as True but read back as 1: the form of the answer belongs to the key, not
  // to the text that set it.
  EXPECT_EQ(p.ConfigText("HTMLComments=True", &answer), 0);
  p.ConfigText("HTMLComments", &answer);
  EXPECT_STREQ(answer, "1");
  EXPECT_EQ(p.ConfigText("ErrorOnEmptyAttr=True", &answer), 0);
  p.ConfigText("ErrorOnEmptyAttr", &answer);
  EXPECT_STREQ(answer, "True");
  // This must come before the parse, which meets an element name starting with a digit. BuildDOM
  // is likewise needed beforehand, since SetXPath below searches the tree.
  EXPECT_EQ(p.ConfigText("AllowLeadingDigit=True", &answer), 0);
  p.Engine().BuildDOM = true;
  EXPECT_EQ(p.Parse("<r><1a x='1'/></r>"), 0);
  EXPECT_EQ(p.Flush(true), 0);
  EXPECT_EQ(p.SetXPath("/r/1a"), 0);
  EXPECT_EQ(p.ConfigText("XSubTree", &answer), 0);
  // The subtree comes back as written, with its single quotes and the empty-element form kept.
  EXPECT_STREQ(answer, "<1a x='1'/>");
  EXPECT_EQ(p.ConfigText("CodePage=65001", &answer), 0);
  EXPECT_EQ(p.Engine().CodePage, 65001);
  p.ConfigText("CodePage", &answer);
  EXPECT_STREQ(answer, "65001");
  EXPECT_EQ(p.ConfigText("CacheContent=False", &answer), 0);
  EXPECT_EQ(p.ConfigText("XContents", &answer), 214);
  EXPECT_EQ(p.ConfigText("NoSuchKey", &answer), -1);
}

TEST(XMLHTML, MatchesPythonHTMLParser) {
  // Each document must stay on one line, because the script treats every line of in.txt as a
  // separate document and prints one line for it.
  const char* corpus[] = {
      "<script>if (a<b) x();</script><p>after</p>",
      "<p class=x id=\"y\" hidden>t</p>",
      "<ul><li>one<li>two</ul>",
      "<!-- a -- b --><div>x</div>",
      "<a href=/x/y>link</a> tail",
      "<br><img src='a.png' alt=''>text",
      "<SCRIPT>a</b>c</Script><i>z</i>",
      "<div data-x = \"1\"   title='q'>a < b</div>",
      "<table><tr><td>1<td>2</table>",
  };
  const std::string dir = test::PeerTempDir("xml-html");
  // The test writes its files through dir, while the command line uses the same directory as
  // PeerPath spells it for the peer.
  const std::string unix = test::PeerPath(dir);
  {
    std::ofstream script(dir + "/ref.py");
    // Text is gathered until the next tag or comment and stripped of white space, so the way a
    // parser splits it does not matter. The first document prints S script|T if(a<b)x();|E
    // script|S p|T after|E p. An attribute without a value prints as an empty one.
    script
        << "import sys, re\nfrom html.parser import HTMLParser\n"
           "class P(HTMLParser):\n"
           "  def __init__(s): super().__init__(convert_charrefs=False); s.out=[]; s.t=''\n"
           "  def flush(s):\n"
           "    t=re.sub(r'\\s+','',s.t)\n"
           "    if t: s.out.append('T '+t)\n"
           "    s.t=''\n"
           "  def handle_starttag(s,tag,attrs):\n"
           "    s.flush(); s.out.append('S '+tag+''.join(' %s=%s'%(k,v or '') for k,v in attrs))\n"
           "  def handle_endtag(s,tag): s.flush(); s.out.append('E '+tag)\n"
           "  def handle_data(s,d): s.t+=d\n"
           "  def handle_comment(s,d): s.flush(); s.out.append('C '+d)\n"
           "for line in open(sys.argv[1], encoding='utf-8'):\n"
           "  p=P(); p.feed(line.rstrip('\\n')); p.close(); p.flush(); print('|'.join(p.out))\n";
    std::ofstream in(dir + "/in.txt");
    for (const char* doc : corpus) in << doc << "\n";
  }
  // Both streams were closed at the end of the block above, so the script reads complete files.
  ASSERT_EQ(test::RunPeerCommand("python3 '" + unix + "/ref.py' '" + unix + "/in.txt' > '" + unix +
                                 "/out.txt'"),
            0);
  std::ifstream out(dir + "/out.txt");
  // Our events in the same form: lower-case names, texts without white space.
  class Sequence : public XMLNullEvents {
   public:
    XMLEngine* engine = nullptr;
    std::string out, text;
    // Turns the gathered text into one item, like flush in the script. Text made up only of white
    // space adds nothing, and byte-by-byte parsing gives the same item as parsing whole.
    void Flush() {
      std::string t;
      for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') t += c;
      }
      if (!t.empty()) Add(std::string("T ").append(t));
      text.clear();
    }
    void Add(const std::string& item) { out += (out.empty() ? "" : "|") + item; }
    static std::string Lower(std::string s) {
      // The cast matters because tolower is undefined for negative values, which a plain char can
      // hold beyond ASCII.
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }
    int Characters(const char* t, int32_t n) override {
      text.append(t, static_cast<size_t>(n));
      return 0;
    }
    // Pending text is flushed first to keep document order. The attributes are not passed in; they
    // are read from the engine during the event, so the engine pointer must be set before parsing.
    int StartElement(const char*, const char*, const char* q, bool) override {
      Flush();
      std::string item = std::string("S ").append(Lower(q));
      for (int32_t i = 0; i < engine->GetXAttrCount(); ++i) {
        item.append(" ").append(Lower(engine->GetXAttrName(i))).append("=");
        item.append(engine->GetXAttrValue(i));
      }
      Add(item);
      return 0;
    }
    int EndElement(const char*, const char*, const char* q, bool) override {
      Flush();
      Add(std::string("E ").append(Lower(q)));
      return 0;
    }
    int Comment(const char* t, int32_t n) override {
      Flush();
      Add(std::string("C ").append(t, static_cast<size_t>(n)));
      return 0;
    }
  };
  for (const char* doc : corpus) {
    std::string expected;
    // One line is read per document, outside the piece loop, so the whole and the byte-by-byte run
    // are held to the same expected sequence.
    ASSERT_TRUE(std::getline(out, expected));
    for (size_t piece : {size_t{0}, size_t{1}}) {
      XMLEngine e;
      Sequence seq;
      seq.engine = &e;
      e.Events = &seq;
      // The corpus is not well-formed XML: it has unquoted attribute values, unclosed li elements
      // and a comment containing a double hyphen. Lenient parsing and HTML comments are both
      // switched on for it.
      e.StrictXML = false;
      e.HTMLComments = true;
      const std::string d(doc);
      const size_t step = piece ? piece : d.size();
      for (size_t i = 0; i < d.size(); i += step) {
        ASSERT_EQ(e.ParseBuffer(d.data() + i, static_cast<int32_t>(std::min(step, d.size() - i))),
                  0);
      }
      // Elements such as br and li are still open at the end of some documents, and the check must
      // return 0 all the same.
      ASSERT_EQ(e.CheckEndState(false), 0);
      // Text after the last tag has no later event to flush it. Without this call the link
      // document would lose its final T tail.
      seq.Flush();
      EXPECT_EQ(seq.out, expected) << doc;
    }
  }
}

}  // namespace
}  // namespace tavrel

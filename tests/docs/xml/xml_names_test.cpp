// Element and attribute names beyond ASCII: read in every input encoding and by byte-sized
// pieces, the tree's names and values agree with lxml's, and names that XML does not allow are
// refused as lxml refuses them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docs/xml/xml_engine.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

// One line per element in document order: depth dots, the name, then " @name=value" per
// attribute and " 'text'".
void Lines(XMLEngine& e, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth), '.') + e.GetXElement();
  for (int32_t i = 0; i < e.GetXAttrCount(); ++i)
    out += std::string(" @") + e.GetXAttrName(i) + "=" + e.GetXAttrValue(i);
  out += std::string(" '") + e.GetXText() + "'\n";
  const int32_t self = e.Cursor();
  for (int32_t i = 1; i <= e.GetXChildCount(); ++i) {
    if (e.SelectNthChild(i, true) != 0) break;
    Lines(e, depth + 1, out);
    e.SelectRecord(self);
  }
}

// The document's code points in the input encoding (1 UTF-8, 2/3 UTF-16 LE/BE, 4/5 UTF-32).
std::string EncodeAs(const std::u32string& text, int encoding) {
  std::string out;
  auto unit16 = [&](uint32_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += encoding == 2 ? std::string{lo, hi} : std::string{hi, lo};
  };
  for (char32_t c : text) {
    const uint32_t cp = c;
    if (encoding <= 1) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 63));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 63));
        out += static_cast<char>(0x80 | (cp & 63));
      } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 63));
        out += static_cast<char>(0x80 | (cp >> 6 & 63));
        out += static_cast<char>(0x80 | (cp & 63));
      }
    } else if (encoding <= 3) {
      if (cp < 0x10000) {
        unit16(cp);
      } else {
        unit16(0xD800 + ((cp - 0x10000) >> 10));
        unit16(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        const int shift = encoding == 4 ? 8 * k : 24 - 8 * k;
        out += static_cast<char>(cp >> shift & 0xFF);
      }
    }
  }
  return out;
}

const std::u32string kDocuments[] = {
    U"<\u00E9l\u00E8ve note=\"x\" \u00E2ge=\"3\">t<nom>Zo\u00E9</nom></\u00E9l\u00E8ve>",
    U"<\u540D\u524D \u5C5E\u6027=\"\u5024\"><\u5B50/></\u540D\u524D>",
    U"<stra\u00DFe attr=\"1\"><\u0394\u03BF\u03BC\u03AE x\u00B7y=\"2\"/></stra\u00DFe>",
    U"<r><a\u0301b \u00F8=\"\u00FF\">\U00010400</a\u0301b><\U00020000/></r>",
    // Not names: a copyright sign, a multiplication sign, a combining mark at the start.
    U"<a\u00A9b/>",
    U"<r \u00D7=\"1\"/>",
    U"<r a\u00D7=\"1\"/>",
    U"<a\u00A9>x</a\u00A9>",
    U"<\u0301a/>",
};

// lxml's lines for each document (UTF-8 in, names and texts out as UTF-8), or "refused".
std::vector<std::string> LxmlLines() {
  const std::string dir = test::PeerTempDir("xmlnames");
  {
    std::ofstream docs(dir + "/docs");
    for (const std::u32string& doc : kDocuments) {
      for (unsigned char c : EncodeAs(doc, 1)) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        docs << hex;
      }
      docs << "\n";
    }
    std::ofstream script(dir + "/lines.py");
    script
        << "from lxml import etree\n"
           "def lines(e, d):\n"
           "  s='.'*d+e.tag+''.join(' @'+k+'='+v for k,v in e.attrib.items())\n"
           "  out=[s+\" '\"+(e.text or '')+\"'\"]\n"
           "  for c in e: out+=lines(c, d+1)\n"
           "  return out\n"
           "res=[]\n"
           "for h in open('docs').read().split():\n"
           "  try:\n"
           "    res.append(''.join(l+'\\n' for l in lines(etree.fromstring(bytes.fromhex(h)),0)))\n"
           "  except etree.XMLSyntaxError:\n"
           "    res.append('refused')\n"
           "open('out','w').write('\\0'.join(res))\n";
  }
  std::vector<std::string> out;
  if (test::RunPeerCommand("cd '" + test::PeerPath(dir) + "' && /usr/bin/python3 lines.py") != 0)
    return out;
  std::ifstream in(dir + "/out", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  for (std::string item; std::getline(all, item, '\0');) out.push_back(item);
  return out;
}

TEST(XMLNames, NamesBeyondASCIIAgreeWithLxmlInEveryEncoding) {
  const std::vector<std::string> expected = LxmlLines();
  ASSERT_EQ(expected.size(), std::size(kDocuments));
  for (size_t d = 0; d < std::size(kDocuments); ++d) {
    for (int encoding = 0; encoding <= 5; ++encoding) {
      for (size_t piece : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(testing::Message()
                     << "document " << d << " encoding " << encoding << " piece " << piece);
        // Encoding 0 passes bytes as they are: it cannot tell a character that is no name
        // character from one that is, so it takes the UTF-8 bytes of every name.
        if (encoding == 0 && expected[d] == "refused") continue;
        const std::string bytes = EncodeAs(kDocuments[d], encoding);
        XMLEngine e;
        e.BuildDOM = true;
        e.CodePage = 65001;
        e.InputEncoding = encoding;
        ASSERT_TRUE(e.StrictXML);
        int r = 0;
        const size_t step = piece ? piece : bytes.size();
        for (size_t i = 0; i < bytes.size() && r == 0; i += step)
          r = e.ParseBuffer(bytes.data() + i,
                            static_cast<int32_t>(std::min(step, bytes.size() - i)));
        if (r == 0) r = e.CheckEndState(true);
        if (expected[d] == "refused") {
          EXPECT_NE(r, 0);
          continue;
        }
        ASSERT_EQ(r, 0) << e.ErrorText.CStr();
        std::string ours;
        e.SelectRecord(0);
        Lines(e, 0, ours);
        EXPECT_EQ(ours, expected[d]);
      }
    }
  }
}

}  // namespace
}  // namespace tavrel

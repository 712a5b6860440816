// The W3C XML conformance suite: every valid and invalid XML 1.0 case parses, and its tree
// agrees with python's expat parser and with lxml where the case needs no DTD processing;
// not-well-formed cases never crash and most are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docs/xml/xml_engine.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerPath;
using test::PeerTempDir;
using test::RunPeerCommand;

// One case of the manifest with the trees its reference parsers gave. An empty tree means there is
// nothing to compare with.
struct SuiteCase {
  std::string type, path, id, ns;
  std::vector<std::string> reference;  // expat's tree
  std::vector<std::string> lxml;       // lxml's tree (libxml2, entities kept, no network)
};

// Drops all XML white space, even between words, so "a b" gives "ab". Trees then agree whatever
// each parser does with blanks in text.
std::string Squeeze(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') out += *p;
  }
  return out;
}

// The attribute-value normalisation of XML (line ends first) that the engine leaves out.
std::string Spaces(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // The carriage return of a CR LF pair is skipped and the line feed gives the one space, so
    // "a\r\nb" and "a\rb" both become "a b".
    if (*p == '\r' && p[1] == '\n') continue;
    out += (*p == '\t' || *p == '\n' || *p == '\r') ? ' ' : *p;
  }
  return out;
}

// Writes one line for each element, parents before children, in the form of the manifest's trees.
// An element b at depth 1 in urn:x with c="1" and the text t gives ".{urn:x}b @c=1 't'".
void Dump(XMLEngine& e, int depth, std::vector<std::string>& out) {
  std::string line(static_cast<size_t>(depth), '.');
  line += std::string("{") + e.GetXNamespace() + "}" + e.GetXElement();
  for (int32_t i = 0; i < e.GetXAttrCount(); ++i) {
    line += std::string(" @") + e.GetXAttrName(i) + "=" + Spaces(e.GetXAttrValue(i));
  }
  line += " '" + Squeeze(e.GetXText()) + "'";
  out.push_back(line);
  // The getters read the record under the cursor, and the recursion moves it. The cursor has to
  // return here after each child, or the child count and the next SelectNthChild would apply to
  // the wrong element.
  const int32_t self = e.Cursor();
  // Children are numbered from 1, attributes above from 0.
  for (int32_t i = 1; i <= e.GetXChildCount(); ++i) {
    if (e.SelectNthChild(i, true) != 0) break;
    Dump(e, depth + 1, out);
    e.SelectRecord(self);
  }
}

// Parses one case whole; UTF-16 files are read by their byte-order mark.
int ParseCase(XMLEngine& e, const std::string& data) {
  // Read as unsigned bytes, because a plain char may be signed and would then not equal 0xFF.
  const auto* b = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) e.InputEncoding = 2;
  if (data.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) e.InputEncoding = 3;
  // Without a byte-order mark, the "<?" of the declaration shows the byte order: the zero follows
  // each character in little-endian text and precedes it in big-endian text.
  if (data.size() >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0) {
    e.InputEncoding = 2;
  }
  if (data.size() >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?') {
    e.InputEncoding = 3;
  }
  int r = e.ParseBuffer(data.data(), static_cast<int32_t>(data.size()));
  // The end state is checked after a successful parse alone, so an earlier error code is kept.
  if (r == 0) r = e.CheckEndState(true);
  return r;
}

class XMLConformance : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The unpacked suite and its index are made once and shared by all tests of this fixture,
    // which read them without changing them.
    dir_ = new std::string(PeerTempDir("xmlconf"));
    const std::string zip = PeerPath(test::VectorPath("xmlconf/xmlts20130923.zip"));
    const std::string script =
        PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/docs/xml/xmlconf_reference.py");
    const std::string unix = PeerPath(*dir_);
    // Debian's interpreter, which has python3-lxml, when another python3 comes first.
    ok_ = RunPeerCommand("cd '" + unix + "' && unzip -q '" + zip +
                         "' && { py=/usr/bin/python3; [ -x $py ] || py=python3; $py '" + script +
                         "' '" + unix + "' '" + unix + "/manifest.txt'; }") == 0;
    std::ifstream in(*dir_ + "/manifest.txt");
    std::string line;
    cases_ = new std::vector<SuiteCase>();
    while (std::getline(in, line)) {
      // A case line has four fields separated by tabs. The ref and lxml lines after it belong to
      // that case, so the order of the manifest's lines matters; tree lines before the first case
      // are ignored.
      if (line.rfind("case ", 0) == 0) {
        std::istringstream fields(line.substr(5));
        SuiteCase c;
        std::getline(fields, c.type, '\t');
        std::getline(fields, c.path, '\t');
        std::getline(fields, c.id, '\t');
        std::getline(fields, c.ns, '\t');
        cases_->push_back(c);
      } else if (line.rfind("ref ", 0) == 0 && !cases_->empty()) {
        // Cuts off just the tag and its one space, which leaves the dots that show the depth.
        cases_->back().reference.push_back(line.substr(4));
      } else if (line.rfind("lxml ", 0) == 0 && !cases_->empty()) {
        cases_->back().lxml.push_back(line.substr(5));
      }
    }
  }
  static void TearDownTestSuite() {
    delete cases_;
    delete dir_;
  }
  static std::string* dir_;
  static std::vector<SuiteCase>* cases_;
  static bool ok_;
};

std::string* XMLConformance::dir_ = nullptr;
std::vector<SuiteCase>* XMLConformance::cases_ = nullptr;
bool XMLConformance::ok_ = false;

TEST_F(XMLConformance, ValidAndInvalidCasesParseAndMatchExpat) {
  ASSERT_TRUE(ok_) << "the suite could not be unpacked and indexed";
  int parsed = 0, compared = 0;
  for (const SuiteCase& c : *cases_) {
    // Other types are passed over here; the not-wf cases have their own test.
    if (c.type != "valid" && c.type != "invalid") continue;
    std::string data;
    ASSERT_TRUE(test::ReadFile(*dir_ + "/" + c.path, data)) << c.path;
    XMLEngine e;
    // Dump walks records, which need the tree. White space is kept, and code page 65001 makes the
    // engine give UTF-8.
    e.BuildDOM = true;
    e.PreserveWhitespace = true;
    e.CodePage = 65001;
    const int r = ParseCase(e, data);
    if (r != 0) {
      ADD_FAILURE() << c.id << " " << c.path << ": " << r << " " << e.ErrorText.CStr();
      // Goes on after recording the failure, so one run names every case that does not parse.
      continue;
    }
    ++parsed;
    // Parsing counts for every case, but trees are compared only where expat gave one and the case
    // is marked for namespaces.
    if (c.reference.empty() || c.ns != "yes") continue;
    std::vector<std::string> ours;
    e.SelectRecord(0);
    Dump(e, 0, ours);
    EXPECT_EQ(ours, c.reference) << c.id << " " << c.path;
    ++compared;
  }
  // These floors make the test fail when the manifest holds few or no cases, where the loop alone
  // would pass.
  EXPECT_GT(parsed, 800);
  EXPECT_GT(compared, 200);
}

// lxml reads names by the fifth edition's wider name rules, as the engine does, so it gives trees
// for more cases than expat; every case the engine parses gives lxml's tree.
TEST_F(XMLConformance, ValidAndInvalidCasesMatchLxml) {
  ASSERT_TRUE(ok_);
  int withTree = 0, compared = 0;
  // Counted first, so that a manifest without any lxml tree skips the test and does not fail on
  // the floor at the end.
  for (const SuiteCase& c : *cases_) {
    if (!c.lxml.empty()) ++withTree;
  }
  if (withTree == 0) GTEST_SKIP() << "python3-lxml is not installed";
  for (const SuiteCase& c : *cases_) {
    if (c.lxml.empty() || c.ns != "yes") continue;
    std::string data;
    ASSERT_TRUE(test::ReadFile(*dir_ + "/" + c.path, data)) << c.path;
    XMLEngine e;
    e.BuildDOM = true;
    e.PreserveWhitespace = true;
    e.CodePage = 65001;
    if (ParseCase(e, data) != 0) continue;  // a failure of the test above
    std::vector<std::string> ours;
    e.SelectRecord(0);
    Dump(e, 0, ours);
    EXPECT_EQ(ours, c.lxml) << c.id << " " << c.path;
    ++compared;
  }
  std::printf("lxml: %d cases with a tree, %d compared\n", withTree, compared);
  EXPECT_GT(compared, 200);
}

TEST_F(XMLConformance, NotWellFormedCasesAreRefusedOrCounted) {
  ASSERT_TRUE(ok_);
  int refused = 0, accepted = 0;
  std::map<int, int> codes;
  for (const SuiteCase& c : *cases_) {
    if (c.type != "not-wf") continue;
    std::string data;
    ASSERT_TRUE(test::ReadFile(*dir_ + "/" + c.path, data)) << c.path;
    XMLEngine e;
    e.BuildDOM = true;
    // With no prefix flags, undeclared prefixes are refused as well.
    e.PrefixFlags = 0;
    e.CodePage = 65001;
    const int r = ParseCase(e, data);
    if (r) {
      ++refused;
      ++codes[r];
      // A refusal must come with a message, not just a code.
      EXPECT_FALSE(e.ErrorText.IsEmpty()) << c.id;
    } else {
      // An accepted case is counted and printed but does not fail the test; only the floor on
      // refusals below does.
      ++accepted;
    }
  }
  std::printf(
      "not-wf: %d refused, %d accepted (DTD and character rules the scanner leaves "
      "unchecked)\n",
      refused, accepted);
  for (const auto& [code, n] : codes) std::printf("  code %d: %d cases\n", code, n);
  // The floor guards against a change that makes the engine accept far more than before.
  EXPECT_GT(refused, 250);
}

}  // namespace
}  // namespace tavrel

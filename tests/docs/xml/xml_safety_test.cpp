// XMLEngine safety: nothing is fetched or expanded, the tables refuse a 257th entry with a
// text naming the limit, handler values are never scanned again, and a failure keeps the tree
// stored so far.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "docs/xml/xml_engine.h"
#include "docs/xml/xml_test_util.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::DumpTree;
using test::XMLRecorder;

// The end check runs only after a clean scan, so the code that stopped the parse, including one
// returned by a handler, is what the caller sees.
int ParseAll(XMLEngine& e, const std::string& doc) {
  int r = e.ParseBuffer(doc.data(), static_cast<int32_t>(doc.size()));
  return r ? r : e.CheckEndState(true);
}

// Joins n copies of s; zero copies give an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The strict flag sets StrictXML and also decides whether the end check is asked. The error text
// is compared only when code is not 0.
struct LimitCase {
  const char* name;
  std::string doc;
  bool strict;
  int code;
  const char* error;
};

// Each limit is tested from the failing side, and depth and attributes also at exactly 256, so an
// off-by-one in either direction shows.
TEST(XMLLimits, TablesRefuseTheir257thEntry) {
  std::string attrs256, attrs257, ns257;
  for (int i = 0; i < 257; ++i) {
    const std::string a = " a" + std::to_string(i) + "='v'";
    // Both strings grow from the same name, so they differ only by a256, the entry that must be
    // refused.
    if (i < 256) attrs256 += a;
    attrs257 += a;
    ns257 += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  }
  // In the row with declarations over levels, each element adds two: 128 levels fill the 256
  // places and the 129th overflows. That depth is well under the element limit, so only the
  // declaration table can refuse it.
  const LimitCase cases[] = {
      {"256 deep", Repeat("<a>", 256) + Repeat("</a>", 256), true, 0, ""},
      {"257 deep", Repeat("<a>", 257) + Repeat("</a>", 257), true, 200,
       "Out of memory: more than 256 open elements."},
      {"257 deep html", Repeat("<a>", 257), false, 200,
       "Out of memory: elements nested deeper than 256 levels."},
      {"256 attributes", "<a" + attrs256 + "/>", true, 0, ""},
      {"257 attributes", "<a" + attrs257 + "/>", true, 200,
       "Out of memory: a tag has more than 256 attributes."},
      {"257 attributes html", "<a" + attrs257 + ">", false, 200,
       "Out of memory: a tag has more than 256 attributes."},
      {"257 declarations", "<a" + ns257 + "/>", true, 200,
       "Out of memory: more than 256 namespace declarations in scope."},
      {"declarations over levels", Repeat("<a xmlns:p='u' xmlns:q='v'>", 129), true, 200,
       "Out of memory: more than 256 namespace declarations in scope."},
  };
  for (const LimitCase& c : cases) {
    XMLEngine e;
    e.BuildDOM = true;
    e.StrictXML = c.strict;
    const int r = e.ParseBuffer(c.doc.data(), static_cast<int32_t>(c.doc.size()));
    // The HTML rows leave their elements open, so the end check is asked for strict rows only.
    const int end = r ? r : (c.strict ? e.CheckEndState(true) : 0);
    EXPECT_EQ(end, c.code) << c.name;
    if (c.code) {
      EXPECT_STREQ(e.ErrorText.CStr(), c.error) << c.name;
    }
    // The tree stored before the failure stays readable.
    if (std::string(c.name).find("deep") != std::string::npos) {
      // The row's name selects this check: a new row gets it only if its name contains "deep".
      EXPECT_NE(e.Root(), 0) << c.name;
    }
  }
}

// Each level refers ten times to the one below, so lol9 would expand to 10^9 copies of "lol",
// about 3 GB. The reference has to stay as written, and the bounds tie the records and the event
// log to the size of the input.
TEST(XMLSafety, BillionLaughsStaysSmall) {
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  doc += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
  for (int i = 2; i <= 9; ++i) {
    doc += "<!ENTITY lol" + std::to_string(i) + " \"" +
           Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">";
  }
  doc += "]><lolz>&lol9;</lolz>";
  XMLEngine e;
  XMLRecorder rec;
  e.Events = &rec;
  e.BuildDOM = true;
  ASSERT_EQ(ParseAll(e, doc), 0) << e.ErrorText.CStr();
  // Record 0 puts the cursor on the top element before its text is read.
  e.SelectRecord(0);
  EXPECT_STREQ(e.GetXText(), "&lol9;");
  EXPECT_LE(e.Records().Length(), static_cast<int32_t>(doc.size()));
  EXPECT_LE(rec.log.size(), doc.size() * 2);
}

// The marker file really exists and is named by a general entity, used in an attribute and in
// text, and by a parameter entity. Had any of them been read, its contents would show up in the
// log or the records.
TEST(XMLSafety, ExternalEntityIsNotRead) {
  const std::string dir = test::MakeTempDir("xml-xxe");
  const std::string marker = dir + "/marker.txt";
  {
    std::ofstream out(marker);
    out << "SECRET-MARKER-5c1d";
  }
  const std::string doc = "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" + marker +
                          "\"><!ENTITY % p SYSTEM \"" + marker +
                          "\"> %p;]><r a=\"&xxe;\">&xxe;</r>";
  // Runs once with events alone and once with the tree, as the two deliver text by different
  // routes.
  for (bool tree : {false, true}) {
    XMLEngine e;
    XMLRecorder rec;
    e.Events = &rec;
    e.BuildDOM = tree;
    ASSERT_EQ(ParseAll(e, doc), 0) << e.ErrorText.CStr();
    EXPECT_EQ(rec.log.find("SECRET"), std::string::npos);
    EXPECT_NE(rec.log.find("C&xxe;"), std::string::npos);
    if (tree) {
      EXPECT_EQ(DumpTree(e), "r {} @a=&xxe; '&xxe;'\n");
      // The records contain zero bytes, so the string is built with an explicit length; from the
      // pointer alone the search would end at the first zero.
      EXPECT_EQ(std::string(e.Records().CStr(), e.Records().Length()).find("SECRET"),
                std::string::npos);
    }
  }
}

// The script lets the system pick a port, publishes it in a file, and accepts with a 0.2 second
// timeout so that it notices the stop file. It gives up after 60 seconds, so a failed assertion
// doesn't leave it running for good.
TEST(XMLSafety, DoctypeOnLoopbackIsNotFetched) {
  // A listener on loopback counts the connections it gets while the document is read.
  const std::string dir = test::PeerTempDir("xml-dtd");
  // The same folder under the name the peer command sees; this program keeps using dir.
  const std::string unix = test::PeerPath(dir);
  const std::string script =
      "import socket,sys,time\n"
      "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen(5); s.settimeout(0.2)\n"
      "open(sys.argv[1]+'/port.tmp','w').write(str(s.getsockname()[1]))\n"
      "import os; os.rename(sys.argv[1]+'/port.tmp', sys.argv[1]+'/port')\n"
      "n=0; end=time.time()+60\n"
      "while time.time()<end and not os.path.exists(sys.argv[1]+'/stop'):\n"
      "  try:\n"
      "    c,_=s.accept(); n+=1; c.close()\n"
      "  except socket.timeout: pass\n"
      "open(sys.argv[1]+'/count.tmp','w').write(str(n))\n"
      "os.rename(sys.argv[1]+'/count.tmp', sys.argv[1]+'/count')\n";
  {
    std::ofstream out(dir + "/listen.py");
    out << script;
  }
  ASSERT_EQ(
      test::RunPeerCommand("python3 '" + unix + "/listen.py' '" + unix + "' >/dev/null 2>&1 &"), 0);
  // Both files appear whole (written aside, then renamed); a loaded machine may take a while.
  std::string port;
  // Waits at most 600 times 50 ms, or 30 seconds. The listener must be up before the parse, since
  // a count of zero means nothing without it.
  for (int i = 0; i < 600 && !test::ReadFile(dir + "/port", port); ++i) {
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(port.empty());
  const std::string url = "http://127.0.0.1:" + port + "/x.dtd";
  // The address serves as the document type's system identifier and as a namespace name, and
  // neither may cause a connection.
  const std::string doc =
      "<!DOCTYPE r PUBLIC \"-//X//DTD X//EN\" \"" + url + "\"><r xmlns=\"" + url + "\">&ent;</r>";
  XMLEngine e;
  XMLRecorder rec;
  e.Events = &rec;
  e.BuildDOM = true;
  ASSERT_EQ(ParseAll(e, doc), 0);
  // Shows that the declaration was scanned and reported, so the zero below isn't due to a parse
  // that skipped it.
  EXPECT_NE(rec.log.find("MDOCTYPE r PUBLIC"), std::string::npos);
  { std::ofstream(dir + "/stop") << "1"; }
  std::string count;
  // The script writes its count only after its loop has ended, so the stop file has to exist
  // before this wait.
  for (int i = 0; i < 600 && !test::ReadFile(dir + "/count", count); ++i) {
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(count, "0");
}

// A handler whose value holds markup and references: it is text, never scanned again.
TEST(XMLSafety, HandlerValuesAreText) {
  XMLEngine e;
  XMLRecorder rec;
  rec.replaceEntity = "<b>&amp;&x;</b>";
  e.Events = &rec;
  e.BuildDOM = true;
  ASSERT_EQ(ParseAll(e, "<a t='&y;'>&x;</a>"), 0);
  // The replacement for both references appears literally: no b element in the dump, and &amp; not
  // turned into an ampersand.
  EXPECT_EQ(DumpTree(e), "a {} @t=<b>&amp;&x;</b> '<b>&amp;&x;</b>'\n");
  e.DisableEvalEntityEvent = true;
  // Reset clears the engine for a second document, but the recorder is a separate object and its
  // log has to be emptied by hand.
  e.Reset();
  rec.log.clear();
  ASSERT_EQ(ParseAll(e, "<a>&x;</a>"), 0);
  EXPECT_EQ(DumpTree(e), "a {} '&x;'\n");
  // The recorder writes an entity event as a line starting with an ampersand. If the first
  // ampersand in the log is the one inside "C&x;", no such line came before the text.
  EXPECT_EQ(rec.log.find('&'), rec.log.find("C&x;") + 1);
}

// The second start event belongs to b, so the parse ends there and the handler's 777 comes back
// unchanged. With no declarations, a is stored right after the 16-byte empty namespace record,
// hence the root at 16.
TEST(XMLSafety, HandlerCodesStopTheParse) {
  XMLEngine e;
  XMLRecorder rec;
  rec.stopAt = 2;
  rec.stopCode = 777;
  e.Events = &rec;
  e.BuildDOM = true;
  EXPECT_EQ(ParseAll(e, "<a><b/><c/></a>"), 777);
  EXPECT_STREQ(e.ErrorText.CStr(), "xmlpimpl: unknown error");
  EXPECT_EQ(e.Root(), 16);
}

// The recorder calls back into the engine from inside StartElement. The declaration of p isn't
// listed as an attribute, and the line for b ends right after its slash, so nothing carries over
// from a. BuildDOM isn't set here, as the attributes don't come from a tree.
TEST(XMLSafety, AttributesAreLiveDuringStartElement) {
  XMLEngine e;
  XMLRecorder rec;
  rec.engine = &e;
  e.Events = &rec;
  e.PrefixFlags = 0;
  ASSERT_EQ(ParseAll(e, "<a xmlns:p='u' p:x='1' y=\"2\"><b/></a>"), 0);
  EXPECT_NE(rec.log.find("S{}a|a x=1 y=2\n"), std::string::npos) << rec.log;
  EXPECT_NE(rec.log.find("S{}b|b|/\n"), std::string::npos) << rec.log;
}

}  // namespace
}  // namespace tavrel

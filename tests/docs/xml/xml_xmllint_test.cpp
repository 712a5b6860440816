// Our verdict on small documents, one or more for each error code of the scanner, against
// xmllint's: a document we refuse is one xmllint refuses (or reports a namespace error for),
// and the well-formed ones pass both.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "docs/xml/xml_engine.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

TEST(XMLLint, VerdictsAgree) {
  struct Case {
    const char* doc;
    int code;
  };
  const Case cases[] = {
      {"<a>1 &lt; 2</a>", 0},
      {"<?xml version=\"1.0\"?><!DOCTYPE a><a x='1'><!-- c --><![CDATA[<]]></a>", 0},
      {"<p:a xmlns:p='urn:p' p:x='1' xml:lang='en'/>", 0},
      {"<a>t</b>", 201},
      {"<a:b/>", 202},
      {"<a p:x=\"1\"/>", 203},
      {"<a>1 < 2</a>", 204},
      {"<a>&</a>", 204},
      {"<a \"x\"/>", 204},
      {"<!-- a -- b --><a/>", 204},
      {"<a></a/>", 204},
      {"<a><b></b>", 206},
      {"<a/><b/>", 211},
      {"<a/>x", 212},
  };
  const std::string dir = test::PeerTempDir("xmllint");
  const std::string unix = test::PeerPath(dir);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    const std::string name = "/doc" + std::to_string(i) + ".xml";
    {
      std::ofstream out(dir + name, std::ios::binary);
      out << c.doc;
    }
    XMLEngine e;
    e.BuildDOM = true;
    e.PrefixFlags = 0;
    int r = e.ParseBuffer(c.doc, static_cast<int32_t>(std::strlen(c.doc)));
    if (r == 0) r = e.CheckEndState(true);
    EXPECT_EQ(r, c.code) << c.doc << ": " << e.ErrorText.CStr();
    // xmllint's exit status, or 1 when it reports a namespace error on a well-formed text.
    const int lint =
        test::RunPeerCommand("xmllint --noout '" + unix + name + "' 2>'" + unix + name + ".err'");
    std::string err;
    test::ReadFile(dir + name + ".err", err);
    const bool refused = lint != 0 || err.find("namespace error") != std::string::npos;
    EXPECT_EQ(refused, c.code != 0) << c.doc << ": " << err;
  }
}

}  // namespace
}  // namespace tavrel

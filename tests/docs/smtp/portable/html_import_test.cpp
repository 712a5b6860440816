/*
 * Runs HTML through ImportHTML and checks its two results: the HTML with local references changed
 * to cid: links, and the plain text derived from it. References that get embedded also land in the
 * image table the importer carries, so ImageCount is checked along with the text. Refused
 * references go to FireImportError and the import still succeeds. Options such as SetExcludeTags,
 * ConvertImgData2CID and ParseHTML are set before the import they are meant for.
 */
#include "docs/smtp/portable/html_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/smtp/portable/smtp_peer_support.h"

namespace tavrel {
namespace {

// Collects the reports as "code text" and returns 0, with which the import runs on to the end, as
// the tests below show.
class RecordingImport : public HTMLImport {
 public:
  int FireImportError(int code, const char* text) override {
    errors.push_back(std::to_string(code) + " " + text);
    return 0;
  }
  std::vector<std::string> errors;
};

// The rows cover entities, white space, quoting and references. A relative name is embedded,
// whereas a web address, a cid: link, a LINK starting with "/" and a name under a web BASE stay as
// written. In the image row "a&amp;b.png" is decoded first, so the ampersand gives 38 and the dot
// 46, and both quotings share one id.
TEST(HTMLImport, RewritesReferencesAndDerivesThePlainText) {
  const struct {
    const char* source;
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>a &lt; b &amp;&nbsp;c</p>", "<p>a &lt; b &amp;&nbsp;c</p>", "\r\n\r\na < b & c"},
      {"<div>one   two\r\n three</div>", "<div>one   two\r\n three</div>", "\r\none two three"},
      {"<pre>  x\r\n  y</pre>", "<pre>  x\r\n  y</pre>", "  x\r\n  y"},
      {"<img src=\"a&amp;b.png\"><img src='a&amp;b.png'>",
       "<img src=\"cid:a38b46png\"><img src=\"cid:a38b46png\">", ""},
      {"<IMG SRC=\"http://example.org/y.png\">", "<IMG SRC=\"http://example.org/y.png\">", ""},
      {"<base href=\"http://example.org/\"><img src=\"y.png\">",
       "<base href=\"http://example.org/\"><img src=\"y.png\">", ""},
      {"<img src=\"cid:given\">", "<img src=\"cid:given\">", ""},
      {"<link rel=\"stylesheet\" href=\"s.css\"><link href=\"/abs.css\">",
       "<link rel=\"stylesheet\" href=\"cid:s46css\"><link href=\"/abs.css\">", ""},
      {"<table><tr><td background=\"t.css\">x</td><td background=\"T.JPG\">y</td></tr></table>",
       "<table><tr><td background=\"cid:t46css\">x</td><td background=\"cid:T46JPG\">y</td></tr>"
       "</table>",
       "\r\n  x  y"},
      {"<a title=\"a&quot;b'c\" href=\"mailto:x@example.org\">m</a>",
       "<a title=\"a&quot;b'c\" href=\"mailto:x@example.org\">m</a>", "m"},
      {"<script>var a = 1;</script><b>kept</b>", "<script></script><b>kept</b>", "kept"},
      {"<!-- note --><p>x</p>", "<!-- note --><p>x</p>", "\r\n\r\nx"},
      {"<p title='\"q\"' lang=\"it's\">x</p>", "<p title='\"q\"' lang=\"it's\">x</p>", "\r\n\r\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    RecordingImport import;
    // The list is split at commas, blanks around names are trimmed and empty items dropped, as the
    // joined form at the end shows. With script excluded its text disappears, but the empty
    // element stays in the HTML.
    ASSERT_EQ(0, import.SetExcludeTags(" script , ,STYLE"));
    ASSERT_EQ(0, import.ImportHTML(c.source, 0));
    EXPECT_STREQ(c.html, import.HTMLText.CStr());
    EXPECT_STREQ(c.text, import.PlainText.CStr());
    EXPECT_EQ(std::vector<std::string>{}, import.errors);
  }
  // A reader sees the same tags, attributes and text in the source and the rewritten HTML
  // (the excluded element's text aside).
  std::vector<std::string> pages;
  // Source and result are pushed as neighbours, which is why the comparison below walks the
  // answers two at a time.
  for (const auto& c : cases) {
    if (std::string(c.source).find("<script>") != std::string::npos) continue;
    RecordingImport import;
    ASSERT_EQ(0, import.ImportHTML(c.source, 0));
    pages.push_back(c.source);
    pages.push_back(import.HTMLText.CStr());
  }
  const auto answers = test::ReadBlocksWithPeer(pages, "html");
  ASSERT_EQ(pages.size(), answers.size());
  for (size_t i = 0; i < answers.size(); i += 2) EXPECT_EQ(answers[i], answers[i + 1]) << pages[i];
  // A fresh importer shows that the names are returned cleaned up but in the letter case they were
  // given.
  HTMLImport import;
  ASSERT_EQ(0, import.SetExcludeTags(" script , ,STYLE"));
  ByteString joined;
  ASSERT_EQ(0, import.GetExcludeTags(joined));
  EXPECT_STREQ("script,STYLE", joined.CStr());
}

// A rejected local name is left in the HTML and reported once; that covers an encoded zero byte,
// network and device paths, and reserved names such as CON, even with an extension or inside a
// folder. Percent codes are decoded before the check. A mailto: or javascript: value is no file
// reference, so it is left alone without a report.
TEST(HTMLImport, LocalNamesAreEmbeddedUnlessTheyNameNoOrdinaryFile) {
  const struct {
    const char* value;
    bool embedded;
    bool error;
  } cases[] = {
      {"a.png", true, false},
      {"C:\\img\\a.gif", true, false},
      {"../up.png", true, false},
      {"file:///C:/x.png", true, false},
      {"%2e%2e%5cx.png", true, false},
      {"%00x.png", false, true},
      {"\\\\127.0.0.1\\c$\\x.png", false, true},
      {"//host/x.png", false, true},
      {"\\\\?\\C:\\x.png", false, true},
      {"\\\\.\\pipe\\x", false, true},
      {"CON", false, true},
      {"COM1.png", false, true},
      {"img/lpt3.txt.png", false, true},
      {"mailto:x@example.org", false, false},
      {"javascript:alert(1)", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RecordingImport import;
    const std::string source = std::string("<img src=\"").append(c.value).append("\">");
    ASSERT_EQ(0, import.ImportHTML(source.c_str(), 0));
    const std::string html = import.HTMLText.CStr();
    // Embedding shows in two places that have to agree: the cid: link in the HTML and the entry in
    // the image table.
    EXPECT_EQ(c.embedded, html.find("src=\"cid:") != std::string::npos) << html;
    EXPECT_EQ(c.embedded ? 1 : 0, import.ImageCount());
    EXPECT_EQ(c.error ? 1u : 0u, import.errors.size());
    if (c.error) {
      EXPECT_EQ(0u, import.errors[0].find("-1 Local file not embedded: "));
    }
  }
}

TEST(HTMLImport, FullTablesKeepTheReferenceAsWritten) {
  std::string source;
  // The names run from f0.png to f256.png, one more than the table holds, so just the last is
  // refused.
  for (int i = 0; i < 257; ++i)
    source.append("<img src=\"f").append(std::to_string(i)).append(".png\">");
  RecordingImport import;
  ASSERT_EQ(0, import.ImportHTML(source.c_str(), 0));
  EXPECT_EQ(256, import.ImageCount());
  EXPECT_EQ((std::vector<std::string>{"-1 Too many embedded files: f256.png"}), import.errors);
  // The import still returns 0, and the refused reference keeps its original name instead of
  // pointing at a part that does not exist.
  EXPECT_NE(std::string::npos, std::string(import.HTMLText.CStr()).find("<img src=\"f256.png\">"));
}

// By default the HTML comes back unchanged. With the switch on, the two equal images share one
// entry and one id, while the utf8 URI, which is not base64, is reported and its src left empty.
TEST(HTMLImport, DataImagesAreEmbeddedOnlyWhenAsked) {
  const char* source =
      "<img src=\"data:image/png;base64,YWJj\"><img src=\"data:image/png;base64,YWJj\">"
      "<img src=\"data:image/png;utf8,abc\">";
  RecordingImport off;
  ASSERT_EQ(0, off.ImportHTML(source, 0));
  EXPECT_STREQ(source, off.HTMLText.CStr());
  EXPECT_EQ(0, off.ImageCount());
  RecordingImport on;
  on.ConvertImgData2CID = 1;
  ASSERT_EQ(0, on.ImportHTML(source, 0));
  EXPECT_EQ(1, on.ImageCount());
  EXPECT_STREQ(
      "<img src=\"cid:data-image47png-sha1-A9993E364706816ABA3E25717850C26C9CD0D89D\">"
      "<img src=\"cid:data-image47png-sha1-A9993E364706816ABA3E25717850C26C9CD0D89D\">"
      "<img src=\"\">",
      on.HTMLText.CStr());
  EXPECT_EQ(
      (std::vector<std::string>{"-1 Failed to convert IMG data to CID: data:image/png;utf8,abc"}),
      on.errors);
  // The next import forgets the data the last one took from data: URIs.
  ASSERT_EQ(0, on.ImportHTML("<p>x</p>", 0));
  // The same importer is used again, so a count above 0 would mean that the last message's images
  // leak into this one.
  EXPECT_EQ(0, on.ImageCount());
}

// An encoding the HTML declares holds for its own import only: the engine is set back to ASCII.
TEST(HTMLImport, TheEngineEndsInASCII) {
  // The reference engine is set to ASCII directly, so the test compares with whatever name and
  // input encoding the engine itself uses for it.
  XMLEngine ascii;
  ascii.UseEncoding("ASCII");
  for (const char* source : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><p>x</p>", "<p>y</p>"}) {
    SCOPED_TRACE(source);
    RecordingImport import;
    ASSERT_EQ(0, import.ImportHTML(source, 0));
    // The first source declares UTF-8 and the second declares nothing, and both must leave the
    // engine in the same state.
    EXPECT_STREQ(ascii.EncodingName(), import.ImportEngine.EncodingName());
    EXPECT_EQ(ascii.InputEncoding, import.ImportEngine.InputEncoding);
  }
}

// With parsing off no reference is looked at, so a local image name that would otherwise be
// embedded stays as it is and the table remains empty.
TEST(HTMLImport, ParseHTMLOffSendsTheSourceUnchanged) {
  RecordingImport import;
  import.ParseHTML = 0;
  ASSERT_EQ(0, import.ImportHTML("<img src=\"a.png\">", 0));
  EXPECT_STREQ("<img src=\"a.png\">", import.HTMLText.CStr());
  EXPECT_EQ(0, import.ImageCount());
}

}  // namespace
}  // namespace tavrel

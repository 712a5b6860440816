// Images of the result pages given as files: an SVG inline, anything else as a base64 data URL
// with a line break after every 64 characters (checked against openssl's base64), a missing
// file as no element.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "oauth/client/oauth_client.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& data) {
  const std::string path = dir + "\\" + name;
  std::ofstream(path, std::ios::binary) << data;
  return path;
}

// openssl's base64 of the file, with CRLF line ends; the last line ends with one only when full.
std::string OpenSSLBase64(const std::string& path) {
  const std::string out = path + ".b64";
  EXPECT_EQ(test::RunPeerCommand("openssl base64 -in '" + test::PeerPath(path) + "' -out '" +
                                 test::PeerPath(out) + "'"),
            0);
  std::ifstream in(out, std::ios::binary);
  std::string text, line, last;
  while (std::getline(in, line)) {
    text += line + "\r\n";
    last = line;
  }
  if (!last.empty() && last.size() != 64) text.resize(text.size() - 2);
  return text;
}

TEST(OAuthImages, FilesBecomeDataURLsOrInlineSVG) {
  const std::string dir = test::PeerTempDir("oauth-images");
  OAuthClient c;
  ByteString out;
  for (size_t size : {size_t{0}, size_t{1}, size_t{48}, size_t{100}, size_t{200000}}) {
    std::string data;
    for (size_t i = 0; i < size; ++i) data += static_cast<char>((i * 7 + 3) & 0xff);
    const std::string path = WriteFile(dir, "logo" + std::to_string(size) + ".png", data);
    ASSERT_EQ(c.BuildImageElement(path.c_str(), out), 0);
    EXPECT_EQ(std::string(out.CStr(), out.Length()),
              "<img src=\"data:image/png;base64," + OpenSSLBase64(path) + "\" />")
        << size;
  }
  // An SVG comes inline, from the ANSI code page into UTF-8.
  const std::string svg = WriteFile(dir, "logo.svg", "<svg><text>caf\xe9</text></svg>");
  ASSERT_EQ(c.BuildImageElement(svg.c_str(), out), 0);
  EXPECT_STREQ(out.CStr(), "<svg><text>caf\xc3\xa9</text></svg>");
  // ".SVG" is not ".svg".
  const std::string upper = WriteFile(dir, "logo.SVG", "<svg/>");
  ASSERT_EQ(c.BuildImageElement(upper.c_str(), out), 0);
  EXPECT_EQ(std::string(out.CStr()).rfind("<img src=\"data:image/png;base64,", 0), 0u);
  // No such file: no element, no error.
  ASSERT_EQ(c.BuildImageElement((dir + "\\missing.png").c_str(), out), 0);
  EXPECT_STREQ(out.CStr(), "");
  ASSERT_EQ(c.BuildImageElement("https://example.com/i.png", out), 0);
  EXPECT_STREQ(out.CStr(), "<img src=\"https://example.com/i.png\" />");
}

TEST(OAuthImages, TheResultPageCarriesTheFileImage) {
  const std::string dir = test::PeerTempDir("oauth-page-image");
  OAuthClient c;
  c.ResponseProductImage.AssignCStr(WriteFile(dir, "p.svg", "<svg id=\"p\"/>").c_str());
  c.ResponseProductURL.AssignCStr("https://product/");
  ByteString page;
  ASSERT_EQ(c.BuildResultPage("Done", "Close this window.", page), 0);
  EXPECT_NE(std::string(page.CStr())
                .find("              <a href=\"https://product/\">\n"
                      "              <svg id=\"p\"/>\n"),
            std::string::npos)
      << page.CStr();
}

}  // namespace
}  // namespace tavrel

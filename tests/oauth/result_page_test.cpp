// The result page of the redirect server.
#include "oauth/result_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(ResultPage, OrderAndOptionalParts) {
  ResultPageTexts t;
  t.heading = "Done <b>";
  t.message = "Close me";
  ByteString out;
  ASSERT_EQ(BuildResultPage(t, out), 0);
  std::string page = out.CStr();
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                       "  <title>Done <b></title>\n  <style>\n", 0),
            0u);
  EXPECT_NE(page.find("</style>\n</head>\n<body>\n  <div id=\"main\">\n"), std::string::npos);
  EXPECT_NE(page.find("          <div class=\"result-header\">Done <b></div>\n"
                      "          <div class=\"result-body\">\n            <div class=\"result-text\">\n"
                      "              <p>Close me</p>\n"),
            std::string::npos);
  EXPECT_EQ(page.find("product-icon\">"), std::string::npos);
  EXPECT_EQ(page.find("Help</a>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 15), "</body>\n</html>");
  t.productImage = "<img src=\"http://p/i.png\" />";
  t.productURL = "http://p";
  t.companyImage = "<svg/>";
  t.companyURL = "http://c";
  t.helpURL = "http://h";
  t.licenseURL = "http://l";
  ASSERT_EQ(BuildResultPage(t, out), 0);
  page = out.CStr();
  EXPECT_NE(page.find("            <div class=\"product-icon\">\n              <a href=\"http://p\">\n"
                      "              <img src=\"http://p/i.png\" />\n              </a>\n"),
            std::string::npos);
  EXPECT_NE(page.find("            <div class=\"logo\">\n              <a href=\"http://c\">\n"
                      "                <svg/>\n"),
            std::string::npos);
  EXPECT_NE(page.find("            <a href=\"http://h\" target=\"_blank\">Help</a>\n"
                      "            <a href=\"http://l\" target=\"_blank\">License</a>\n"),
            std::string::npos);
}

TEST(ResultPage, ImageElements) {
  ByteString out;
  EXPECT_EQ(BuildImageURLElement("https://x/y.png", out), 0);
  EXPECT_STREQ(out.CStr(), "<img src=\"https://x/y.png\" />");
  EXPECT_EQ(BuildImageURLElement("C:\\logo.png", out), 1);
  const std::string bytes(100, '\x01');
  ASSERT_EQ(BuildImageDataElement(ByteString(bytes.data(), 100), false, out), 0);
  const std::string text = out.CStr();
  EXPECT_EQ(text.rfind("<img src=\"data:image/png;base64,AQEB", 0), 0u);
  EXPECT_EQ(text.find("\r\n"), 32u + 64u);
  ASSERT_EQ(BuildImageDataElement(ByteString("<svg/>"), true, out), 0);
  EXPECT_STREQ(out.CStr(), "<svg/>");
}

}  // namespace
}  // namespace tavrel

// The result page of the redirect server.
#include "oauth/result_page.h"

#include <cstring>

#include "core/codec/base64.h"

namespace tavrel {

namespace {

const char kStyleSheet[] =
    "  <style>\n"
    "    body { font-size: 16px; font-family: \"Segoe UI\", \"Helvetica Neue\", Tahoma, Arial, "
    "Verdana, sans-serif; color: #373f43; margin: 0; padding: 0; width: 100%; height: 100%; }\n"
    "    img { width: 100%; }\n"
    "    a { color: #177cb8; text-decoration: none; }\n"
    "    .header { width: 100%; padding: 10px 0; }\n"
    "    .menu { list-style: none; margin: 0; padding: 0; }\n"
    "    .row { width: 100%; overflow: hidden; }\n"
    "    .section { padding: 20px 0; }\n"
    "    .submenu { list-style: none; padding-left: 15px; }\n"
    "    .footer { width: 100%; padding: 10px 0; font-size: 13px; }\n"
    "    .result { position: absolute; left: 50%; top: calc(50% - 50px); width: calc(100% - "
    "40px); max-width: 500px; padding: 20px; transform: translate(-50%, -50%); }\n"
    "    @media (max-width: 900px) { .result { top: 50%; } }\n"
    "    .result-container { border-radius: 5px; border: 1px solid #cecece; }\n"
    "    .result-header { font-weight: bold; text-align: center; padding: 15px 30px; "
    "border-bottom: 1px solid #cecece; }\n"
    "    .result-body { padding: 50px 30px 30px; }\n"
    "    .result-body p { font-size: 15px; text-align: center; }\n"
    "    .product-icon { width: 150px; margin: 30px auto 60px; }\n"
    "    .result-legal { font-size: 13px; padding: 10px; }\n"
    "    .result-legal .logo { width: 120px; float: left; }\n"
    "    .result-legal .right { float: right; }\n"
    "    .result-legal .right a { color: #aeaeae; margin: 0 5px; }\n"
    "    </style>\n";

class PageWriter {
 public:
  explicit PageWriter(ByteString& out) : out_(out) {}
  void Text(const char* text) {
    if (!rc_) rc_ = out_.AppendCStr(text ? text : "");
  }
  // A line of the form before + value + after.
  void Line(const char* before, const char* value, const char* after) {
    Text(before);
    Text(value);
    Text(after);
  }
  void Spaces(int n) {
    if (!rc_) rc_ = out_.AppendRepeated(' ', n);
  }
  int Result() const { return rc_; }

 private:
  ByteString& out_;
  int rc_ = 0;
};

bool HasText(const char* text) { return text && *text; }

}  // namespace

int BuildResultPage(const ResultPageTexts& t, ByteString& out) {
  out.Clear();
  PageWriter w(out);
  w.Text("<!DOCTYPE html>\n");
  w.Text("<html xmlns=\"http://www.w3.org/1999/xhtml\">\n");
  w.Text("<head>\n");
  w.Line("  <title>", t.heading, "</title>\n");
  w.Text(kStyleSheet);
  w.Text("</head>\n<body>\n  <div id=\"main\">\n    <div class=\"container\">\n");
  w.Text("      <div class=\"result\">\n        <div class=\"result-container\">\n");
  w.Line("          <div class=\"result-header\">", t.heading, "</div>\n");
  w.Text("          <div class=\"result-body\">\n");
  if (HasText(t.productImage)) {
    w.Text("            <div class=\"product-icon\">\n");
    w.Line("              <a href=\"", t.productURL, "\">\n");
    w.Spaces(14);
    w.Line("", t.productImage, "\n");
    w.Text("              </a>\n            </div>\n");
  }
  w.Text("            <div class=\"result-text\">\n");
  w.Line("              <p>", t.message, "</p>\n");
  w.Text("            </div>\n          </div>\n        </div>\n");
  w.Text("        <div class=\"result-legal\">\n          <div class=\"left\" >\n");
  if (HasText(t.companyImage)) {
    w.Text("            <div class=\"logo\">\n");
    w.Line("              <a href=\"", t.companyURL, "\">\n");
    w.Spaces(16);
    w.Line("", t.companyImage, "\n");
    w.Text("              </a>\n            </div>\n");
  }
  w.Text("          </div>\n          <div class=\"right\">\n");
  if (HasText(t.helpURL)) w.Line("            <a href=\"", t.helpURL, "\" target=\"_blank\">Help</a>\n");
  if (HasText(t.licenseURL)) {
    w.Line("            <a href=\"", t.licenseURL, "\" target=\"_blank\">License</a>\n");
  }
  w.Text("          </div>\n        </div>\n      </div>\n    </div>\n  </div>\n</body>\n</html>");
  return w.Result();
}

int BuildImageURLElement(const char* source, ByteString& out) {
  out.Clear();
  if (!source || (std::strncmp(source, "http://", 7) != 0 && std::strncmp(source, "https://", 8) != 0)) {
    return 1;
  }
  int rc = out.AppendCStr("<img src=\"");
  if (!rc) rc = out.AppendCStr(source);
  return rc ? rc : out.AppendCStr("\" />");
}

int BuildImageDataElement(const ByteString& content, bool svg, ByteString& out) {
  out.Clear();
  if (svg) return out.AssignString(content);
  int rc = out.AppendCStr("<img src=\"data:image/png;base64,");
  if (!rc) rc = Base64Encode(out, content.CStr(), content.Length(), true, 64, false);
  return rc ? rc : out.AppendCStr("\" />");
}

}  // namespace tavrel

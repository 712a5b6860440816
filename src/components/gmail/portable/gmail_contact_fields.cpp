#include "components/gmail/portable/gmail_contact_fields.h"

#include <cstring>

#include "components/gmail/portable/gmail_bodies.h"
#include "components/gmail/portable/gmail_reader.h"
#include "core/text/text_utils.h"
#include "docs/json/json_parser.h"

namespace tavrel {

namespace {

constexpr char kInvalidPath[] = "Error: Invalid JSON path.";
constexpr char kInvalidValue[] = "Invalid value.";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The JSON number grammar (RFC 8259 section 6), blanks around allowed.
bool IsJSONNumber(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') ++p;
  if (*p == '0') {
    ++p;
  } else if (IsDigit(*p)) {
    while (IsDigit(*p)) ++p;
  } else {
    return false;
  }
  if (*p == '.') {
    ++p;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

int Fail(EngineBase& engine, int code, const char* text) {
  engine.SetLastErrorAndCode(code, text);
  return code;
}

int ParseRaw(EngineBase& engine, JSONParser& parser, const GmailContact& c, int32_t options) {
  int rc = GmailParseJSON(parser, c.rawJSON.CStr(), c.rawJSON.Length(), options);
  return rc ? Fail(engine, rc, parser.LastErrorText.CStr()) : 0;
}

int MoveTo(EngineBase& engine, JSONParser& parser, const char* path) {
  int rc = parser.SetXPath(path);
  return rc ? Fail(engine, rc, parser.LastErrorText.CStr()) : 0;
}

}  // namespace

int GmailGetContactField(EngineBase& engine, const GmailContact& c, const char* path,
                         ByteString& value) {
  JSONParser parser;
  if (int rc = ParseRaw(engine, parser, c, 3)) return rc;
  if (int rc = MoveTo(engine, parser, path ? path : "")) return rc;
  const char* text = parser.Document().GetXSubTree();
  const std::size_t n = path ? std::strlen(path) : 0;
  if (n == 0 || path[n - 1] != ']') {
    const char* colon = std::strchr(text, ':');
    if (colon) text = colon + 1;
  }
  return value.AssignCStr(text);
}

int GmailSetContactField(EngineBase& engine, GmailContact& c, const char* path, const char* value,
                         int32_t type) {
  path = path ? path : "";
  value = value ? value : "";
  // A number text that is no JSON number would go into the body as it is.
  if (type == kJSONNumber && !IsJSONNumber(value))
    return Fail(engine, kJSONErrorBadArgument, kInvalidValue);
  const char* slash = std::strrchr(path, '/');
  if (!slash) return Fail(engine, kResultGmailBadArgument, kInvalidPath);
  JSONParser parser;
  if (int rc = ParseRaw(engine, parser, c, 0)) return rc;
  const TextString parent(path, static_cast<int32_t>(slash - path));
  const char* step = slash + 1;
  if (int rc = MoveTo(engine, parser, parent.CStr())) return rc;
  JSONDocument& doc = parser.Document();
  const bool parentNull =
      std::strcmp(doc.GetXText(), "null") == 0 && doc.Cursor() && doc.Cursor()->type == kJSONNull;
  if (step[0] != '[') {
    if (parentNull) {
      if (int rc = parser.SetValue("{}", kJSONObject))
        return Fail(engine, rc, parser.LastErrorText.CStr());
    }
    bool found = false;
    parser.TrySetXPath(path, &found);
    if (!found) {
      if (int rc = MoveTo(engine, parser, parent.CStr())) return rc;
      if (int rc = parser.InsertProperty(step, "null", kJSONNull, 3))
        return Fail(engine, rc, parser.LastErrorText.CStr());
    }
  } else {
    if (parentNull) {
      if (int rc = parser.SetValue("[]", kJSONArray))
        return Fail(engine, rc, parser.LastErrorText.CStr());
    }
    const int32_t n = StrToInt(step + 1);
    if (doc.Cursor() && doc.Cursor()->type == kJSONArray && n == doc.GetXChildCount() + 1) {
      if (int rc = parser.InsertValue("null", kJSONNull, 3))
        return Fail(engine, rc, parser.LastErrorText.CStr());
    }
  }
  if (int rc = MoveTo(engine, parser, path)) return rc;
  if (int rc = parser.SetValue(value, type)) return Fail(engine, rc, parser.LastErrorText.CStr());
  if (int rc = parser.WriteDocument()) return Fail(engine, rc, parser.LastErrorText.CStr());
  return c.SetJSON(parser.Output().CStr(), parser.Output().Length());
}

}  // namespace tavrel

/*
 * Parses a response body as JSON or XML by its content type and reads values from it by path.
 * ParseBody records in kind which document it filled, and GetResponseText follows kind, so a body
 * has to be parsed before its values are read. ServiceErrorText runs both steps itself and
 * therefore replaces the document held until then. Parser failures return the parser's code and
 * copy its message to the caller's error text.
 */
#include "components/amazonses/portable/aws_response.h"

#include <cstring>

namespace tavrel {
namespace {

bool Holds(const char* text, const char* part) {
  return text && std::strstr(text, part) != nullptr;
}

// Returns the code it was given, so the parser's error is what the caller sees, whatever becomes
// of the copy.
int CopyError(int code, const char* text, ByteString& errorText) {
  errorText.AssignCStr(text ? text : "");
  return code;
}

}  // namespace

// Searches for a part of the text, so parameters do no harm: "application/json; charset=utf-8"
// matches through "/json". A null type matches nothing.
bool IsJSONContentType(const char* contentType) {
  return Holds(contentType, "/json") || Holds(contentType, "x-amz-json");
}

bool IsXMLContentType(const char* contentType) {
  return Holds(contentType, "/xml");
}

AWSResponse::AWSResponse() {
  ResetDocuments();
}

// BuildDOM is set after the resets, so the tree is switched on whatever they do to the setting.
void AWSResponse::ResetDocuments() {
  kind = kXML;
  json_.Reset();
  json_.BuildDOM = true;  // the readers move the cursor back and forth over the tree
  xml_.Reset();
  xml_.ResetEngine(true);
  xml_.Engine().BuildDOM = true;
}

// JSON is tested first. A content type that is neither returns 0 with kind and both documents
// untouched, so success alone does not mean that something was parsed.
int AWSResponse::ParseBody(const char* contentType, const char* body, int32_t length,
                           ByteString& errorText) {
  if (IsJSONContentType(contentType)) {
    kind = kJSON;
    int r = json_.Parse(body, length);
    // Catches a text that stops before its document is complete; it runs only after a clean parse,
    // so the first error is the one reported.
    if (!r) r = json_.CheckEndState();
    return r ? CopyError(r, json_.LastErrorText.CStr(), errorText) : 0;
  }
  if (!IsXMLContentType(contentType)) return 0;
  kind = kXML;
  // The XML parser reads a zero-terminated text: a NUL inside the body ends the document there,
  // which the end check then reports, never a read beyond the body.
  ByteString text(body, length);
  int r = xml_.Parse(text.CStr());
  if (!r) r = xml_.Flush(true);
  return r ? CopyError(r, xml_.LastErrorText.CStr(), errorText) : 0;
}

// A path that is not there gives 0 and an empty out, the same as an empty value; callers cannot
// tell the two apart.
int AWSResponse::GetResponseText(const char* path, ByteString& out, ByteString& errorText) {
  out.Clear();
  if (kind == kJSON) {
    if (!json_.TrySetXPath(path)) return 0;
    if (int r = json_.SetXPath(path)) return CopyError(r, json_.LastErrorText.CStr(), errorText);
    if (int r = out.AssignCStr(json_.GetXText())) return r;
    // The text still has its quotes here, so a JSON null is four characters while the string
    // "null" is six and is kept.
    if (out.Length() == 4 && std::memcmp(out.CStr(), "null", 4) == 0) {
      out.Clear();
    } else if (out.Length() >= 2 && out.CharAt(0) == '"' && out.CharAt(out.Length() - 1) == '"') {
      if (int r = out.Mid(1, out.Length() - 1)) return r;
    }
    return 0;
  }
  if (!xml_.Engine().TryXPath(path)) return 0;
  if (int r = xml_.SetXPath(path)) return CopyError(r, xml_.LastErrorText.CStr(), errorText);
  return out.AssignCStr(xml_.Engine().GetXText());
}

// index counts from 0 and paths from 1: prefix "/r/m", index 0 and suffix "id" read "/r/m[1]/id".
// Widening before the addition keeps the largest index from overflowing.
int AWSResponse::GetResponseTextIndexed(const char* prefix, int32_t index, const char* suffix,
                                        ByteString& out, ByteString& errorText) {
  ByteString path(prefix ? prefix : "");
  int r = path.AppendByte('[');
  if (!r) r = path.AppendInt64(int64_t{index} + 1);
  if (!r) r = path.AppendCStr("]/");
  if (!r) r = path.AppendCStr(suffix ? suffix : "");
  if (r) return r;
  return GetResponseText(path.CStr(), out, errorText);
}

// Works on the XML document whatever kind says. There is no probe as in GetResponseText, so a path
// that cannot be set is an error; children is 0 then.
int AWSResponse::MoveTo(const char* path, int32_t& children, ByteString& errorText) {
  children = 0;
  if (int r = xml_.SetXPath(path)) return CopyError(r, xml_.LastErrorText.CStr(), errorText);
  children = xml_.Engine().GetXChildCount();
  if (children < 0) children = 0;
  return 0;
}

// Code "Throttling" and message "Rate exceeded" give "Throttling:Rate exceeded"; without a code
// the message stands alone. An empty out with result 0 means no service error was found.
int AWSResponse::ServiceErrorText(const char* contentType, const char* body, int32_t length,
                                  const char* codePath, const char* messagePath, ByteString& out) {
  out.Clear();
  if (length <= 0) return 0;
  ByteString ignored, code, message;
  if (!IsJSONContentType(contentType) && !IsXMLContentType(contentType)) return 0;
  // A body that does not parse carries no service error: the HTTP client's own code stands.
  if (ParseBody(contentType, body, length, ignored)) return 0;
  if (int r = GetResponseText(codePath, code, ignored)) return r;
  if (int r = GetResponseText(messagePath, message, ignored)) return r;
  if (code.IsEmpty()) return out.AssignString(message);
  int r = out.AssignString(code);
  if (!r) r = out.AppendByte(':');
  if (!r) r = out.AppendString(message);
  return r;
}

}  // namespace tavrel

#include "oauth/jwt_text.h"

#include <cstring>

#include "docs/json/json_escape.h"

namespace tavrel {

namespace {

constexpr uint32_t kCodePageUTF8 = 65001;  // bytes from 127 up pass unchanged

}  // namespace

int BeginJSONObject(ByteString& out) {
  out.Clear();
  return out.AppendByte('{');
}

int JSONEscapeAppend(ByteString& out, const char* value) {
  if (!value) return 0;
  return JSONEscapeString(out, value, static_cast<int32_t>(std::strlen(value)), kCodePageUTF8,
                          true);
}

int AppendJSONStringMember(ByteString& out, const char* name, const char* value) {
  if (!value || !*value) return 0;
  int rc = out.AppendByte('"');
  if (!rc) rc = out.AppendCStr(name);
  if (!rc) rc = out.AppendCStr("\":\"");
  if (!rc) rc = JSONEscapeAppend(out, value);
  if (!rc) rc = out.AppendCStr("\",");
  return rc;
}

int AppendJSONIntMember(ByteString& out, const char* name, int64_t number) {
  int rc = out.AppendByte('"');
  if (!rc) rc = out.AppendCStr(name);
  if (!rc) rc = out.AppendCStr("\":");
  if (!rc) rc = out.AppendInt64(number);
  if (!rc) rc = out.AppendByte(',');
  return rc;
}

int EndJSONObject(ByteString& out) {
  while (out.Length() > 0 && out.CStr()[out.Length() - 1] == ',') {
    if (int rc = out.DropLast()) return rc;
  }
  // A comma right after the opening brace can only come from a member that wrote nothing else.
  while (out.Length() > 1 && out.CStr()[1] == ',') {
    if (int rc = out.Erase(1, 1)) return rc;
  }
  if (out.Length() > 0 && out.CStr()[out.Length() - 1] == '}') return 0;
  return out.AppendByte('}');
}

}  // namespace tavrel

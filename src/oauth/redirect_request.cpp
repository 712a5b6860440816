// The redirect server's request reader, target and query split, and answers.
#include "oauth/redirect_request.h"

#include <cstdio>
#include <cstring>

#include "core/codec/url_coding.h"

namespace tavrel {

const char kFragmentResolverPath[] = "/OrvaneURLFragmentResolver";

void RedirectRequestReader::Reset() {
  line_.Clear();
  target_.Clear();
  body_.Clear();
  headerBytes_ = contentLength_ = 0;
  bodyMode_ = finished_ = false;
}

RedirectRead RedirectRequestReader::Finish(RedirectRead result) {
  finished_ = true;
  line_.Clear();
  return result;
}

RedirectRead RedirectRequestReader::Feed(const char* data, uint32_t length, bool lineComplete) {
  if (finished_) return RedirectRead::kIgnored;
  if (!data) length = 0;
  if (bodyMode_) {
    const uint32_t missing = static_cast<uint32_t>(contentLength_ - body_.Length());
    if (body_.Append(data, length < missing ? length : missing)) return Finish(RedirectRead::kTooLarge);
    if (body_.Length() < contentLength_) return RedirectRead::kMore;
    if (target_.AssignCStr("/")) return Finish(RedirectRead::kTooLarge);
    return Finish(RedirectRead::kRequest);
  }
  if (length > static_cast<uint32_t>(kRedirectMaxHeaders)) return Finish(RedirectRead::kTooLarge);
  headerBytes_ += static_cast<int32_t>(length);
  if (headerBytes_ > kRedirectMaxHeaders || line_.Length() + static_cast<int64_t>(length) > kRedirectMaxLine) {
    return Finish(RedirectRead::kTooLarge);
  }
  if (line_.Append(data, length)) return Finish(RedirectRead::kTooLarge);
  if (!lineComplete) return RedirectRead::kMore;
  return CompleteLine();
}

RedirectRead RedirectRequestReader::CompleteLine() {
  if (line_.EndsWith("\r")) line_.DropLast();
  if (line_.StartsWith("GET ")) {
    // A request line without its version yet: the next line joins it.
    if (line_.Length() <= 5 || line_.FindChar(' ', 5) < 0) return RedirectRead::kMore;
    const int32_t end = line_.FindChar(' ', 5);
    if (target_.Assign(line_.CStr() + 4, end - 4)) return Finish(RedirectRead::kTooLarge);
    return Finish(RedirectRead::kRequest);
  }
  if (line_.StartsWith("Content-Length:")) {
    const char* p = line_.CStr() + 15;
    while (*p == ' ' || *p == '\t') ++p;
    int64_t value = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      if (value > kRedirectMaxBody) return Finish(RedirectRead::kTooLarge);
      ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (p == digits || *p) return Finish(RedirectRead::kBadRequest);
    contentLength_ = static_cast<int32_t>(value);
  } else if (line_.IsEmpty() && contentLength_ >= 1) {
    bodyMode_ = true;
    return RedirectRead::kBodyStarts;
  }
  line_.Clear();
  return RedirectRead::kMore;
}

int SplitRedirectTarget(const ByteString& target, const ByteString& body, ByteString& path,
                        ByteString& query) {
  if (!body.IsEmpty()) {
    int rc = path.AssignString(target);
    return rc ? rc : query.AssignString(body);
  }
  const int32_t mark = target.FindChar('?', 1);
  if (mark < 0) {
    query.Clear();
    return path.AssignString(target);
  }
  int rc = query.Assign(target.CStr() + mark + 1, target.Length() - mark - 1);
  return rc ? rc : path.Assign(target.CStr(), mark);
}

int ParseRedirectQuery(const char* query, OAuthParams& params) {
  params.Clear();
  const char* p = query ? query : "";
  while (*p) {
    const char* end = std::strchr(p, '&');
    if (!end) end = p + std::strlen(p);
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (eq && eq > p && eq + 1 < end &&
        !std::memchr(eq + 1, '=', static_cast<size_t>(end - eq - 1))) {
      ByteString name(p, static_cast<int32_t>(eq - p));
      ByteString value(eq + 1, static_cast<int32_t>(end - eq - 1));
      int rc = URLDecode(value, false);
      if (!rc) rc = params.AddReceived(name.CStr(), value.CStr());
      if (rc) return rc;
    }
    p = *end ? end + 1 : end;
  }
  return 0;
}

int AssembleRedirectResponse(const ByteString& headers, const ByteString& body, ByteString& out) {
  out.Clear();
  int rc = 0;
  if (!headers.StartsWith("HTTP/")) rc = out.AppendCStr("HTTP/1.1 200 OK\r\n");
  if (!rc) rc = out.AppendString(headers);
  if (!rc && !headers.EndsWith("\r\n")) rc = out.AppendCStr("\r\n");
  if (!rc && !headers.Contains("Content-Length")) {
    rc = out.AppendCStr("Content-Length: ");
    if (!rc) rc = out.AppendInt(body.Length());
    if (!rc) rc = out.AppendCStr("\r\n");
  }
  if (!rc) rc = out.AppendCStr("\r\n");
  if (!rc) rc = out.AppendString(body);
  return rc;
}

int BuildFragmentResolverResponse(const char* scheme, const char* host, int32_t port,
                                  ByteString& out) {
  ByteString page;
  char target[600];
  std::snprintf(target, sizeof target, "              var getUrl = '%s://%.400s:%d%s?' + para\n",
                scheme, host, static_cast<int>(port), kFragmentResolverPath);
  const char* const lines[] = {
      "<!DOCTYPE html>\n",
      "<html lang=\"en\">\n",
      "    <HEAD>\n",
      "      <script>\n",
      "          window.onload = function(e) {\n",
      "              var url = window.location.href\n",
      "              var pos = url.indexOf('#')\n",
      "              var para = url.substring(pos + 1)\n",
      target,
      "              var http = new(this.XMLHttpRequest || ActiveXObject)('MSXML2.XMLHTTP.3.0');\n",
      "              http.open('GET', getUrl, true);\n",
      "              http.send(null);\n",
      "          }\n",
      "      </script>\n",
      "    </HEAD>\n",
      "    <body><h3 style='color:green;margin:30px'>OAuth Get Authorization Successful!</h3></body>\n",
      "</HTML>",
  };
  for (const char* line : lines) {
    if (int rc = page.AppendCStr(line)) return rc;
  }
  char head[128];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 200 OK\r\nContent-Length: %d\r\nContent-Type: text/html\r\n\r\n",
                static_cast<int>(page.Length()));
  int rc = out.AssignCStr(head);
  return rc ? rc : out.AppendString(page);
}

int BuildRefusalResponse(int status, ByteString& out) {
  const char* text = status == 413 ? "Payload Too Large" : "Bad Request";
  char head[160];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 %d %s\r\nConnection: Close\r\nContent-Length: %d\r\n\r\n%s", status,
                text, static_cast<int>(std::strlen(text)), text);
  return out.AssignCStr(head);
}

}  // namespace tavrel

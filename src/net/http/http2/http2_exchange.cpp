#include "net/http/http2/http2_exchange.h"

#include <cstring>

#include "core/text/format_string.h"
#include "net/http/http2/http2_names.h"

namespace tavrel {

bool HTTP2ALPNOffersH2(const char* alpn) {
  const char* p = alpn ? alpn : "";
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ',') ++p;
    const char* stop = p;
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    if (AsciiEqualsNoCase(start, static_cast<int32_t>(stop - start), "h2")) return true;
    if (*p == ',') ++p;
  }
  return false;
}

HTTP2Route HTTP2ChooseRoute(const char* alpn, bool allowFallback, const char* scheme,
                            const char** refusal) {
  if (alpn && *alpn && HTTP2ALPNOffersH2(alpn)) return HTTP2Route::kHTTP2;
  const char* s = scheme ? scheme : "";
  if (!allowFallback) {
    *refusal = kTextHTTP2NoFallback;
    return HTTP2Route::kRefused;
  }
  if (!AsciiEqualsNoCase(s, static_cast<int32_t>(std::strlen(s)), "https")) {
    *refusal = kTextHTTP2Plaintext;
    return HTTP2Route::kRefused;
  }
  return HTTP2Route::kFallback;
}

int HTTP2BuildHeaderList(const HTTP2RequestTarget& target, const ByteString& http1Head,
                         StringList& list, ByteString& sentHeaders) {
  list.Clear();
  // An IPv6 literal goes in brackets, as in the Host header, so its colons are not read as the
  // port's.
  const bool ipv6 = std::strchr(target.host, ':') != nullptr && target.host[0] != '[';
  ShortString authority;
  if (target.port == 80) {
    FormatToShortString(authority, ipv6 ? "[%s]" : "%s", target.host);
  } else {
    FormatToShortString(authority, ipv6 ? "[%s]:%d" : "%s:%d", target.host, target.port);
  }
  int result = 0;
  for (const char* text : {":method", target.method, ":scheme", target.scheme, ":path", target.path,
                           ":authority", authority.CStr()}) {
    if (result == 0) result = list.AppendCStr(text);
  }
  // Each line of the HTTP/1.1 head, split at its first colon.
  const char* data = http1Head.CStr();
  const int32_t length = http1Head.Length();
  int32_t at = 0;
  TextString line;
  while (result == 0 && at < length) {
    int32_t end = http1Head.Find("\r\n", at);
    if (end < 0) end = length;
    line.Assign(data + at, end - at);
    at = end + 2;
    if (line.IsEmpty()) continue;
    char* value = line.SplitHeaderLine();
    const char* name = line.CStr();
    if (!value || std::strcmp(name, "Host") == 0) continue;
    result = list.AppendCStr(name);
    if (result == 0) result = list.AppendCStr(value);
  }
  if (result == 0) sentHeaders.SetLength(0);
  for (int32_t i = 0; result == 0 && i + 1 < list.Count(); i += 2) {
    result = AppendFormat(sentHeaders, "%s: %s\r\n", list.Item(i), list.Item(i + 1));
  }
  return result;
}

int32_t HTTP2UploadPieceSize(int32_t maxFrameSize) {
  if (maxFrameSize <= 0 || maxFrameSize > kHTTP2DefaultFrameSize) {
    return maxFrameSize > 0 ? maxFrameSize : kHTTP2DefaultFrameSize;
  }
  return kHTTP2DefaultFrameSize / maxFrameSize * maxFrameSize;
}

int HTTP2SendRequestBody(HTTP2Connection& connection, const void* data, int32_t length,
                         const char* name, bool last, ByteString& errorText) {
  if (length <= 0 && !last) return 0;
  // SendBody cuts the bytes to the peer's frame size and the windows.
  int result = connection.SendBody(data, length < 0 ? 0 : length, last);
  if (result != 0) {
    FormatString(errorText, "Cannot upload %s: %s", name, connection.LastErrorText.CStr());
    return kResultHTTP2UploadFailed;
  }
  return 0;
}

bool HTTP2HeadEndsResponse(const char* method, int32_t status) {
  return std::strcmp(method ? method : "", "HEAD") == 0 || status == 204 || status == 304 ||
         status == 101;
}

}  // namespace tavrel

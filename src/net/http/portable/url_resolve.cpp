#include "net/http/portable/url_resolve.h"

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

// Bytes a path keeps unencoded: & * - . / digits : @ letters _
bool IsPathSafe(uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case '&':
    case '*':
    case '-':
    case '.':
    case '/':
    case ':':
    case '@':
    case '_':
      return true;
    default:
      return false;
  }
}

bool IsQuerySafe(uint8_t c) {
  return c == '=' || (c != '/' && IsPathSafe(c));
}

int AppendEncoded(TextString& out, const char* text, int32_t length, bool query) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    int result = 0;
    if (query ? IsQuerySafe(c) : IsPathSafe(c)) {
      result = out.AppendByte(c);
    } else {
      char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      result = out.Append(escape, 3);
    }
    if (result) return result;
  }
  return 0;
}

int32_t IndexOf(const char* text, int32_t start, int32_t end, char c) {
  for (int32_t i = start; i < end; ++i)
    if (text[i] == c) return i;
  return -1;
}

int32_t LastIndexOf(const char* text, int32_t start, int32_t end, char c) {
  for (int32_t i = end - 1; i >= start; --i)
    if (text[i] == c) return i;
  return -1;
}

// The decimal port from 1 to 65535, or -1 for anything else (a sign, a letter, 0, a value beyond
// 16 bits): a port read only in part would lead the request to another service.
int32_t ParsePort(const char* text, int32_t length) {
  int32_t value = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
    if (value > 65535) return -1;
  }
  return value > 0 ? value : -1;
}

int SplitAuthority(const char* a, int32_t length, URLParts& parts) {
  int32_t at = LastIndexOf(a, 0, length, '@');
  int32_t hostStart = 0;
  if (at >= 0) {
    parts.hasUserInfo = true;
    int32_t colon = IndexOf(a, 0, at, ':');
    int result = colon >= 0 ? parts.user.Assign(a, colon) : parts.user.Assign(a, at);
    if (!result)
      result = colon >= 0 ? parts.password.Assign(a + colon + 1, at - colon - 1)
                          : parts.password.Clear();
    if (result) return result;
    hostStart = at + 1;
  }
  int32_t hostEnd = length;
  int32_t portStart = -1;
  parts.ipv6 = false;
  if (hostStart < length && a[hostStart] == '[') {
    int32_t close = IndexOf(a, hostStart, length, ']');
    if (close >= 0) {
      parts.ipv6 = true;
      int result = parts.host.Assign(a + hostStart + 1, close - hostStart - 1);
      if (result) return result;
      if (close + 1 < length && a[close + 1] == ':') portStart = close + 2;
      hostEnd = -1;
    }
  }
  if (hostEnd >= 0) {
    int32_t colon = IndexOf(a, hostStart, length, ':');
    if (colon >= 0) {
      hostEnd = colon;
      portStart = colon + 1;
    }
    int result = parts.host.Assign(a + hostStart, hostEnd - hostStart);
    if (result) return result;
  }
  if (portStart >= 0 && portStart < length) {
    parts.hasPort = true;
    parts.port = ParsePort(a + portStart, length - portStart);
    if (parts.port < 0) return kResultBadURLPort;
  }
  return 0;
}

int ResolveRelative(const char* p, int32_t length, URLParts& parts) {
  // An empty reference (a fragment alone) is the current document (RFC 3986 section 5.2.2).
  if (length == 0) return 0;
  if (p[0] == '/') return parts.path.Assign(p, length);
  if (length >= 2 && p[0] == '.' && p[1] == '/') p += 2, length -= 2;
  int32_t keep = parts.path.Length();
  // A query of the current target does not belong to its directory.
  int32_t query = parts.path.FindChar('?', 0);
  if (query >= 0) keep = query;
  while (keep > 0 && parts.path[keep - 1] != '/') --keep;
  int result = parts.path.SetLength(keep);
  if (!result && parts.path.IsEmpty()) result = parts.path.AppendByte('/');
  return result ? result : parts.path.Append(p, length);
}

int EncodePath(URLParts& parts, const URLEncoding& encoding) {
  TextString source(parts.path);
  int32_t query = source.FindChar('?', 0);
  int32_t pathEnd = query >= 0 ? query : source.Length();
  parts.path.Clear();
  int result = AppendEncoded(parts.path, source.Data(), pathEnd, false);
  if (result || query < 0) return result;
  result = parts.path.AppendByte('?');
  if (result) return result;
  const char* rest = source.Data() + query + 1;
  int32_t restLength = source.Length() - query - 1;
  return encoding.encodeQuery ? AppendEncoded(parts.path, rest, restLength, true)
                              : parts.path.Append(rest, restLength);
}

}  // namespace

int ResolveURL(const char* url, int32_t length, bool isRedirect, const URLEncoding& encoding,
               URLParts& parts) {
  const char* p = url;
  int32_t n = length;
  parts.hasScheme = parts.hasAuthority = parts.hasPort = parts.hasUserInfo = false;
  // The fragment is the client's own: it never goes to the server.
  const int32_t hash = IndexOf(p, 0, n, '#');
  if (hash >= 0) {
    if (int result = parts.fragment.Assign(p + hash, n - hash)) return result;
    n = hash;
  } else if (!isRedirect) {
    parts.fragment.Clear();
  }
  int result = 0;
  int32_t colon = IndexOf(p, 0, n, ':');
  int32_t slash = IndexOf(p, 0, n, '/');
  // A colon after the first slash belongs to the path ("/a:b"), not to a scheme.
  if (n > 0 && p[0] != '/' && colon >= 0 && (slash < 0 || colon < slash)) {
    result = parts.scheme.Assign(p, colon);
    if (result) return result;
    parts.hasScheme = true;
    parts.defaultPort = 0;
    if (http::EqualsNoCase(p, colon, "http", 4)) parts.defaultPort = 80;
    if (http::EqualsNoCase(p, colon, "https", 5)) parts.defaultPort = 443;
    if (parts.defaultPort) parts.port = parts.defaultPort;
    parts.path.Clear();
    p += colon + 1;
    n -= colon + 1;
  }
  bool network = n >= 2 && p[0] == '/' && p[1] == '/';
  if (!network && isRedirect && !parts.hasScheme) {
    result = ResolveRelative(p, n, parts);
  } else {
    if (network) p += 2, n -= 2;
    parts.hasAuthority = true;
    parts.path.Clear();
    int32_t pathStart = IndexOf(p, 0, n, '/');
    int32_t query = IndexOf(p, 0, n, '?');
    if (query >= 0 && (pathStart < 0 || query < pathStart)) pathStart = query;
    if (pathStart < 0) pathStart = n;
    if (pathStart >= n || p[pathStart] != '/') result = parts.path.AppendByte('/');
    if (!result) result = parts.path.Append(p + pathStart, n - pathStart);
    if (!result) result = SplitAuthority(p, pathStart, parts);
  }
  if (!result && encoding.encodePath) result = EncodePath(parts, encoding);
  if (!result && parts.path.IsEmpty()) result = parts.path.AppendByte('/');
  return result;
}

}  // namespace tavrel

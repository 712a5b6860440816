// Splitting a URL into scheme, authority and request path, and resolving a redirect target
// against the current path.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

struct URLParts {
  TextString scheme;
  TextString host;
  TextString user;
  TextString password;
  // In: the current path (with query) on a redirect. Out: the request target, which never
  // carries the fragment (RFC 9112 section 3.2).
  TextString path;
  // The fragment with its '#', or empty. Out: the url's own or, for a redirect whose url has
  // none, the one given in (RFC 9110 section 10.2.2).
  TextString fragment;
  // 80 or 443 for the schemes http and https, an explicit port from the authority, else 0.
  int32_t port = 0;
  // The default port of the scheme when it is http or https, else 0.
  int32_t defaultPort = 0;
  bool hasScheme = false;
  bool hasAuthority = false;
  bool hasPort = false;
  bool hasUserInfo = false;
  // The host was a bracketed IPv6 literal.
  bool ipv6 = false;
};

struct URLEncoding {
  // Percent-encode the path (the part before the first '?').
  bool encodePath = false;
  // Encode the query too ('/' encoded, '=' kept); else it is copied as it is.
  bool encodeQuery = false;
};

// A port that is not a decimal number from 1 to 65535.
constexpr int kResultBadURLPort = 152;

// Splits url into parts. With isRedirect, a reference without scheme and authority is resolved
// against parts.path (an absolute path replaces it, a relative one replaces its last segment).
// The outputs the url does not give keep their values, except the path. Returns 0, 200, or
// kResultBadURLPort (parts then undefined).
int ResolveURL(const char* url, int32_t length, bool isRedirect, const URLEncoding& encoding,
               URLParts& parts);

}  // namespace tavrel

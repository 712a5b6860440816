// CookieList: the cookies of an HTTP client, seven items per cookie in the order of the
// component properties that show them (domain, expiration, name, path, secure, value, host
// flag), and the parser of Set-Cookie values. Beside the seven items the list keeps, per
// cookie, the host that set it and the default path of that request, so that a cookie goes
// back only to the servers it belongs to (RFC 6265 section 5.4). Each cookie is a record of its
// own and a hash index finds it by name, domain and path, so a response with many Set-Cookie
// lines costs time in proportion to their number.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/int_array.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

// A cookie index out of range.
constexpr int kResultBadCookieIndex = 156;

struct SetCookieFields {
  TextString name;
  TextString value;
  TextString expiration;
  TextString domain;
  TextString path;
  bool secure = false;
};

// Splits one Set-Cookie value: name=value, then the attributes Expires, Domain, Path and Secure
// (names without regard to case; others are ignored). Returns 0 or 200.
int ParseSetCookie(const char* text, int32_t length, SetCookieFields& fields);

// RFC 6265: the host domain-matches the domain (equal without regard to case, or a suffix after
// a dot when the host is not an IP address); the request path path-matches the cookie path.
bool CookieDomainMatch(const char* host, const char* domain);
bool CookiePathMatch(const char* requestPath, int32_t length, const char* cookiePath);
// The default path of a request path (its directory; "/" for none).
int CookieDefaultPath(const char* requestPath, int32_t length, TextString& out);

// Where a request goes, for the choice of cookies.
struct CookieTarget {
  const char* host = "";
  const char* path = "/";  // may carry a query
  bool secure = false;
};

class CookieList {
 public:
  static constexpr int32_t kItemsPerCookie = 7;
  enum Item { kDomain, kExpiration, kName, kPath, kSecure, kValue, kHostFlag };

  CookieList() = default;

  int32_t CookieCount() const { return cookies_.Count(); }
  // The seven items of every cookie in one list (a copy made for the caller).
  const StringList& Items() const;
  void Clear();

  int CheckIndex(int32_t index) const;
  // Item texts, or null for a bad index.
  const char* GetDomain(int32_t index) const { return Get(index, kDomain); }
  const char* GetExpiration(int32_t index) const { return Get(index, kExpiration); }
  const char* GetName(int32_t index) const { return Get(index, kName); }
  const char* GetPath(int32_t index) const { return Get(index, kPath); }
  const char* GetValue(int32_t index) const { return Get(index, kValue); }
  // 0 for a bad index.
  int32_t GetSecure(int32_t index) const;
  int32_t IsHostCookie(int32_t index) const;
  int SetExpiration(int32_t index, const char* text);
  int SetValue(int32_t index, const char* text);
  int SetSecure(int32_t index, bool secure);
  int SetName(int32_t index, const char* text);
  // Truncates the list to count cookies or appends empty ones up to it; an appended cookie is
  // a host cookie with every other item empty. A negative count empties the list. Returns 0,
  // or 200 with the list unchanged when the items cannot be stored.
  int SetCount(int32_t count);

  // Replaces expiration, value and secure of the cookie with this name, domain and path (and,
  // for a server cookie without domain, the same origin host), or appends a new cookie.
  int Update(const char* name, const char* value, const char* expiration, const char* domain,
             const char* path, bool secure, bool hostCookie, const char* originHost = "",
             const char* defaultPath = "/");
  // Stores a cookie a server set for the request target. Refused (false, nothing stored) when
  // a field holds CR, LF or NUL, or its Domain is not domain-matched by the request host; a
  // Domain of one label is kept only when it is the request host, as a host-only cookie.
  // *result gets 0 or a string failure.
  bool StoreFromServer(const SetCookieFields& fields, const CookieTarget& request, int* result);
  // Keeps only the cookies the host added.
  int DropServerCookies();
  // Whether cookie index goes with a request to the target.
  bool Matches(int32_t index, const CookieTarget& target) const;
  // Appends "name=value" of every matching cookie, in list order, joined by "; ". Returns 0 or
  // 200; *count gets the number of cookies written.
  int BuildCookieHeader(const CookieTarget& target, ByteString& out, int32_t* count) const;

  // The spare text beside the items.
  TextString spare;

 private:
  struct Cookie {
    TextString items[kItemsPerCookie];
    TextString origin;       // the host that set it (empty for a host cookie)
    TextString defaultPath;  // the default path of the request that set it
  };

  const char* Get(int32_t index, int item) const;
  int SetItem(int32_t index, int item, const char* text);
  // The cookie with this name, domain and path (and origin for a host-only server cookie) that
  // comes first in the list, or -1.
  int32_t Find(const char* name, const char* domain, const char* path, bool hostOnlyServerCookie,
               const char* originHost);
  static bool IsCookie(const Cookie& c, const char* name, const char* domain, const char* path,
                       bool hostOnlyServerCookie, const char* originHost);
  // Puts the cookie into the first free slot of its probe run (the table has room).
  void PlaceInIndex(int32_t index);
  int IndexCookie(int32_t index);
  int RebuildIndex();

  PtrArray<Cookie, Deletion::kDelete> cookies_;
  // Open addressing over the key hash: slots hold a cookie index + 1, 0 when free. Rebuilt when
  // a name changes or cookies go.
  IntArray index_;
  bool indexStale_ = false;
  mutable StringList items_;
};

}  // namespace tavrel

#include "net/http/portable/cookie_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

int32_t Length(const char* text) {
  return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int AssignTrimmed(TextString& out, const char* text, int32_t length) {
  while (length > 0 && IsBlank(*text)) ++text, --length;
  while (length > 0 && IsBlank(text[length - 1])) --length;
  return out.Assign(text, length);
}

const char* WithoutLeadingDot(const char* domain) {
  return domain && domain[0] == '.' ? domain + 1 : domain ? domain : "";
}

bool IsIPAddress(const char* host) {
  if (std::strchr(host, ':')) return true;  // an IPv6 literal
  if (!*host) return false;
  for (const char* c = host; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || *c == '.')) return false;
  return true;
}

int32_t PathLength(const char* path) {
  int32_t n = 0;
  while (path[n] && path[n] != '?' && path[n] != '#') ++n;
  return n;
}

}  // namespace

int ParseSetCookie(const char* text, int32_t length, SetCookieFields& fields) {
  fields = SetCookieFields();
  int32_t semicolon = 0;
  while (semicolon < length && text[semicolon] != ';') ++semicolon;
  int32_t equals = 0;
  while (equals < semicolon && text[equals] != '=') ++equals;
  int result = AssignTrimmed(fields.name, text, equals);
  if (!result && equals < semicolon)
    result = AssignTrimmed(fields.value, text + equals + 1, semicolon - equals - 1);
  int32_t position = semicolon + 1;
  while (!result && position < length) {
    while (position < length && IsBlank(text[position])) ++position;
    int32_t end = position;
    while (end < length && text[end] != ';') ++end;
    int32_t nameEnd = position;
    while (nameEnd < end && text[nameEnd] != '=') ++nameEnd;
    const char* name = text + position;
    int32_t nameLength = nameEnd - position;
    while (nameLength > 0 && IsBlank(name[nameLength - 1])) --nameLength;
    const char* value = nameEnd < end ? text + nameEnd + 1 : text + end;
    int32_t valueLength = nameEnd < end ? end - nameEnd - 1 : 0;
    if (http::EqualsNoCase(name, nameLength, "expires", 7))
      result = AssignTrimmed(fields.expiration, value, valueLength);
    else if (http::EqualsNoCase(name, nameLength, "domain", 6))
      result = AssignTrimmed(fields.domain, value, valueLength);
    else if (http::EqualsNoCase(name, nameLength, "path", 4))
      result = AssignTrimmed(fields.path, value, valueLength);
    else if (http::EqualsNoCase(name, nameLength, "secure", 6))
      fields.secure = true;
    position = end + 1;
  }
  return result;
}

bool CookieDomainMatch(const char* host, const char* domain) {
  domain = WithoutLeadingDot(domain);
  int32_t hostLength = Length(host);
  int32_t domainLength = Length(domain);
  if (domainLength == 0) return false;
  if (http::EqualsNoCase(host, hostLength, domain, domainLength)) return true;
  if (hostLength <= domainLength || IsIPAddress(host)) return false;
  const char* tail = host + hostLength - domainLength;
  return tail[-1] == '.' && http::EqualsNoCase(tail, domainLength, domain, domainLength);
}

bool CookiePathMatch(const char* requestPath, int32_t length, const char* cookiePath) {
  int32_t cookieLength = Length(cookiePath);
  if (cookieLength == 0 || cookieLength > length) return false;
  if (std::memcmp(requestPath, cookiePath, cookieLength) != 0) return false;
  return cookieLength == length || cookiePath[cookieLength - 1] == '/' ||
         requestPath[cookieLength] == '/';
}

int CookieDefaultPath(const char* requestPath, int32_t length, TextString& out) {
  if (length == 0 || requestPath[0] != '/') return out.AssignCStr("/");
  int32_t last = length - 1;
  while (last > 0 && requestPath[last] != '/') --last;
  return last == 0 ? out.AssignCStr("/") : out.Assign(requestPath, last);
}

namespace {

// FNV-1a over a text without regard to ASCII case, continuing from hash.
uint32_t HashNoCase(uint32_t hash, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    hash = (hash ^ c) * 16777619u;
  }
  return (hash ^ 0xff) * 16777619u;  // a separator, so ("ab", "c") and ("a", "bc") differ
}

uint32_t CookieKeyHash(const char* name, const char* domain, const char* path) {
  uint32_t hash = HashNoCase(2166136261u, name, Length(name));
  hash = HashNoCase(hash, domain, Length(domain));
  return HashNoCase(hash, path, Length(path));
}

bool HoldsLineBreakOrNul(const TextString& text) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Data()[i];
    if (c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

}  // namespace

void CookieList::Clear() {
  cookies_.Clear();
  index_.SetCount(0);
  indexStale_ = false;
  items_.Clear();
  spare.Clear();
}

const StringList& CookieList::Items() const {
  items_.Clear();
  for (int32_t i = 0; i < CookieCount(); ++i)
    for (const TextString& item : cookies_[i]->items)
      if (items_.Append(item.Data(), item.Length())) break;
  return items_;
}

int CookieList::CheckIndex(int32_t index) const {
  return index < 0 || index >= CookieCount() ? kResultBadCookieIndex : 0;
}

const char* CookieList::Get(int32_t index, int item) const {
  return CheckIndex(index) ? nullptr : cookies_[index]->items[item].CStr();
}

int32_t CookieList::GetSecure(int32_t index) const {
  return CheckIndex(index) ? 0 : std::atoi(cookies_[index]->items[kSecure].CStr());
}

int32_t CookieList::IsHostCookie(int32_t index) const {
  return CheckIndex(index) ? 0 : std::atoi(cookies_[index]->items[kHostFlag].CStr());
}

int CookieList::SetItem(int32_t index, int item, const char* text) {
  if (int result = CheckIndex(index)) return result;
  if (item == kName || item == kDomain || item == kPath) indexStale_ = true;
  return cookies_[index]->items[item].AssignCStr(text ? text : "");
}

int CookieList::SetExpiration(int32_t index, const char* text) {
  return SetItem(index, kExpiration, text);
}

int CookieList::SetValue(int32_t index, const char* text) {
  return SetItem(index, kValue, text);
}

int CookieList::SetSecure(int32_t index, bool secure) {
  return SetItem(index, kSecure, secure ? "1" : "0");
}

int CookieList::SetName(int32_t index, const char* text) {
  return SetItem(index, kName, text);
}

int CookieList::SetCount(int32_t count) {
  if (count < 0) count = 0;
  const int32_t have = CookieCount();
  if (count <= have) {
    if (count < have) indexStale_ = true;
    return cookies_.SetCount(count);
  }
  if (static_cast<int64_t>(count) * kItemsPerCookie > INT32_MAX) return kResultOutOfMemory;
  int result = cookies_.SetCount(count);
  for (int32_t i = have; i < count && !result; ++i) {
    Cookie* cookie = cookies_.GetOrCreate(i);
    if (!cookie) result = kResultOutOfMemory;
    if (!result) result = cookie->items[kHostFlag].AssignCStr("1");
    if (!result) result = cookie->defaultPath.AssignCStr("/");
  }
  if (result) {
    cookies_.SetCount(have);
    return result;
  }
  indexStale_ = true;
  return 0;
}

// Whether the record is the cookie of that name, domain and path (and origin, for a host-only
// server cookie).
bool CookieList::IsCookie(const Cookie& c, const char* name, const char* domain, const char* path,
                          bool hostOnlyServerCookie, const char* originHost) {
  return http::EqualsNoCase(c.items[kName].CStr(), name) &&
         http::EqualsNoCase(c.items[kDomain].CStr(), domain) &&
         http::EqualsNoCase(c.items[kPath].CStr(), path) &&
         (!hostOnlyServerCookie || http::EqualsNoCase(c.origin.CStr(), originHost));
}

void CookieList::PlaceInIndex(int32_t index) {
  const Cookie& cookie = *cookies_[index];
  const uint32_t mask = static_cast<uint32_t>(index_.Count()) - 1;
  uint32_t slot = CookieKeyHash(cookie.items[kName].CStr(), cookie.items[kDomain].CStr(),
                                cookie.items[kPath].CStr()) &
                  mask;
  while (index_.GetAt(static_cast<int32_t>(slot)) != 0) slot = (slot + 1) & mask;
  index_.SetAt(static_cast<int32_t>(slot), index + 1);
}

int CookieList::IndexCookie(int32_t index) {
  // Kept at most half full, so that a probe ends soon at a free slot.
  if (static_cast<int64_t>(CookieCount()) * 2 > index_.Count()) return RebuildIndex();
  PlaceInIndex(index);
  return 0;
}

int CookieList::RebuildIndex() {
  int32_t capacity = 16;
  while (capacity < CookieCount() * 2 + 2 && capacity < (1 << 30)) capacity *= 2;
  int result = index_.SetCount(0);
  if (!result) result = index_.SetCount(capacity);
  if (result) return result;
  indexStale_ = false;
  for (int32_t i = 0; i < CookieCount(); ++i) PlaceInIndex(i);
  return 0;
}

int32_t CookieList::Find(const char* name, const char* domain, const char* path,
                         bool hostOnlyServerCookie, const char* originHost) {
  if (CookieCount() == 0) return -1;
  if ((indexStale_ || index_.Count() == 0) && RebuildIndex() != 0) {
    // Without an index the list is searched in order, as it is kept.
    for (int32_t i = 0; i < CookieCount(); ++i)
      if (IsCookie(*cookies_[i], name, domain, path, hostOnlyServerCookie, originHost)) return i;
    return -1;
  }
  const uint32_t mask = static_cast<uint32_t>(index_.Count()) - 1;
  int32_t found = -1;
  for (uint32_t slot = CookieKeyHash(name, domain, path) & mask;
       index_.GetAt(static_cast<int32_t>(slot)) != 0; slot = (slot + 1) & mask) {
    const int32_t i = index_.GetAt(static_cast<int32_t>(slot)) - 1;
    if ((found < 0 || i < found) &&
        IsCookie(*cookies_[i], name, domain, path, hostOnlyServerCookie, originHost))
      found = i;
  }
  return found;
}

int CookieList::Update(const char* name, const char* value, const char* expiration,
                       const char* domain, const char* path, bool secure, bool hostCookie,
                       const char* originHost, const char* defaultPath) {
  if (!name) name = "";
  if (!domain) domain = "";
  if (!path) path = "";
  if (!originHost) originHost = "";
  const bool hostOnlyServerCookie = !hostCookie && !*domain;
  const int32_t found = Find(name, domain, path, hostOnlyServerCookie, originHost);
  if (found >= 0) {
    Cookie& cookie = *cookies_[found];
    int result = cookie.items[kExpiration].AssignCStr(expiration ? expiration : "");
    if (!result) result = cookie.items[kValue].AssignCStr(value ? value : "");
    if (!result) result = cookie.items[kSecure].AssignCStr(secure ? "1" : "0");
    return result;
  }
  const int32_t before = CookieCount();
  int result = cookies_.SetCount(before + 1);
  Cookie* cookie = result ? nullptr : cookies_.GetOrCreate(before);
  if (!cookie) result = kResultOutOfMemory;
  if (!result) result = cookie->items[kDomain].AssignCStr(domain);
  if (!result) result = cookie->items[kExpiration].AssignCStr(expiration ? expiration : "");
  if (!result) result = cookie->items[kName].AssignCStr(name);
  if (!result) result = cookie->items[kPath].AssignCStr(path);
  if (!result) result = cookie->items[kSecure].AssignCStr(secure ? "1" : "0");
  if (!result) result = cookie->items[kValue].AssignCStr(value ? value : "");
  if (!result) result = cookie->items[kHostFlag].AssignCStr(hostCookie ? "1" : "0");
  if (!result) result = cookie->origin.AssignCStr(hostCookie ? "" : originHost);
  if (!result) result = cookie->defaultPath.AssignCStr(defaultPath ? defaultPath : "/");
  if (!result && !indexStale_) result = IndexCookie(before);
  if (result) {
    cookies_.SetCount(before);
    indexStale_ = true;
  }
  return result;
}

bool CookieList::StoreFromServer(const SetCookieFields& fields, const CookieTarget& request,
                                 int* result) {
  *result = 0;
  // A line break or NUL in a stored cookie would break every later request head.
  for (const TextString* field :
       {&fields.name, &fields.value, &fields.expiration, &fields.domain, &fields.path})
    if (HoldsLineBreakOrNul(*field)) return false;
  const char* domain = fields.domain.CStr();
  const char* bare = WithoutLeadingDot(domain);
  if (*bare && !std::strchr(bare, '.')) {
    // A one-label domain is no domain of other hosts: only the very host may set it, and then
    // the cookie is host-only.
    if (!http::EqualsNoCase(request.host, bare)) return false;
    bare = "";
  }
  if (*bare && !CookieDomainMatch(request.host, bare)) return false;
  TextString defaultPath;
  *result = CookieDefaultPath(request.path, PathLength(request.path), defaultPath);
  if (!*result)
    *result = Update(fields.name.CStr(), fields.value.CStr(), fields.expiration.CStr(),
                     *bare ? domain : "", fields.path.CStr(), fields.secure, false, request.host,
                     defaultPath.CStr());
  return *result == 0;
}

int CookieList::DropServerCookies() {
  if (CookieCount() == 0) return 0;
  // From the end, so that each removal moves only the pointers of the cookies kept after it.
  for (int32_t i = CookieCount() - 1; i >= 0; --i)
    if (!IsHostCookie(i)) {
      cookies_.RemoveAt(i);
      indexStale_ = true;
    }
  return 0;
}

bool CookieList::Matches(int32_t index, const CookieTarget& target) const {
  if (CheckIndex(index)) return false;
  const Cookie& cookie = *cookies_[index];
  if (GetSecure(index) && !target.secure) return false;
  const char* host = target.host ? target.host : "";
  const char* domain = cookie.items[kDomain].CStr();
  bool hostCookie = IsHostCookie(index) != 0;
  if (*WithoutLeadingDot(domain)) {
    if (!CookieDomainMatch(host, domain)) return false;
  } else if (!hostCookie && !http::EqualsNoCase(host, cookie.origin.CStr())) {
    return false;
  }
  const char* path = cookie.items[kPath].CStr();
  const char* requestPath = target.path ? target.path : "/";
  int32_t requestLength = PathLength(requestPath);
  if (path[0] == '/') return CookiePathMatch(requestPath, requestLength, path);
  if (hostCookie) return true;
  return CookiePathMatch(requestPath, requestLength, cookie.defaultPath.CStr());
}

int CookieList::BuildCookieHeader(const CookieTarget& target, ByteString& out,
                                  int32_t* count) const {
  int32_t written = 0;
  for (int32_t i = 0; i < CookieCount(); ++i) {
    if (!Matches(i, target)) continue;
    const Cookie& cookie = *cookies_[i];
    int result = written ? out.Append("; ", 2) : 0;
    if (!result) result = out.AppendString(cookie.items[kName]);
    if (!result) result = out.AppendByte('=');
    if (!result) result = out.AppendString(cookie.items[kValue]);
    if (result) return result;
    ++written;
  }
  if (count) *count = written;
  return 0;
}

}  // namespace tavrel

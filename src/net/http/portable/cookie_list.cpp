#include "net/http/portable/cookie_list.h"

#include <cstdint>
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

void CookieList::Clear() {
  items_.Clear();
  origins_.Clear();
  spare.Clear();
}

int CookieList::CheckIndex(int32_t index) const {
  return index < 0 || index >= CookieCount() ? kResultBadCookieIndex : 0;
}

const char* CookieList::Get(int32_t index, int item) const {
  return CheckIndex(index) ? nullptr : items_.Item(index * kItemsPerCookie + item);
}

int32_t CookieList::GetSecure(int32_t index) const {
  return CheckIndex(index) ? 0 : items_.ItemInt(index * kItemsPerCookie + kSecure);
}

int32_t CookieList::IsHostCookie(int32_t index) const {
  return CheckIndex(index) ? 0 : items_.ItemInt(index * kItemsPerCookie + kHostFlag);
}

int CookieList::SetItem(int32_t index, int item, const char* text) {
  if (int result = CheckIndex(index)) return result;
  return items_.SetItemCStr(index * kItemsPerCookie + item, text ? text : "");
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
    int result = items_.SetCount(count * kItemsPerCookie);
    if (!result) result = origins_.SetCount(count * 2);
    return result;
  }
  if (static_cast<int64_t>(count) * kItemsPerCookie > INT32_MAX) return kResultOutOfMemory;
  const int32_t before = items_.Count();
  const int32_t originsBefore = origins_.Count();
  int result = 0;
  for (int32_t i = have; i < count && !result; ++i) {
    for (int32_t item = 0; item < kHostFlag && !result; ++item) result = items_.AppendCStr("");
    if (!result) result = items_.AppendInt(1);
    if (!result) result = origins_.AppendCStr("");
    if (!result) result = origins_.AppendCStr("/");
  }
  if (result) {
    items_.SetCount(before);
    origins_.SetCount(originsBefore);
  }
  return result;
}

int CookieList::Update(const char* name, const char* value, const char* expiration,
                       const char* domain, const char* path, bool secure, bool hostCookie,
                       const char* originHost, const char* defaultPath) {
  if (!name) name = "";
  if (!domain) domain = "";
  if (!path) path = "";
  if (!originHost) originHost = "";
  bool hostOnlyServerCookie = !hostCookie && !*domain;
  for (int32_t i = 0; i < CookieCount(); ++i) {
    int32_t base = i * kItemsPerCookie;
    if (!http::EqualsNoCase(items_.Item(base + kName), name) ||
        !http::EqualsNoCase(items_.Item(base + kDomain), domain) ||
        !http::EqualsNoCase(items_.Item(base + kPath), path))
      continue;
    if (hostOnlyServerCookie && !http::EqualsNoCase(origins_.Item(2 * i), originHost)) continue;
    int result = items_.SetItemCStr(base + kExpiration, expiration ? expiration : "");
    if (!result) result = items_.SetItemCStr(base + kValue, value ? value : "");
    if (!result) result = items_.SetItemInt(base + kSecure, secure ? 1 : 0);
    return result;
  }
  int32_t before = items_.Count();
  int32_t originsBefore = origins_.Count();
  int result = items_.AppendCStr(domain);
  if (!result) result = items_.AppendCStr(expiration ? expiration : "");
  if (!result) result = items_.AppendCStr(name);
  if (!result) result = items_.AppendCStr(path);
  if (!result) result = items_.AppendInt(secure ? 1 : 0);
  if (!result) result = items_.AppendCStr(value ? value : "");
  if (!result) result = items_.AppendInt(hostCookie ? 1 : 0);
  if (!result) result = origins_.AppendCStr(hostCookie ? "" : originHost);
  if (!result) result = origins_.AppendCStr(defaultPath ? defaultPath : "/");
  if (result) {
    items_.SetCount(before);
    origins_.SetCount(originsBefore);
  }
  return result;
}

bool CookieList::StoreFromServer(const SetCookieFields& fields, const CookieTarget& request,
                                 int* result) {
  *result = 0;
  const char* domain = fields.domain.CStr();
  const char* bare = WithoutLeadingDot(domain);
  if (*bare) {
    if (!std::strchr(bare, '.')) return false;
    if (!CookieDomainMatch(request.host, bare)) return false;
  }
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
  CookieList kept;
  for (int32_t i = 0; i < CookieCount(); ++i) {
    if (!IsHostCookie(i)) continue;
    int32_t base = i * kItemsPerCookie;
    int result = kept.Update(items_.Item(base + kName), items_.Item(base + kValue),
                             items_.Item(base + kExpiration), items_.Item(base + kDomain),
                             items_.Item(base + kPath), GetSecure(i) != 0, true, "",
                             origins_.Item(2 * i + 1));
    if (result) return result;
  }
  items_ = std::move(kept.items_);
  origins_ = std::move(kept.origins_);
  return 0;
}

bool CookieList::Matches(int32_t index, const CookieTarget& target) const {
  if (CheckIndex(index)) return false;
  int32_t base = index * kItemsPerCookie;
  if (GetSecure(index) && !target.secure) return false;
  const char* host = target.host ? target.host : "";
  const char* domain = items_.Item(base + kDomain);
  bool hostCookie = IsHostCookie(index) != 0;
  if (*WithoutLeadingDot(domain)) {
    if (!CookieDomainMatch(host, domain)) return false;
  } else if (!hostCookie && !http::EqualsNoCase(host, origins_.Item(2 * index))) {
    return false;
  }
  const char* path = items_.Item(base + kPath);
  const char* requestPath = target.path ? target.path : "/";
  int32_t requestLength = PathLength(requestPath);
  if (path[0] == '/') return CookiePathMatch(requestPath, requestLength, path);
  if (hostCookie) return true;
  return CookiePathMatch(requestPath, requestLength, origins_.Item(2 * index + 1));
}

int CookieList::BuildCookieHeader(const CookieTarget& target, ByteString& out,
                                  int32_t* count) const {
  int32_t written = 0;
  for (int32_t i = 0; i < CookieCount(); ++i) {
    if (!Matches(i, target)) continue;
    int32_t base = i * kItemsPerCookie;
    int result = written ? out.Append("; ", 2) : 0;
    if (!result) result = out.Append(items_.Item(base + kName), items_.ItemLength(base + kName));
    if (!result) result = out.AppendByte('=');
    if (!result) result = out.Append(items_.Item(base + kValue), items_.ItemLength(base + kValue));
    if (result) return result;
    ++written;
  }
  if (count) *count = written;
  return 0;
}

}  // namespace tavrel

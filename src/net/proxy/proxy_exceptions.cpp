#include "net/proxy/proxy_exceptions.h"

#include <cstring>
#include <string_view>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool Same(std::string_view a, std::string_view b) {
  return http::EqualsNoCase(a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()));
}

size_t FindNoCase(std::string_view text, std::string_view literal) {
  if (literal.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + literal.size() <= text.size(); ++i)
    if (Same(text.substr(i, literal.size()), literal)) return i;
  return std::string_view::npos;
}

// The pattern is matched from the left; a literal after '*' is looked for at its first
// occurrence only.
bool MatchPattern(std::string_view pattern, std::string_view host) {
  for (;;) {
    if (pattern.empty() || host.empty()) return false;
    if (pattern == "*") return true;
    if (pattern.front() == '*') {
      while (!pattern.empty() && pattern.front() == '*') pattern.remove_prefix(1);
      if (pattern.empty()) return true;
      const size_t at = FindNoCase(host, pattern.substr(0, pattern.find('*')));
      if (at == std::string_view::npos) return false;
      host.remove_prefix(at);
      continue;
    }
    const size_t star = pattern.find('*');
    if (star == std::string_view::npos) return Same(pattern, host);
    if (host.size() < star || !Same(host.substr(0, star), pattern.substr(0, star))) return false;
    pattern.remove_prefix(star);
    host.remove_prefix(star);
  }
}

// Calls visit with every non-empty trimmed entry until it answers true.
template <class Visit>
bool AnyEntry(std::string_view list, Visit visit) {
  for (;;) {
    const size_t semicolon = list.find(';');
    const std::string_view entry = Trim(list.substr(0, semicolon));
    if (!entry.empty() && visit(entry)) return true;
    if (semicolon == std::string_view::npos) return false;
    list.remove_prefix(semicolon + 1);
  }
}

}  // namespace

bool MatchProxyExceptions(const char* list, const char* host, int32_t port, const char* scheme) {
  const std::string_view entries = list ? list : "";
  if (!AnyEntry(entries, [](std::string_view) { return true; })) return false;
  if (scheme && *scheme) {
    const std::string_view name = Trim(scheme);
    const bool hasSuffix = name.size() >= 3 && name.substr(name.size() - 3) == "://";
    const std::string_view bare = hasSuffix ? name.substr(0, name.size() - 3) : name;
    if (AnyEntry(entries, [&](std::string_view e) {
          return e.size() == bare.size() + 3 && Same(e.substr(0, bare.size()), bare) &&
                 e.substr(bare.size()) == "://";
        }))
      return true;
  }
  if (port >= 1 && AnyEntry(entries, [&](std::string_view e) {
        size_t digits = 0;
        int64_t value = 0;
        while (digits < e.size() && e[digits] >= '0' && e[digits] <= '9' && value <= port)
          value = value * 10 + (e[digits++] - '0');
        return digits > 0 && value == port;
      }))
    return true;
  if (!host || !*host) return true;
  const std::string_view name = Trim(host);
  return AnyEntry(entries, [&](std::string_view e) {
    if (Same(e, name)) return true;
    return e.find('*') != std::string_view::npos && MatchPattern(e, name);
  });
}

}  // namespace tavrel

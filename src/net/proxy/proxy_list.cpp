#include "net/proxy/proxy_list.h"

#include <string_view>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         http::EqualsNoCase(text.data(), static_cast<int32_t>(prefix.size()), prefix.data(),
                            static_cast<int32_t>(prefix.size()));
}

// A decimal port, 0 when the text does not start with one in range.
int32_t PortOf(std::string_view text) {
  int64_t value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535)
    value = value * 10 + (text[i++] - '0');
  return value >= 1 && value <= 65535 ? static_cast<int32_t>(value) : 0;
}

// host ":" port (the colon at position 1 or later), else the whole text as the host.
void SplitHostPort(std::string_view proxy, size_t colon, ProxyChoice& out) {
  if (colon != std::string_view::npos && colon > 0) {
    out.host.Assign(proxy.data(), static_cast<int32_t>(colon));
    out.port = PortOf(proxy.substr(colon + 1));
  } else {
    out.host.Assign(proxy.data(), static_cast<int32_t>(proxy.size()));
  }
  out.found = !out.host.IsEmpty();
}

std::string_view FirstEntry(std::string_view text) {
  return Trim(text.substr(0, text.find(';')));
}

}  // namespace

ProxyChoice FirewallFromProxyServer(const char* text) {
  ProxyChoice out;
  std::string_view all = text ? text : "";
  for (const auto& [name, type] : {std::pair<std::string_view, int32_t>{"https=", 1},
                                   std::pair<std::string_view, int32_t>{"socks=", 3}}) {
    size_t at = std::string_view::npos;
    for (size_t i = 0; i + name.size() <= all.size(); ++i)
      if (StartsNoCase(all.substr(i), name)) {
        at = i;
        break;
      }
    if (at == std::string_view::npos) continue;
    // The entry ends at the next ';': a later entry's port is never taken for it.
    const std::string_view entry = FirstEntry(all.substr(at + name.size()));
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon + 1 >= entry.size()) return out;
    out.host.Assign(entry.data(), static_cast<int32_t>(colon));
    out.port = PortOf(entry.substr(colon + 1));
    out.firewallType = type;
    out.found = true;
    return out;
  }
  return out;
}

ProxyChoice ProxyForScheme(const char* text, const char* scheme, bool fallBackToHTTP) {
  const std::string_view list = text ? text : "";
  for (std::string_view wanted :
       {std::string_view(scheme ? scheme : ""), std::string_view("http")}) {
    ProxyChoice out;
    std::string_view rest = list;
    for (;;) {
      const size_t semicolon = rest.find(';');
      const std::string_view entry = Trim(rest.substr(0, semicolon));
      std::string_view proxy;
      bool taken = false;
      const size_t equals = entry.find('=');
      const size_t slashes = entry.find("://");
      if (equals != std::string_view::npos && equals > 0) {
        taken = equals == wanted.size() && StartsNoCase(entry, wanted);
        proxy = entry.substr(equals + 1);
      } else if (slashes != std::string_view::npos) {
        taken = slashes == wanted.size() && StartsNoCase(entry, wanted);
        proxy = entry.substr(slashes + 3);
      } else {
        taken = !entry.empty();
        proxy = entry;
      }
      if (taken) {
        SplitHostPort(proxy, proxy.find(':'), out);
        return out;
      }
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
    const bool secure = http::EqualsNoCase(scheme ? scheme : "", "https");
    if (!secure || !fallBackToHTTP) return out;
  }
  return ProxyChoice{};
}

ProxyChoice FirewallFromProxyAnswer(const char* list) {
  ProxyChoice out;
  std::string_view entry = FirstEntry(list ? list : "");
  out.firewallType = 1;
  if (StartsNoCase(entry, "socks=")) {
    entry.remove_prefix(6);
    out.firewallType = 3;
  } else if (StartsNoCase(entry, "https://")) {
    entry.remove_prefix(8);
  } else if (StartsNoCase(entry, "http://")) {
    entry.remove_prefix(7);
  }
  SplitHostPort(entry, entry.rfind(':'), out);
  return out;
}

}  // namespace tavrel

// The proxy texts of the system: the ProxyServer value of the user's Internet settings and the
// proxy list a WinHTTP query answers.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

struct ProxyChoice {
  bool found = false;
  int32_t firewallType = 0;  // 1 CONNECT tunnel, 3 SOCKS 5 (firewall choices only)
  TextString host;
  int32_t port = 0;  // 0 when the text names none
};

// The firewall of a connection from ProxyServer: an "https=" entry gives a CONNECT tunnel,
// else a "socks=" entry SOCKS 5; an entry needs host ":" port. A single proxy for every
// scheme gives none.
ProxyChoice FirewallFromProxyServer(const char* text);

// The HTTP client's proxy for a URL scheme from ProxyServer: the entry "scheme=" or
// "scheme://" of that scheme, else an entry without a scheme; for "https" without one, the
// "http" entry when fallBackToHTTP is on.
ProxyChoice ProxyForScheme(const char* text, const char* scheme, bool fallBackToHTTP);

// The first entry of a WinHTTP proxy list ("host:port", "https://host:port" or
// "socks=host:port"): SOCKS 5 for a socks entry, else a CONNECT tunnel.
ProxyChoice FirewallFromProxyAnswer(const char* list);

}  // namespace tavrel

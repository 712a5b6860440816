// The readers of the system's proxy texts and the exception matcher on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/proxy/proxy_exceptions.h"
#include "net/proxy/proxy_list.h"

// The first line is the proxy list, the rest the host; results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  const std::string list = text.substr(0, cut);
  // Without a newline, cut + 1 would wrap to 0 and make the whole text the host.
  const std::string host = cut == std::string::npos ? "" : text.substr(cut + 1);
  tavrel::FirewallFromProxyServer(list.c_str());
  tavrel::ProxyForScheme(list.c_str(), "https", true);
  tavrel::ProxyForScheme(list.c_str(), host.c_str(), false);
  tavrel::FirewallFromProxyAnswer(list.c_str());
  // size % 70000 spans 0 to 69999, so long inputs pass numbers above 65535.
  tavrel::MatchProxyExceptions(list.c_str(), host.c_str(), size % 70000, "http");
  tavrel::MatchProxyExceptions(list.c_str(), host.c_str(), 0, host.c_str());
  return 0;
}

// The firewall and the proxy exceptions from the user's Internet settings.
#include "net/firewall_settings.h"
#include "net/proxy/proxy_exceptions.h"
#include "net/proxy/proxy_list.h"
#include "platform/winhttp.h"

namespace tavrel {

int FirewallSettings::SetAutoDetect(bool on) {
  AutoDetect = on ? 1 : 0;
  // The earlier host, address and port are dropped first, so they are gone even when detection is
  // turned off or finds no proxy; both cases return 0.
  Host.Clear();
  Address = 0;
  Port = 0;
  if (!on) return 0;
  uint32_t enabled = 0;
  if (!plat::ReadInternetSettingsNumber("ProxyEnable", &enabled) || enabled == 0) return 0;
  char server[400];
  if (!plat::ReadInternetSettingsText("ProxyServer", server, sizeof server)) return 0;
  const ProxyChoice choice = FirewallFromProxyServer(server);
  if (!choice.found) return 0;
  SetType(choice.firewallType);
  SetHost(choice.host.CStr());
  // A port of 0 in the choice leaves Port untouched by this line.
  if (choice.port != 0) Port = choice.port;
  return 0;
}

// An unreadable or empty exception list gives false, so no host is exempted.
bool ReadProxyOverride(const char* host, int32_t port, const char* scheme) {
  char list[1024];
  if (!plat::ReadInternetSettingsText("ProxyOverride", list, sizeof list) || !*list) return false;
  return MatchProxyExceptions(list, host, port, scheme);
}

}  // namespace tavrel

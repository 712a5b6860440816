// The firewall and HTTP proxy properties of a component whose core is an HTTP client: six
// firewall properties (AutoDetect, Type, Host, Password, Port, User) and seven proxy properties
// (AuthScheme, AutoDetect, Password, Port, Server, SSL, User), each group in this order at an
// index of the component's own. Their reads and writes are the same in every component.
#pragma once

#include <cstdint>

#include "core/api/component.h"
#include "net/http/http_client.h"

namespace tavrel {

enum ConnectionSetting : int32_t {
  kFirewallAutoDetect,
  kFirewallType,
  kFirewallHost,
  kFirewallPassword,
  kFirewallPort,
  kFirewallUser,
  kProxyAuthScheme,
  kProxyAutoDetect,
  kProxyPassword,
  kProxyPort,
  kProxyServer,
  kProxySSL,
  kProxyUser,
};

// Where a component's two groups start.
struct ConnectionSettingGroups {
  int32_t firewallFirst;
  int32_t proxyFirst;
};

// The setting of a property index, or -1 when the index is none of them.
int32_t ConnectionSettingOf(const ConnectionSettingGroups& groups, int32_t index);
// A setting's value; the firewall host reads as the dotted address the name resolved to, kept
// in dotted (20 bytes) when it has one.
int ReadConnectionSetting(HTTPClient& client, int32_t setting, PropertyValue& value, char* dotted);
// A setting's writer: 0 or its code.
int WriteConnectionSetting(HTTPClient& client, int32_t setting, const PropertyValue& value);

}  // namespace tavrel

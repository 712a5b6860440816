// The firewall and proxy properties that every component on an HTTP client exposes, by their
// member offset: the firewall group (AutoDetect, Type, Host, Password, Port, User) and the
// proxy group (AuthScheme, AutoDetect, Password, Port, Server, SSL, User).
#pragma once

#include <cstdint>

#include "core/api/component.h"
#include "net/http/http_client.h"

namespace tavrel {

constexpr int32_t kFirewallPropertyCount = 6;
constexpr int32_t kProxyPropertyCount = 7;

// dotted: room (20 bytes) for the firewall host's address text, valid until the next read.
void ReadFirewallProperty(HTTPClient& client, int32_t member, PropertyValue& value, char* dotted);
int WriteFirewallProperty(HTTPClient& client, int32_t member, const PropertyValue& value);
void ReadProxyProperty(HTTPClient& client, int32_t member, PropertyValue& value);
int WriteProxyProperty(HTTPClient& client, int32_t member, const PropertyValue& value);

}  // namespace tavrel

#include "components/shared/connection_settings.h"

namespace tavrel {

int32_t ConnectionSettingOf(const ConnectionSettingGroups& groups, int32_t index) {
  if (index >= groups.firewallFirst && index <= groups.firewallFirst + kFirewallUser)
    return index - groups.firewallFirst;
  const int32_t proxyCount = kProxyUser - kProxyAuthScheme;
  if (index >= groups.proxyFirst && index <= groups.proxyFirst + proxyCount)
    return kProxyAuthScheme + index - groups.proxyFirst;
  return -1;
}

int ReadConnectionSetting(HTTPClient& c, int32_t setting, PropertyValue& v, char* dotted) {
  switch (setting) {
    case kFirewallAutoDetect:
      v.number = c.Firewall.AutoDetect != 0;
      return 0;
    case kFirewallType:
      v.number = c.Firewall.Type;
      return 0;
    case kFirewallHost:
      v.data = c.Firewall.GetHost(dotted);
      if (!dotted[0]) v.data = c.Firewall.Host.CStr();
      return 0;
    case kFirewallPassword:
      v.data = c.Firewall.Password.CStr();
      return 0;
    case kFirewallPort:
      v.number = c.Firewall.Port;
      return 0;
    case kFirewallUser:
      v.data = c.Firewall.User.CStr();
      return 0;
    case kProxyAuthScheme:
      v.number = c.ProxyAuthScheme;
      return 0;
    case kProxyAutoDetect:
      v.number = c.ProxyAutoDetect != 0;
      return 0;
    case kProxyPassword:
      v.data = c.ProxyPassword.CStr();
      return 0;
    case kProxyPort:
      v.number = c.ProxyPort;
      return 0;
    case kProxyServer:
      v.data = c.ProxyServer.CStr();
      return 0;
    case kProxySSL:
      v.number = c.ProxySSL;
      return 0;
    case kProxyUser:
      v.data = c.ProxyUser.CStr();
      return 0;
    default:
      return 0;
  }
}

int WriteConnectionSetting(HTTPClient& c, int32_t setting, const PropertyValue& v) {
  const char* text = v.data ? v.data : kEmptyText;
  const int32_t n = v.number;
  switch (setting) {
    case kFirewallAutoDetect:
      return c.Firewall.SetAutoDetect(n != 0);
    case kFirewallType:
      return c.Firewall.SetType(n);
    case kFirewallHost:
      return c.Firewall.SetHost(text);
    case kFirewallPassword:
      return c.Firewall.SetPassword(text);
    case kFirewallPort:
      c.Firewall.Port = n;
      return 0;
    case kFirewallUser:
      return c.Firewall.SetUser(text);
    case kProxyAuthScheme:
      return c.SetProxyAuthScheme(static_cast<uint8_t>(n));
    case kProxyAutoDetect:
      return c.SetProxyAutoDetect(n != 0);
    case kProxyPassword:
      return c.SetProxyPassword(text);
    case kProxyPort:
      c.ProxyPort = n;
      return 0;
    case kProxyServer:
      return c.ProxyServer.AssignCStr(text);
    case kProxySSL:
      return c.SetProxySSL(static_cast<uint8_t>(n));
    case kProxyUser:
      return c.SetProxyUser(text);
    default:
      return -1;
  }
}

}  // namespace tavrel

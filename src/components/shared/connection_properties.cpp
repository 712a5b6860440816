#include "components/shared/connection_properties.h"

namespace tavrel {

namespace {

const char* OrEmpty(const char* text) {
  return text ? text : kEmptyText;
}

}  // namespace

void ReadFirewallProperty(HTTPClient& c, int32_t member, PropertyValue& v, char* dotted) {
  switch (member) {
    case 0:
      v.number = c.Firewall.AutoDetect != 0;
      break;
    case 1:
      v.number = c.Firewall.Type;
      break;
    case 2:
      v.data = c.Firewall.GetHost(dotted);
      if (!dotted[0]) v.data = c.Firewall.Host.CStr();
      break;
    case 3:
      v.data = c.Firewall.Password.CStr();
      break;
    case 4:
      v.number = c.Firewall.Port;
      break;
    case 5:
      v.data = c.Firewall.User.CStr();
      break;
    default:
      break;
  }
}

int WriteFirewallProperty(HTTPClient& c, int32_t member, const PropertyValue& v) {
  const char* text = OrEmpty(v.data);
  switch (member) {
    case 0:
      return c.Firewall.SetAutoDetect(v.number != 0);
    case 1:
      return c.Firewall.SetType(v.number);
    case 2:
      return c.Firewall.SetHost(text);
    case 3:
      return c.Firewall.SetPassword(text);
    case 4:
      c.Firewall.Port = v.number;
      return 0;
    case 5:
      return c.Firewall.SetUser(text);
    default:
      return -1;
  }
}

void ReadProxyProperty(HTTPClient& c, int32_t member, PropertyValue& v) {
  switch (member) {
    case 0:
      v.number = c.ProxyAuthScheme;
      break;
    case 1:
      v.number = c.ProxyAutoDetect != 0;
      break;
    case 2:
      v.data = c.ProxyPassword.CStr();
      break;
    case 3:
      v.number = c.ProxyPort;
      break;
    case 4:
      v.data = c.ProxyServer.CStr();
      break;
    case 5:
      v.number = c.ProxySSL;
      break;
    case 6:
      v.data = c.ProxyUser.CStr();
      break;
    default:
      break;
  }
}

int WriteProxyProperty(HTTPClient& c, int32_t member, const PropertyValue& v) {
  const char* text = OrEmpty(v.data);
  switch (member) {
    case 0:
      return c.SetProxyAuthScheme(static_cast<uint8_t>(v.number));
    case 1:
      return c.SetProxyAutoDetect(v.number != 0);
    case 2:
      return c.SetProxyPassword(text);
    case 3:
      c.ProxyPort = v.number;
      return 0;
    case 4:
      return c.ProxyServer.AssignCStr(text);
    case 5:
      return c.SetProxySSL(static_cast<uint8_t>(v.number));
    case 6:
      return c.SetProxyUser(text);
    default:
      return -1;
  }
}

}  // namespace tavrel

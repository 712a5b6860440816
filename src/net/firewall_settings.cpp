#include "net/firewall_settings.h"

#include <cstdio>

#include "net/tcp_connection.h"
#include "platform/socket_api.h"

namespace tavrel {

const char kInvalidFirewallTypeText[] = "Invalid FirewallType value.";

int FirewallSettings::SetHost(const char* text) {
  if (Host.AssignCStr(text ? text : "") != 0) return kResultOutOfMemory;
  if (Host.IsEmpty()) {
    Address = 0;
    return 0;
  }
  const uint32_t literal = plat::InetAddr(Host.CStr());
  if (literal != plat::kInaddrNone) {
    Address = literal;
    return 0;
  }
  Address = 0;
  const int result = plat::HostByName(Host.CStr(), &Address);
  return result == plat::kWsaNotInitialised ? 0 : result;
}

const char* FirewallSettings::GetHost(char* dotted20) const {
  dotted20[0] = 0;
  if (Address == 0) return dotted20;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&Address);
  std::snprintf(dotted20, 20, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return dotted20;
}

namespace {
template <class Text>
int AssignCut(Text& target, const char* text) {
  int32_t n = 0;
  while (text && text[n] && n < 255) ++n;
  return target.Assign(text ? text : "", n);
}
}  // namespace

int FirewallSettings::SetUser(const char* text) {
  return AssignCut(User, text);
}
int FirewallSettings::SetPassword(const char* text) {
  return AssignCut(Password, text);
}

bool FirewallSettings::IsConnected() const {
  if (IsNegotiating()) return false;
  return owner_ && owner_->Connected;
}

}  // namespace tavrel

// Local host and the IPv4 and IPv6 resolution wrappers of the socket base.
#include <cstdlib>
#include <cstring>

#include "net/socket_base.h"
#include "platform/system_tables.h"

namespace tavrel {

int SocketBase::SetLocalHost(const char* text) {
  SetLastErrorText("");
  if (!text || !*text) {
    LocalHostText.Clear();
    LocalIPv4 = 0;
    LocalIPv6Text[0] = 0;
    LocalIPv6 = plat::SockAddrIn6();
    return 0;
  }
  if (LocalHostText.AssignCStr(text) != 0) return kResultOutOfMemory;
  if (IPMode == 2) {
    plat::SockAddrIn6 probe;
    IPv6 = ResolveIPv6(text, &probe, 0, 0) == 0 ? 1 : 0;
  }
  if (IPv6) return ResolveIPv6(text, &LocalIPv6, 0, 0);
  const uint32_t literal = plat::InetAddr(text);
  if (literal != plat::kInaddrNone) {
    LocalIPv4 = literal;
    return 0;
  }
  LocalIPv4 = 0;
  const int result = plat::HostByName(text, &LocalIPv4);
  if (result == 0 || result == plat::kWsaNotInitialised) return 0;
  return result;
}

// Without a local address of the family in use (no LocalHost), the machine's host name.
const char* SocketBase::GetLocalAddress() {
  LocalAddressText[0] = 0;
  if (IPv6 ? plat::IsUnspecified(LocalIPv6) : LocalIPv4 == 0) {
    if (plat::GetHostName(LocalAddressText, 100) != 0) {
      LocalAddressText[0] = 0;
      DescribeSocketError(plat::SocketLastError());
    }
    return LocalAddressText;
  }
  if (IPv6) return FormatIPv6Address(LocalIPv6, LocalIPv6Text);
  std::strncpy(LocalAddressText, FormatIPv4(LocalIPv4), 100);
  return LocalAddressText;
}

int SocketBase::ResolveIPv6(const char* text, plat::SockAddrIn6* out, int flags, int socketType) {
  if (!text || !*text) {
    *out = plat::SockAddrIn6();
    return 0;
  }
  TextString host;
  if (host.AssignCStr(text) != 0) return kResultOutOfMemory;
  uint32_t scope = 0;
  bool hasScope = false;
  const int32_t percent = host.FindChar('%', 0);
  if (percent >= 0) {
    scope = static_cast<uint32_t>(std::strtoul(host.CStr() + percent + 1, nullptr, 10));
    hasScope = true;
    host.SetLength(percent);
  }
  const int result = plat::ResolveFirst(host.CStr(), plat::kAfInet6, flags, socketType, out);
  if (result == plat::kNotLoaded) {
    SetLastErrorText(plat::kInitializationFailedText);
    return -1;
  }
  if (result == 0 && hasScope) out->scopeId = scope;
  return result;
}

int SocketBase::ResolveIPv4(const char* text, uint32_t* out, int flags, int socketType) {
  if (!text || !*text) {
    *out = 0;
    return 0;
  }
  const int result = plat::ResolveFirst(text, plat::kAfInet, flags, socketType, out);
  if (result == plat::kNotLoaded) {
    SetLastErrorText(plat::kInitializationFailedText);
    return -1;
  }
  return result;
}

const char* SocketBase::FormatIPv6Address(const plat::SockAddrIn6& address, char* out) {
  out[0] = 0;
  if (plat::FormatNumericHost(address, out, 60) == plat::kNotLoaded)
    SetLastErrorText(plat::kInitializationFailedText);
  return out;
}

}  // namespace tavrel

// FirewallLink: the negotiation's view of its TCPConnection.
#include <cstring>

#include "net/firewall_settings.h"
#include "net/tcp_connection.h"
#include "platform/message_pump.h"
#include "platform/socket_api.h"

namespace tavrel {

namespace {
constexpr int kWsaHostNotFound = 11001;
}  // namespace

int FirewallLink::SendFirewallRequest(const void* data, uint32_t n) {
  return c_->SendFirewallRequest(data, n);
}
int FirewallLink::OnFirewallResponse(const char* data, uint32_t n) {
  return c_->OnFirewallResponse(data, n);
}
int FirewallLink::OnConnectComplete(int code) {
  return c_->OnConnectComplete(code);
}
int FirewallLink::OnDataReceived(const char* data, uint32_t n, int lineEnded) {
  return c_->OnDataReceived(data, n, lineEnded);
}
int FirewallLink::FireError(int code, const char* description) {
  return c_->FireError(code, description);
}
int FirewallLink::FireConnectionStatus(const char* event, int code) {
  return c_->FireConnectionStatus(event, code);
}
int FirewallLink::CloseConnection() {
  return c_->Connect(false);
}
int FirewallLink::Log(int level, const char* text, const char* type) {
  return c_->Log(level, text, type);
}
void FirewallLink::SetLastErrorText(const char* text) {
  c_->SetLastErrorText(text);
}

int FirewallLink::SetEOL(const void* bytes, uint32_t n) {
  // The terminator alone: the connection's error text stays as the negotiation left it.
  if (!c_->Buffer.SetTerminator(bytes, n)) return kResultOutOfMemory;
  if (c_->Connected) plat::PostWindowMessage(c_->Window, kMsgTCPNotify, c_->Socket, plat::kFdRead);
  return 0;
}
void FirewallLink::GetEOL(const char** bytes, uint32_t* n) {
  c_->Buffer.GetTerminator(bytes, n);
}
int FirewallLink::AppendReceived(const void* data, uint32_t n) {
  return c_->Buffer.Append(data, n) ? 0 : kResultOutOfMemory;
}

const char* FirewallLink::RemoteHost() {
  return c_->RemoteHostText.CStr();
}
int32_t FirewallLink::RemotePort() {
  return c_->RemotePort;
}

int FirewallLink::ResolveTarget(const char* host, bool allowIPv6, FirewallAddress& out,
                                ByteString& description) {
  out = FirewallAddress{};
  const uint32_t literal = plat::InetAddr(host);
  if (literal != plat::kInaddrNone && *host) {
    out.family = 4;
    std::memcpy(out.bytes, &literal, 4);
    return 0;
  }
  if (allowIPv6 && std::strchr(host, ':')) {
    constexpr int kNumericHost = 4;
    plat::SockAddrIn6 address;
    const int result = plat::ResolveFirst(host, plat::kAfInet6, kNumericHost, 0, &address);
    if (result == 0) {
      out.family = 6;
      std::memcpy(out.bytes, address.address, 16);
      return 0;
    }
  }
  uint32_t address = 0;
  int result = plat::HostByName(host, &address);
  if (result == 0 && address == 0) result = kWsaHostNotFound;
  if (result == 0) {
    out.family = 4;
    std::memcpy(out.bytes, &address, 4);
    return 0;
  }
  c_->DescribeSocketError(result);
  description.AssignString(c_->LastErrorText);
  return result;
}

AuthTokenSource& FirewallLink::AuthTokens() {
  return c_->TokensInUse();
}

}  // namespace tavrel

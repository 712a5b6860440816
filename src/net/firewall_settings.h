// FirewallSettings: the firewall or proxy a connection goes through. The record and the
// negotiation are FirewallNegotiation's; this adds the intermediary's resolved address and the
// link through which the negotiation reaches its TCPConnection.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/proxy/firewall_negotiation.h"

namespace tavrel {

class TCPConnection;

extern const char kInvalidFirewallTypeText[];

// Whether the system's ProxyOverride list names the host (or its port or scheme).
bool ReadProxyOverride(const char* host, int32_t port, const char* scheme);

// The connection's operations as the negotiation calls them.
class FirewallLink : public FirewallOwner {
 public:
  explicit FirewallLink(TCPConnection* c) : c_(c) {}
  int SendFirewallRequest(const void* data, uint32_t n) override;
  int OnFirewallResponse(const char* data, uint32_t n) override;
  int OnConnectComplete(int code) override;
  int OnDataReceived(const char* data, uint32_t n, int lineEnded) override;
  int FireError(int code, const char* description) override;
  int FireConnectionStatus(const char* event, int code) override;
  int CloseConnection() override;
  int Log(int level, const char* text, const char* type) override;
  void SetLastErrorText(const char* text) override;
  int SetEOL(const void* bytes, uint32_t n) override;
  void GetEOL(const char** bytes, uint32_t* n) override;
  int AppendReceived(const void* data, uint32_t n) override;
  const char* RemoteHost() override;
  int32_t RemotePort() override;
  int ResolveTarget(const char* host, bool allowIPv6, FirewallAddress& out,
                    ByteString& description) override;
  AuthTokenSource& AuthTokens() override;

 private:
  TCPConnection* c_;
};

class FirewallSettings : public FirewallNegotiation {
 public:
  explicit FirewallSettings(TCPConnection* owner) : owner_(owner), link_(owner) {
    SetOwner(&link_);
  }

  // Stores the text and resolves an IPv4 address (0 for an empty text); 0 or the Winsock error.
  int SetHost(const char* text);
  const char* GetHost(char* dotted20) const;
  int SetUser(const char* text);
  int SetPassword(const char* text);

  bool IsConnected() const;
  // FirewallAutoDetect: with on, the firewall comes from the user's Internet settings (an
  // "https=" entry as a CONNECT tunnel, else a "socks=" entry as SOCKS 5). Returns 0.
  int SetAutoDetect(bool on);

  uint32_t Address = 0;
  uint8_t AutoDetect = 0;

 private:
  TCPConnection* owner_;
  FirewallLink link_;
};

}  // namespace tavrel

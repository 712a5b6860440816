// FirewallSettings: the firewall or proxy a connection goes through. This holds the settings;
// the traversal negotiations are not run here, so a connection with no firewall type connects
// directly and a negotiation never runs.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class TCPConnection;

class FirewallSettings {
 public:
  explicit FirewallSettings(TCPConnection* owner) : owner_(owner) {
    HTTPVersion.AssignCStr("HTTP/1.0");
  }

  // Stores the type; an unset port gets the type's default, types without one clear it.
  void SetType(int32_t type);
  // Stores the text and resolves an IPv4 address (0 for an empty text); 0 or the Winsock error.
  int SetHost(const char* text);
  const char* GetHost(char* dotted20) const;
  int SetUser(const char* text);
  int SetPassword(const char* text);

  bool IsNegotiating() const { return Type != 0 && Negotiating; }
  bool IsPlainNegotiation() const { return Type != 4 && Type != 5 && Type != 6; }
  bool IsConnected() const;

  int32_t Type = 0;
  TextString Host;
  uint32_t Address = 0;
  int32_t Port = 0;
  TextString User;
  TextString Password;
  uint8_t AutoDetect = 0;
  ShortString HTTPVersion;
  TextString UserAgent;  // of the CONNECT request
  TextString TunnelDigestAuthURI;
  bool Negotiating = false;

 private:
  TCPConnection* owner_;
};

}  // namespace tavrel

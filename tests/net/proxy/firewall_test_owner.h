// A scripted connection for the firewall negotiation: it records what the negotiation sends and
// reports, hands it the intermediary's bytes the way the connection's receive loop does (raw
// pieces for the plain negotiations, receive-buffer units for the tunnels) and keeps the bytes
// that reach the data path.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/line_buffer.h"
#include "net/proxy/firewall_negotiation.h"

namespace tavrel::test {

// NTLM and Negotiate tokens by script: "T1" first, then "T2:" + the challenge.
class ScriptedTokens : public AuthTokenSource {
 public:
  int SetCredentials(const char* package, const char* user, const char* password) override {
    credentials = std::string(package) + "|" + user + "|" + password;
    return failCredentials ? 151 : 0;
  }
  int GetAuthToken(ByteString& out, const char* package, const char* target,
                   const char* serverToken) override {
    calls.push_back(std::string(package) + "|" + target + "|" + serverToken);
    if (failToken) return 151;
    return out.AssignCStr(*serverToken ? (std::string("T2:") + serverToken).c_str() : "T1");
  }
  const char* LogText() const override { return "token made"; }
  const char* ErrorText() const override { return "scripted token failure"; }

  std::string credentials;
  std::vector<std::string> calls;
  bool failCredentials = false;
  bool failToken = false;
};

class FirewallTestOwner : public FirewallOwner {
 public:
  explicit FirewallTestOwner(FirewallNegotiation& n) : negotiation(n) {
    n.SetOwner(this);
    buffer.Reserve(4096);
  }

  int SendFirewallRequest(const void* data, uint32_t n) override {
    sent.emplace_back(static_cast<const char*>(data), n);
    return failSend ? 10054 : 0;
  }
  int OnFirewallResponse(const char*, uint32_t) override { return 0; }
  int OnConnectComplete(int code) override {
    events += "complete " + std::to_string(code) + "\n";
    // A connection whose connect failed reads no more.
    if (code != 0) closed = true;
    return 0;
  }
  int OnDataReceived(const char* data, uint32_t n, int lineEnded) override {
    data_.append(data, n);
    const char* eol = nullptr;
    uint32_t eolLength = 0;
    buffer.GetTerminator(&eol, &eolLength);
    // Raw units carry no mark: only where they are cut differs between splits.
    if (lineEnded && eolLength > 0) data_.append("<" + std::string(eol, eolLength) + ">");
    return 0;
  }
  int FireError(int code, const char* description) override {
    events += "error " + std::to_string(code) + " " + description + "\n";
    return 0;
  }
  int FireConnectionStatus(const char* event, int code) override {
    events += "status " + std::string(event) + " " + std::to_string(code) + "\n";
    return 0;
  }
  int CloseConnection() override {
    events += "close\n";
    closed = true;
    return 0;
  }
  int Log(int level, const char* text, const char* type) override {
    logs += std::to_string(level) + " " + type + " " + text + "\n";
    return 0;
  }
  void SetLastErrorText(const char* text) override { lastError = text; }
  int SetEOL(const void* bytes, uint32_t n) override {
    return buffer.SetTerminator(bytes, n) ? 0 : 1;
  }
  void GetEOL(const char** bytes, uint32_t* n) override { buffer.GetTerminator(bytes, n); }
  int AppendReceived(const void* data, uint32_t n) override {
    return buffer.Append(data, n) ? 0 : 1;
  }
  const char* RemoteHost() override { return remoteHost.c_str(); }
  int32_t RemotePort() override { return remotePort; }
  int ResolveTarget(const char* host, bool allowIPv6, FirewallAddress& out,
                    ByteString& description) override {
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(host, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4) {
      out.family = 4;
      const unsigned parts[] = {a, b, c, d};
      for (int i = 0; i < 4; ++i) out.bytes[i] = static_cast<uint8_t>(parts[i]);
      return 0;
    }
    if (allowIPv6 && std::strcmp(host, "::1") == 0) {
      out = FirewallAddress{};
      out.family = 6;
      out.bytes[15] = 1;
      return 0;
    }
    description.AssignCStr("Host not found");
    return 11001;
  }
  AuthTokenSource& AuthTokens() override { return tokens; }

  // What the receive loop does with bytes from the socket.
  void Receive(const std::string& bytes) {
    if (closed) return;
    if (negotiation.IsNegotiating() && negotiation.IsPlainNegotiation()) {
      negotiation.FirewallNegotiate(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    } else {
      buffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    DeliverUnits();
  }
  void DeliverUnits() {
    const char* unit = nullptr;
    uint32_t length = 0;
    while (!closed && buffer.ReadToken(&unit, &length))
      negotiation.FirewallNegotiate(unit, length, 1);
  }
  // The peer closed: what is left in the buffer goes on as an incomplete unit.
  void Drain() {
    DeliverUnits();
    if (closed) return;
    const char* rest = nullptr;
    uint32_t length = 0;
    if (buffer.ReadAvailable(&rest, &length)) negotiation.FirewallNegotiate(rest, length, 0);
  }

  FirewallNegotiation& negotiation;
  LineBuffer buffer;
  ScriptedTokens tokens;
  std::string remoteHost = "example.test";
  int32_t remotePort = 443;
  std::vector<std::string> sent;
  std::string events, logs, lastError, data_;
  bool failSend = false;
  bool closed = false;
};

}  // namespace tavrel::test

// FirewallNegotiation: the traversal of an HTTP proxy (CONNECT, without authentication or with
// Basic, NTLM, Negotiate or Digest) or a SOCKS 4, 4A or 5 server, run on a TCP connection that
// stands to the intermediary. It talks to its connection only through FirewallOwner, so it runs
// the same over a socket and over a scripted peer.
//
// Every piece received while the negotiation is active goes to Negotiate; the bytes that follow
// the intermediary's final reply are put back into the connection's receive buffer. Failures
// reach the connection as OnConnectComplete with kResultFirewall.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/http/portable/digest_state.h"
#include "net/proxy/auth_token_source.h"

namespace tavrel {

constexpr int kResultFirewall = 118;
constexpr int kFirewallHeadLimit = 64 * 1024;
constexpr int kFirewallLineLimit = 16 * 1024;
constexpr int kFirewallBodyLimit = 1024 * 1024;

// A target address: family 4 (4 bytes) or 6 (16 bytes), network order.
struct FirewallAddress {
  int family = 0;
  uint8_t bytes[16] = {};
};

// The operations of the connection that the negotiation calls.
class FirewallOwner {
 public:
  virtual int SendFirewallRequest(const void* data, uint32_t n) = 0;
  virtual int OnFirewallResponse(const char* data, uint32_t n) = 0;
  virtual int OnConnectComplete(int code) = 0;
  virtual int OnDataReceived(const char* data, uint32_t n, int lineEnded) = 0;
  virtual int FireError(int code, const char* description) = 0;
  virtual int FireConnectionStatus(const char* event, int code) = 0;
  virtual int CloseConnection() = 0;
  virtual int Log(int level, const char* text, const char* type) = 0;
  virtual void SetLastErrorText(const char* text) = 0;
  // The receive terminator of the connection and the receive buffer's append.
  virtual int SetEOL(const void* bytes, uint32_t n) = 0;
  virtual void GetEOL(const char** bytes, uint32_t* n) = 0;
  virtual int AppendReceived(const void* data, uint32_t n) = 0;
  // The remote host text exactly as set and the remote port.
  virtual const char* RemoteHost() = 0;
  virtual int32_t RemotePort() = 0;
  // A dotted IPv4 text directly, an IPv6 literal (when allowed) directly, any other name through
  // a blocking look-up. 0, or the look-up's error with its description.
  virtual int ResolveTarget(const char* host, bool allowIPv6, FirewallAddress& out,
                            ByteString& description) = 0;
  virtual AuthTokenSource& AuthTokens() = 0;

 protected:
  ~FirewallOwner() = default;
};

class FirewallNegotiation {
 public:
  enum State : uint8_t {
    kIdle = 0,
    kFirstStatus,
    kChallengeHeaders,
    kChallengeBody,
    kChunkSize,
    kChunkTrailer,
    kSecondStatus,
    kSuccessHeaders,
    kMethodReply,
    kAuthReply,
    kConnectReply,
  };

  FirewallNegotiation() { HTTPVersion.AssignCStr("HTTP/1.0"); }
  FirewallNegotiation(const FirewallNegotiation&) = delete;
  FirewallNegotiation& operator=(const FirewallNegotiation&) = delete;

  void SetOwner(FirewallOwner* owner) { owner_ = owner; }

  // Stores the type; an unset port gets the type's default, types without one clear it. 202
  // for a type that names no intermediary (7, 8, 9, above 10 or negative).
  int SetType(int32_t type);
  static bool IsKnownType(int32_t type);

  // The TCP connect to the intermediary completed with code (0 or the Winsock error).
  int FirewallConnect(int code);
  // One received piece; lineEnded when it is a unit whose terminator was removed.
  int FirewallNegotiate(const char* data, uint32_t n, int lineEnded);

  bool IsNegotiating() const { return Type != 0 && Negotiating; }
  bool IsPlainNegotiation() const { return Type != 4 && Type != 5 && Type != 6; }
  State CurrentState() const { return state_; }

  // Every failure but a status failure: the error event, the text, the connect result 118 and
  // the connection closed. Returns 0.
  int Fail(const char* text);

  int32_t Type = 0;
  TextString Host;
  int32_t Port = 0;
  ShortString User;
  ShortString Password;
  ShortString HTTPVersion;
  TextString UserAgent;  // of the CONNECT request
  TextString TunnelDigestAuthURI;
  bool Negotiating = false;
  DigestState Digest;

 private:
  FirewallOwner& Owner() { return *owner_; }
  int StatusFail(const char* description, const char* message);
  int SendRequest(const ByteString& request);
  int Finish(const char* rest, int32_t restLength);
  void EndNegotiation();
  int CheckRequestTexts();

  // Requests (firewall_requests.cpp).
  int StartHTTPTunnel();
  int BuildConnectHead(bool withHost, ByteString& out);
  int SendBasicConnect();
  int SendTokenConnect(const char* challenge);
  int SendDigestConnect(bool authorized);
  int SendSocks4();
  int SendSocks5Greeting();
  int SendSocks5Credentials();
  int SendSocks5Request();
  const char* GetAuthSchemeName() const { return Type == 4 ? "NTLM" : "Negotiate"; }

  // Replies.
  int OnConnectReply(const char* data, uint32_t n);
  int OnSocks4Reply();
  int OnSocks5Reply();
  int OnTunnelBytes(const char* data, uint32_t n);
  int OnTunnelLine(const char* line, int32_t length, const char* rest, uint32_t restLength);
  int OnStatusLine(const char* line, int32_t length);
  int OnChallengeHeader(const char* line, int32_t length);
  int OnChallengeHeadEnd();
  int OnChallengeBodyDone();
  int AnswerChallenge();

  FirewallOwner* owner_ = nullptr;
  State state_ = kIdle;
  int32_t expected_ = 0;
  int32_t received_ = 0;
  int32_t bodyTotal_ = 0;
  int32_t headBytes_ = 0;
  bool chunked_ = false;
  bool eolSaved_ = false;
  bool statusChecked_ = false;
  bool haveDigestChallenge_ = false;
  ByteString line_;
  ShortString savedEOL_;
  ByteString reply_;
  ByteString challenge_;
};

}  // namespace tavrel

// The requests of a negotiation: the CONNECT heads of each scheme and the SOCKS 4, 4A and 5
// messages. Every text that goes into a request is checked before a byte is sent.
#include <cstring>

#include "net/http/portable/digest_response.h"
#include "net/http/portable/http_text.h"
#include "net/proxy/firewall_negotiation.h"

namespace tavrel {

namespace {
template <class Text>
bool HasLineBreakOrNul(const Text& text) {
  return http::HasLineBreakOrNul(text.Data(), text.Length());
}

// For SOCKS 4, where a NUL ends the user field: one inside the name would cut it short. CR and LF
// are ordinary bytes there.
template <class Text>
bool HasNul(const Text& text) {
  return std::memchr(text.Data(), 0, static_cast<size_t>(text.Length())) != nullptr;
}

// High byte first, as SOCKS wants it: port 443 (0x01BB) becomes 01 BB.
int AppendPortBytes(ByteString& out, int32_t port) {
  int result = out.AppendByte(static_cast<uint8_t>((port >> 8) & 0xFF));
  return result ? result : out.AppendByte(static_cast<uint8_t>(port & 0xFF));
}

const char kBadRequestText[] =
    "Firewall error. A CR, LF or NUL byte in the host, user agent, URI or credentials cannot "
    "go into a request.";
}  // namespace

// A CR LF inside one of these texts would end its header line and let the remainder pass as a
// header of its own. Fail itself returns 0, so the comma expression turns the result into
// kResultFirewall; callers then return 0, because the failure is already reported.
int FirewallNegotiation::CheckRequestTexts() {
  const char* host = Owner().RemoteHost();
  if (http::HasLineBreakOrNul(host, static_cast<int32_t>(std::strlen(host))) ||
      HasLineBreakOrNul(UserAgent) || HasLineBreakOrNul(TunnelDigestAuthURI) ||
      HasLineBreakOrNul(User) || HasLineBreakOrNul(Password))
    return Fail(kBadRequestText), kResultFirewall;
  return 0;
}

// Leaves the head open: the caller adds its own headers, and AppendUserAgentAndEnd closes it. Host
// "db" with port 443 gives "CONNECT db:443 HTTP/1.0". After the first failed append the rest are
// skipped and its code is returned.
int FirewallNegotiation::BuildConnectHead(bool withHost, ByteString& out) {
  const char* host = Owner().RemoteHost();
  const int32_t port = Owner().RemotePort();
  int result = out.AppendCStr("CONNECT ");
  if (!result) result = out.AppendCStr(host);
  if (!result) result = out.AppendByte(':');
  if (!result) result = out.AppendInt(port);
  if (!result) result = out.AppendByte(' ');
  if (!result) result = out.AppendString(HTTPVersion);
  if (!result) result = out.AppendCStr("\r\n");
  if (!result && withHost) {
    result = out.AppendCStr("Host: ");
    if (!result) result = out.AppendCStr(host);
    if (!result) result = out.AppendByte(':');
    if (!result) result = out.AppendInt(port);
    if (!result) result = out.AppendCStr("\r\n");
  }
  return result;
}

namespace {
// Has to be the last append of a head, since the blank line it writes ends the request even when
// there is no user agent.
int AppendUserAgentAndEnd(ByteString& out, const TextString& userAgent) {
  int result = 0;
  if (!userAgent.IsEmpty()) {
    result = out.AppendCStr("User-Agent: ");
    if (!result) result = out.AppendString(userAgent);
    if (!result) result = out.AppendCStr("\r\n");
  }
  return result ? result : out.AppendCStr("\r\n");
}
}  // namespace

int FirewallNegotiation::SendBasicConnect() {
  if (CheckRequestTexts()) return 0;
  ByteString request;
  int result = BuildConnectHead(!HTTPVersion.EqualsNoCase("HTTP/1.0"), request);
  // One of the two is enough: a user without a password is sent as "user:". User "a" with password
  // "b" joins to "a:b" and goes out as "YTpi".
  if (!result && (!User.IsEmpty() || !Password.IsEmpty())) {
    ByteString pair;
    result = pair.AppendString(User);
    if (!result) result = pair.AppendByte(':');
    if (!result) result = pair.AppendString(Password);
    if (!result) result = request.AppendCStr("Proxy-Authorization: Basic ");
    if (!result) result = request.AppendBase64(pair.Data(), pair.Length(), false, 0, false);
    if (!result) result = request.AppendCStr("\r\n");
  }
  if (!result) result = AppendUserAgentAndEnd(request, UserAgent);
  if (result) return Fail("Out of memory.");
  return SendRequest(request);
}

int FirewallNegotiation::StartHTTPTunnel() {
  if (CheckRequestTexts()) return 0;
  // The negotiation frames the proxy's bytes itself: the connection hands them on raw, and
  // its own terminator comes back once the tunnel stands.
  const char* eol = nullptr;
  uint32_t eolLength = 0;
  Owner().GetEOL(&eol, &eolLength);
  if (savedEOL_.Assign(eol, static_cast<int32_t>(eolLength))) return Fail("Out of memory.");
  // Set only after the copy succeeded, so that a Fail on the line before does not make
  // EndNegotiation install an incomplete terminator. The copy precedes SetEOL, which replaces the
  // terminator that eol refers to.
  eolSaved_ = true;
  Owner().SetEOL(nullptr, 0);
  line_.Clear();
  headBytes_ = 0;
  state_ = kFirstStatus;
  // Digest needs the proxy's challenge before it can compute an answer, so the first CONNECT goes
  // out without credentials and starts from a cleared state.
  if (Type == 6) {
    Digest.Reset();
    haveDigestChallenge_ = false;
    return SendDigestConnect(false);
  }
  AuthTokenSource& tokens = Owner().AuthTokens();
  // Nothing has been sent yet when this fails. With UnavailableAuthTokens the source returns 151,
  // but the connection sees kResultFirewall with the source's text.
  if (tokens.SetCredentials(GetAuthSchemeName(), User.CStr(), Password.CStr()) != 0)
    return Fail(tokens.ErrorText());
  return SendTokenConnect("");
}

int FirewallNegotiation::SendTokenConnect(const char* challenge) {
  AuthTokenSource& tokens = Owner().AuthTokens();
  ByteString token;
  // The token is made for Host, the intermediary, and not for the remote host named in the CONNECT
  // line. The log text is written before the result is checked, so a failed step is logged too.
  const int made = tokens.GetAuthToken(token, GetAuthSchemeName(), Host.CStr(), challenge);
  if (*tokens.LogText()) Owner().Log(2, tokens.LogText(), "Info");
  if (made != 0) return Fail(tokens.ErrorText());
  // The token comes from the source and was not covered by CheckRequestTexts, yet it goes into a
  // header line as it is.
  if (http::HasLineBreakOrNul(token.Data(), token.Length())) return Fail(kBadRequestText);
  ByteString request;
  int result = BuildConnectHead(!HTTPVersion.EqualsNoCase("HTTP/1.0"), request);
  if (!result) result = request.AppendCStr("Proxy-Authorization: ");
  if (!result) result = request.AppendCStr(GetAuthSchemeName());
  if (!result) result = request.AppendByte(' ');
  if (!result) result = request.AppendString(token);
  // An NTLM handshake belongs to one TCP connection, so the proxy is asked to keep it open for the
  // next token.
  if (!result) result = request.AppendCStr("\r\nProxy-Connection: Keep-Alive\r\n");
  if (!result) result = AppendUserAgentAndEnd(request, UserAgent);
  if (result) return Fail("Out of memory.");
  return SendRequest(request);
}

// Without authorized this is the opening request; with it, the answer to a challenge that Digest
// must already hold. The URI that enters the digest is TunnelDigestAuthURI if set, otherwise host
// and port as in the CONNECT line, such as "db:443".
int FirewallNegotiation::SendDigestConnect(bool authorized) {
  ByteString authorization;
  if (authorized) {
    ByteString uri;
    int result = 0;
    if (!TunnelDigestAuthURI.IsEmpty()) {
      result = uri.AssignString(TunnelDigestAuthURI);
    } else {
      result = uri.AppendCStr(Owner().RemoteHost());
      if (!result) result = uri.AppendByte(':');
      if (!result) result = uri.AppendInt(Owner().RemotePort());
    }
    if (!result)
      result =
          SetUserPassword(Digest, User.Data(), User.Length(), Password.Data(), Password.Length());
    if (!result) result = Digest.SetRequest("CONNECT", uri.CStr(), nullptr, 0);
    if (result) return Fail("Out of memory.");
    if (BuildDigestAuthorization(Digest, authorization, false) != 0)
      return Fail(Digest.errorText.CStr());
  }
  ByteString request;
  // Here the Host header is sent whatever HTTPVersion says, unlike in the Basic and token
  // requests.
  int result = BuildConnectHead(true, request);
  if (!result)
    result = request.AppendCStr(
        "Content-Length: 0\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n");
  if (!result && authorized) {
    result = request.AppendCStr("Proxy-Authorization: ");
    if (!result) result = request.AppendString(authorization);
    if (!result) result = request.AppendCStr("\r\n");
  }
  if (!result) result = AppendUserAgentAndEnd(request, UserAgent);
  if (result) return Fail("Out of memory.");
  return SendRequest(request);
}

// ---- SOCKS

int FirewallNegotiation::SendSocks4() {
  const char* host = Owner().RemoteHost();
  const int32_t hostLength = static_cast<int32_t>(std::strlen(host));
  if (HasNul(User)) return Fail(kBadRequestText);
  ByteString request;
  int result = request.AppendByte(0x04);
  if (!result) result = request.AppendByte(0x01);
  if (!result) result = AppendPortBytes(request, Owner().RemotePort());
  if (Type == 2) {
    FirewallAddress address;
    ByteString description;
    // IPv6 is not allowed because the address field of this request has just 4 bytes.
    if (Owner().ResolveTarget(host, false, address, description) != 0)
      return Fail(description.CStr());
    if (!result) result = request.Append(address.bytes, 4);
  } else {
    // Three zero bytes and a non-zero last one are the SOCKS 4A mark that a host name follows the
    // user field.
    const uint8_t invalidAddress[4] = {0, 0, 0, 1};
    if (!result) result = request.Append(invalidAddress, 4);
  }
  if (!result) result = request.AppendString(User);
  // Written for an empty user too, since the server finds the end of the field by this byte.
  if (!result) result = request.AppendByte(0);
  if (!result && Type == 10) {
    result = request.Append(host, hostLength);
    if (!result) result = request.AppendByte(0);
  }
  if (result) return Fail("Out of memory.");
  return SendRequest(request);
}

int FirewallNegotiation::SendSocks5Greeting() {
  static const uint8_t kWithCredentials[] = {0x05, 0x02, 0x00, 0x02};
  static const uint8_t kPlain[] = {0x05, 0x01, 0x00};
  ByteString request;
  // The user and password method is offered only when both are set; a user alone gets the plain
  // greeting.
  const bool credentials = !User.IsEmpty() && !Password.IsEmpty();
  if (credentials ? request.Append(kWithCredentials, 4) : request.Append(kPlain, 3))
    return Fail("Out of memory.");
  return SendRequest(request);
}

int FirewallNegotiation::SendSocks5Credentials() {
  // Each length travels in a single byte; without this check 300 would be sent as 44 and the
  // server would misread the rest.
  if (User.Length() > 255 || Password.Length() > 255)
    return Fail("Firewall error. The user name or the password is longer than 255 bytes.");
  ByteString request;
  int result = request.AppendByte(0x01);
  if (!result) result = request.AppendByte(static_cast<uint8_t>(User.Length()));
  if (!result) result = request.AppendString(User);
  if (!result) result = request.AppendByte(static_cast<uint8_t>(Password.Length()));
  if (!result) result = request.AppendString(Password);
  if (result) return Fail("Out of memory.");
  return SendRequest(request);
}

int FirewallNegotiation::SendSocks5Request() {
  // The connect reply is parsed from index 0 of reply_, so bytes left from earlier messages must
  // not stay in front of it.
  reply_.Clear();
  const char* host = Owner().RemoteHost();
  const int32_t hostLength = static_cast<int32_t>(std::strlen(host));
  ByteString request;
  int result = request.Append("\x05\x01\x00", 3);
  if (host[0] == '*') {
    // The server resolves the name.
    if (hostLength - 1 > 255)
      return Fail("Firewall error. A host name longer than 255 bytes cannot be sent.");
    // The leading '*' is only a marker and is not sent: "*db" goes out as length 2 and "db".
    if (!result) result = request.AppendByte(0x03);
    if (!result) result = request.AppendByte(static_cast<uint8_t>(hostLength - 1));
    if (!result) result = request.Append(host + 1, hostLength - 1);
  } else {
    FirewallAddress address;
    ByteString description;
    if (Owner().ResolveTarget(host, true, address, description) != 0)
      return Fail(description.CStr());
    // The type byte and the address size have to agree, because the server finds the port by them:
    // 16 bytes for IPv6, 4 otherwise.
    const bool v6 = address.family == 6;
    if (!result) result = request.AppendByte(v6 ? 0x04 : 0x01);
    if (!result) result = request.Append(address.bytes, v6 ? 16 : 4);
  }
  if (!result) result = AppendPortBytes(request, Owner().RemotePort());
  if (result) return Fail("Out of memory.");
  return SendRequest(request);
}

}  // namespace tavrel

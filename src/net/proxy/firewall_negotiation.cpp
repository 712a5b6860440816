// The start of a negotiation, its end, the failure routines and the SOCKS and plain CONNECT
// replies.
#include "net/proxy/firewall_negotiation.h"

#include <cstdio>
#include <cstring>

namespace tavrel {

// An unknown type returns 202 before anything is stored, so the previous type and port stay. A
// default fills only a port of 0: type 3 with port 3128 keeps 3128.
int FirewallNegotiation::SetType(int32_t type) {
  if (!IsKnownType(type)) return 202;
  Type = type;
  int32_t defaultPort = 0;
  switch (type) {
    case 1:
    case 4:
    case 5:
    case 6:
      defaultPort = 80;
      break;
    case 2:
    case 3:
    case 10:
      defaultPort = 1080;
      break;
    default:
      Port = 0;
      return 0;
  }
  if (Port == 0) Port = defaultPort;
  return 0;
}

bool FirewallNegotiation::IsKnownType(int32_t type) {
  return (type >= 0 && type <= 6) || type == 10;
}

// Buffers and flags of an earlier negotiation are dropped before the first request is built. A
// failed connect is passed on with its own code and nothing is sent. Type 0 has no intermediary,
// so it completes at once without status events.
int FirewallNegotiation::FirewallConnect(int code) {
  reply_.Clear();
  savedEOL_.Clear();
  eolSaved_ = false;
  statusChecked_ = false;
  line_.Clear();
  challenge_.Clear();
  state_ = kIdle;
  if (code != 0) {
    Negotiating = false;
    if (Type != 0) Owner().FireConnectionStatus("Firewall connection failed.", code);
    return Owner().OnConnectComplete(code);
  }
  Negotiating = true;
  if (Type != 0) Owner().FireConnectionStatus("Firewall connection complete.", 0);
  switch (Type) {
    case 0:
      Negotiating = false;
      return Owner().OnConnectComplete(0);
    case 1:
      return SendBasicConnect();
    case 2:
    case 10:
      return SendSocks4();
    case 3:
      // Set before the send: a failed send runs through Fail and EndNegotiation, which put the
      // state back to kIdle, and an assignment afterwards would undo that.
      state_ = kMethodReply;
      return SendSocks5Greeting();
    case 4:
    case 5:
    case 6:
      return StartHTTPTunnel();
    default:
      return 0;
  }
}

int FirewallNegotiation::FirewallNegotiate(const char* data, uint32_t n, int lineEnded) {
  if (Type == 0 || !Negotiating) return Owner().OnDataReceived(data, n, lineEnded);
  Owner().OnFirewallResponse(data, n);
  // The bytes exactly as they came: a unit whose terminator was removed gets it back.
  ByteString piece;
  // OnConnectReply searches for '\n' and the blank line, so a unit without its terminator would
  // never complete the head. With CR LF as terminator, the 15 bytes of "HTTP/1.0 200 OK" become
  // 17. piece lives outside this block because data points into it until the parser returns.
  if (lineEnded) {
    const char* eol = nullptr;
    uint32_t eolLength = 0;
    Owner().GetEOL(&eol, &eolLength);
    if (eolLength > 0) {
      if (piece.Append(data, n) || piece.Append(eol, eolLength)) return Fail("Out of memory.");
      data = piece.Data();
      n = static_cast<uint32_t>(piece.Length());
    }
  }
  switch (Type) {
    case 1:
      return OnConnectReply(data, n);
    case 2:
    case 10:
    case 3: {
      if (reply_.Length() + static_cast<int64_t>(n) > kFirewallHeadLimit)
        return Fail("Firewall error. The reply of the firewall is too long.");
      if (reply_.Append(data, n)) return Fail("Out of memory.");
      return Type == 3 ? OnSocks5Reply() : OnSocks4Reply();
    }
    case 4:
    case 5:
    case 6:
      return OnTunnelBytes(data, n);
    default:
      return 0;
  }
}

// The flag is cleared before SetEOL, so a saved terminator goes back once per save. When none was
// saved, the connection's terminator is left alone.
void FirewallNegotiation::EndNegotiation() {
  Negotiating = false;
  state_ = kIdle;
  if (eolSaved_) {
    eolSaved_ = false;
    Owner().SetEOL(savedEOL_.Data(), static_cast<uint32_t>(savedEOL_.Length()));
  }
}

// A null text gives the event an empty description and leaves the owner's last error text as it
// is; SendRequest relies on this for a failed send. The result is 0 although the negotiation is
// over, so a caller with further steps has to look at Negotiating.
int FirewallNegotiation::Fail(const char* text) {
  Owner().FireError(kResultFirewall, text ? text : "");
  EndNegotiation();
  if (text) Owner().SetLastErrorText(text);
  Owner().OnConnectComplete(kResultFirewall);
  Owner().CloseConnection();
  return 0;
}

int FirewallNegotiation::StatusFail(const char* description, const char* message) {
  EndNegotiation();
  Owner().FireError(kResultFirewall, description);
  Owner().SetLastErrorText(message);
  const int result = Owner().OnConnectComplete(kResultFirewall);
  // A connection never stays open to an intermediary that refused the tunnel: its next bytes
  // would go to the proxy unframed.
  Owner().CloseConnection();
  return result;
}

int FirewallNegotiation::Finish(const char* rest, int32_t restLength) {
  // The bytes that follow the final reply belong to the tunnel; they are copied first, since the
  // connect report may reuse the negotiation's buffers.
  ByteString tunnelBytes;
  if (restLength > 0 && tunnelBytes.Append(rest, restLength)) return Fail("Out of memory.");
  // Ending first clears Negotiating and restores the terminator, so data arriving during the
  // connect report is not parsed as a proxy reply. If the report returns non-zero, the copied
  // bytes are not put back.
  EndNegotiation();
  const int result = Owner().OnConnectComplete(0);
  if (result != 0) return result;
  if (!tunnelBytes.IsEmpty())
    return Owner().AppendReceived(tunnelBytes.Data(), static_cast<uint32_t>(tunnelBytes.Length()));
  return 0;
}

int FirewallNegotiation::SendRequest(const ByteString& request) {
  const int result =
      Owner().SendFirewallRequest(request.Data(), static_cast<uint32_t>(request.Length()));
  return result ? Fail(nullptr) : 0;
}

// ---- type 1

int FirewallNegotiation::OnConnectReply(const char* data, uint32_t n) {
  if (reply_.Length() + static_cast<int64_t>(n) > kFirewallHeadLimit)
    return Fail("Firewall error. The reply head of the proxy is too long.");
  if (reply_.Append(data, n)) return Fail("Out of memory.");
  // The status is judged on the whole status line, so that the text never depends on how
  // the proxy's bytes were cut.
  const int32_t lineEnd = reply_.FindChar('\n', 0);
  if (lineEnd < 0) return 0;
  // Judged once per connect; later pieces only extend the head. In "HTTP/1.0 200 OK" the first
  // blank is at 8, the loop moves to 9, and the '2' there accepts the status. A line without a
  // blank gives -1 and is refused.
  if (!statusChecked_) {
    statusChecked_ = true;
    int32_t i = reply_.FindChar(' ', 0);
    while (i >= 0 && i < lineEnd && reply_[i] == ' ') ++i;
    if (i < 0 || i >= lineEnd || reply_[i] != '2') {
      ByteString line, message("Firewall error. ");
      // The line is cut at its CR, or at the LF when no CR precedes it. "HTTP/1.0 403 Forbidden"
      // gives the message "Firewall error. HTTP/1.0 403 Forbidden." and the event gets the bare
      // line.
      const int32_t cr = reply_.FindChar('\r', 0);
      line.Append(reply_.Data(), cr >= 0 && cr < lineEnd ? cr : lineEnd);
      message.AppendString(line);
      if (!message.EndsWith(".")) message.AppendByte('.');
      return StatusFail(line.CStr(), message.CStr());
    }
  }
  int32_t end = reply_.Find("\r\n\r\n", 0);
  if (end >= 0) {
    end += 4;
  } else {
    end = reply_.Find("\n\n", 0);
    if (end < 0) return 0;
    end += 2;
  }
  return Finish(reply_.Data() + end, reply_.Length() - end);
}

// ---- SOCKS replies

namespace {
const char* Socks5ReplyText(int code) {
  static const char* const kTexts[] = {
      "general SOCKS server failure", "connection not allowed by ruleset",
      "network unreachable",          "host unreachable",
      "connection refused",           "TTL expired",
      "command not supported",        "address type not supported"};
  return code >= 1 && code <= 8 ? kTexts[code - 1] : nullptr;
}

// The byte is printed as a signed number, so code 200 shows as -56.
int UnknownFirewallError(char (&text)[48], uint8_t code) {
  std::snprintf(text, sizeof text, "unknown firewall error: %d",
                static_cast<int>(static_cast<int8_t>(code)));
  return 0;
}
}  // namespace

int FirewallNegotiation::OnSocks4Reply() {
  if (reply_.Length() < 8) return 0;
  const uint8_t code = reply_.Bytes()[1];
  switch (code) {
    case 90:
      return Finish(reply_.Data() + 8, reply_.Length() - 8);
    case 91:
      return Fail("firewall request rejected or failed");
    case 92:
      return Fail("firewall request rejected because identd is not available");
    case 93:
      return Fail("firewall request rejected because identd reports different user");
    default: {
      char text[48];
      UnknownFirewallError(text, code);
      return Fail(text);
    }
  }
}

// Each pass handles one server message, in the order method, credentials (if the server asks for
// them), connect. An incomplete message returns 0 and stays in reply_ until the next piece is
// appended.
int FirewallNegotiation::OnSocks5Reply() {
  for (;;) {
    const uint8_t* b = reply_.Bytes();
    switch (state_) {
      case kMethodReply:
        if (reply_.Length() < 2) return 0;
        if (b[1] == 0x00 || b[1] == 0x02) {
          // Read before DeleteLeft, since afterwards b[1] would no longer be the method byte.
          const bool credentials = b[1] == 0x02;
          reply_.DeleteLeft(2);
          if (credentials) {
            state_ = kAuthReply;
            // Fail returns 0 as well, so Negotiating is tested too; otherwise the loop would go on
            // after a failed send.
            if (int r = SendSocks5Credentials(); r || !Negotiating) return r;
          } else {
            state_ = kConnectReply;
            if (int r = SendSocks5Request(); r || !Negotiating) return r;
          }
          continue;
        }
        if (b[1] == 0xFF) return Fail("no acceptable firewall authentication methods");
        return Fail("unknown firewall authentication method");
      case kAuthReply: {
        if (reply_.Length() < 2) return 0;
        if (b[1] != 0) {
          char text[48];
          std::snprintf(text, sizeof text, "firewall authentication failed: %d",
                        static_cast<int>(static_cast<int8_t>(b[1])));
          return Fail(text);
        }
        reply_.DeleteLeft(2);
        state_ = kConnectReply;
        if (int r = SendSocks5Request(); r || !Negotiating) return r;
        continue;
      }
      case kConnectReply: {
        // VER REP RSV ATYP BND.ADDR BND.PORT: the bound address decides the length.
        if (reply_.Length() < 4) return 0;
        int32_t length = 0;
        switch (b[3]) {
          case 1:
            length = 10;
            break;
          case 3:
            if (reply_.Length() < 5) return 0;
            // Four head bytes, one length byte, the name and two port bytes: a name of 11 bytes
            // makes 18. The fixed forms are 4 + 4 + 2 = 10 and 4 + 16 + 2 = 22.
            length = 7 + b[4];
            break;
          case 4:
            length = 22;
            break;
          default:
            break;
        }
        // An unknown address type leaves the length undecided, so the reply fails even with code
        // 0. A code from 1 to 8 still supplies the text.
        if (length == 0) {
          const char* text = Socks5ReplyText(b[1]);
          return Fail(text ? text : "address type not supported");
        }
        if (reply_.Length() < length) return 0;
        if (b[1] == 0) return Finish(reply_.Data() + length, reply_.Length() - length);
        if (const char* text = Socks5ReplyText(b[1])) return Fail(text);
        char text[48];
        UnknownFirewallError(text, b[1]);
        return Fail(text);
      }
      default:
        return 0;
    }
  }
}

}  // namespace tavrel

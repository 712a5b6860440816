// The IPv6/IPv4 choice of a connect in IP mode 3: address literals decide it; for host names
// IPv6 is tried for a short attempt time and IPv4 follows, and the outcome is kept for the
// next connect with the same texts.
#include <cstdio>
#include <cstring>

#include "net/portable/happy_eyeballs_choice.h"
#include "net/tcp_connection.h"

namespace tavrel {
namespace {
constexpr const char kInfo[] = "Info";
}

bool IsIPv4Literal(const char* text) {
  return plat::InetAddr(text) != plat::kInaddrNone;
}

// Leaves the family choice in HappyEyeballs and puts the short attempt time in force. Each call
// must be followed by HappyEyeballsRestore, or the caller's timeout stays replaced.
int TCPConnection::HappyEyeballsSelect(const char* localText, const char* remoteText) {
  localText = localText ? localText : "";
  remoteText = remoteText ? remoteText : "";
  TextString line;
  line.AppendCStr("HappyEyeballs: Local Address: ");
  line.AppendCStr(localText);
  line.AppendCStr(", Remote Address: ");
  line.AppendCStr(remoteText);
  Log(3, line.CStr(), kInfo);
  HappyEyeballsState& h = HappyEyeballs;
  // Two empty texts never count as a match, because that is also the state after
  // HappyEyeballsRestore has cleared them, when no earlier outcome exists.
  if (h.localText.EqualsBytes(localText, static_cast<int32_t>(strlen(localText))) &&
      h.remoteText.EqualsBytes(remoteText, static_cast<int32_t>(strlen(remoteText))) &&
      !(h.localText.IsEmpty() && h.remoteText.IsEmpty())) {
    Log(3,
        "HappyEyeballs: Local Address and Remote Address are not changed, reuse the previous "
        "result",
        kInfo);
  } else {
    // The texts are stored even when the choice is still open, since the resolve methods read them
    // from here.
    h.localText.AssignCStr(localText);
    h.remoteText.AssignCStr(remoteText);
    const HappyEyeballsChoice choice = ChooseAddressFamily(
        localText, *localText && IsIPv4Literal(localText), remoteText, IsIPv4Literal(remoteText));
    h.decided = choice.decided ? 1 : 0;
    h.useIPv6 = choice.preferIPv6 ? 1 : 0;
  }
  // Everything is saved before the unit flag and timeout change below. The flag is set ahead of
  // SetTimeout so that the attempt time is taken as milliseconds.
  h.savedTimeout = GetTimeout();
  h.savedDeadline = TimeoutDeadline;
  h.savedArmedAt = TimeoutArmedAt;
  h.savedInMilliseconds = TimeoutInMilliseconds ? 1 : 0;
  TimeoutInMilliseconds = true;
  SetTimeout(h.attemptTimeout, true);
  return 0;
}

// The caller's deadline comes back with its timeout: the attempt's own short deadline must not
// outlive the attempt, and the blocking connect that armed the caller's goes on waiting by it.
int TCPConnection::HappyEyeballsRestore(bool keepTexts) {
  HappyEyeballsState& h = HappyEyeballs;
  TimeoutInMilliseconds = h.savedInMilliseconds != 0;
  SetTimeout(h.savedTimeout, false);
  // Written after SetTimeout, so nothing that call does to the deadline can outlast the restore.
  TimeoutDeadline = h.savedDeadline;
  TimeoutArmedAt = h.savedArmedAt;
  // Without the texts the next connect cannot match them and chooses the family afresh.
  if (!keepTexts) {
    h.localText.Clear();
    h.remoteText.Clear();
  }
  return 0;
}

// Both ends are looked up from the texts HappyEyeballsSelect stored, so that must have run first.
int TCPConnection::ResolveHappyEyeballsIPv4(uint32_t* local, uint32_t* remote) {
  ResolveIPv4(HappyEyeballs.localText.CStr(), local, 0, 0);
  ResolveIPv4(HappyEyeballs.remoteText.CStr(), remote, 0, 0);
  return 0;
}

int TCPConnection::ResolveHappyEyeballsIPv6(plat::SockAddrIn6* local, plat::SockAddrIn6* remote) {
  ResolveIPv6(HappyEyeballs.localText.CStr(), local, 0, 0);
  ResolveIPv6(HappyEyeballs.remoteText.CStr(), remote, 0, 0);
  return 0;
}

int TCPConnection::ConnectHappyEyeballs(bool firewallTarget, const char* targetText,
                                        uint32_t address, int32_t port) {
  HappyEyeballsSelect(LocalHostText.CStr(), targetText);
  HappyEyeballsState& h = HappyEyeballs;
  // Behind a firewall the IPv4 peer is the firewall, whose address has its own field; IPv6 uses
  // RemoteIPv6 in both cases.
  uint32_t* remote4 = firewallTarget ? &Firewall.Address : &RemoteIPv4;
  auto useIPv4 = [&]() {
    Log(3, "HappyEyeballs: Try to connect with IPv4 addresses", kInfo);
    IPv6 = 0;
    ResolveHappyEyeballsIPv4(&LocalIPv4, remote4);
    // The address passed in may belong to an earlier lookup, so OpenAttempt gets the one just
    // resolved.
    address = *remote4;
  };
  if (h.useIPv6) {
    Log(3, "HappyEyeballs: Try to connect with IPv6 addresses", kInfo);
    IPv6 = 1;
    ResolveHappyEyeballsIPv6(&LocalIPv6, &RemoteIPv6);
  } else {
    useIPv4();
  }
  int result = OpenAttempt(firewallTarget, targetText, address, port);
  // A decided family has no second try. If the attempt fails outright, the texts are dropped so
  // that the next connect decides again.
  if (h.decided) {
    HappyEyeballsRestore(Connected || ConnectPending || result == 0);
    return result;
  }
  // Set before the outcome is known: success leaves useIPv6 at 1 and failure sets it to 0 below.
  // The next connect with the same texts then goes straight to that family.
  h.decided = 1;
  char line[128];
  if (result == 0 && ConnectPending) {
    ArmTimeout();
    RacingFirstFamily = 1;
    // Waits for the pending attempt by pumping events, until it is connected, its socket is gone
    // or PumpEvents returns 0.
    while (!Firewall.IsConnected() && Socket != plat::kInvalidSocket && PumpEvents() != 0) {
    }
    RacingFirstFamily = 0;
  }
  // A result of 0 may only mean that the attempt was started, so the connected state decides.
  if (result == 0 && Firewall.IsConnected()) {
    Log(3, "HappyEyeballs: Connected to remote host with IPv6", kInfo);
    HappyEyeballsRestore(true);
    return 0;
  }
  if (result != 0)
    std::snprintf(line, sizeof line, "HappyEyeballs: Connected failed: %d", result);
  else
    std::snprintf(line, sizeof line, "HappyEyeballs: Connected failed: %s", LastErrorText.CStr());
  Log(3, line, kInfo);
  if (Socket != plat::kInvalidSocket) {
    // An event mask of 0 ends the notifications for the abandoned socket before it is closed, so
    // they do not mix with those of the IPv4 attempt.
    AsyncSelect(Socket, Window, kMsgTCPNotify, 0);
    CloseSocket();
  }
  // The IPv6 failure must not remain as the last error of a connect that succeeds over IPv4.
  SetLastErrorText("");
  h.useIPv6 = 0;
  useIPv4();
  result = OpenAttempt(firewallTarget, targetText, address, port);
  // The texts stay even if IPv4 failed too, so the next connect with them tries IPv4 alone.
  HappyEyeballsRestore(true);
  return result;
}

}  // namespace tavrel

// A recording client on the WinINet path, and canned responses of the loopback HTTP peer.
#pragma once

#include <string>

#include "http_test_peer.h"
#include "net/daemon_peer.h"
#include "net/loopback_peer.h"

namespace tavrel::test {

class WinINetClient : public RecordingHTTPClient {
 public:
  WinINetClient() { ConfigText("UseWinInet=true", nullptr); }
  bool Saw(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event) return true;
    return false;
  }
};

// Starts tinyproxy on the peer's port, asking for the Basic credentials "user" and "secret"
// (it answers others with 401); false when it did not start.
inline bool StartBasicAuthProxy(DaemonPeer& proxy) {
  proxy.Write("tinyproxy.conf",
              "Port @PORT@\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
              "BasicAuth user secret\nPidFile \"@DIR@/tinyproxy.pid\"\n"
              "LogFile \"@DIR@/tinyproxy.log\"\nLogLevel Connect\n");
  return proxy.Start("tinyproxy -d -c @DIR@/tinyproxy.conf");
}

inline std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The peer answers with exactly these bytes.
inline std::string Canned(const std::string& response) {
  return PeerURL(Cat(std::string("/r/"), Hex(response)));
}

}  // namespace tavrel::test

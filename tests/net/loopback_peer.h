// The loopback peer of the socket tests: tcp_peer.py run by /usr/bin/python3 for the whole
// test program, and a protocol client that records what its events report.
#pragma once

#include <string>
#include <vector>

#include "net/protocol_client.h"

namespace tavrel::test {

// Joins texts by appending (operator+ on a literal trips a false -Wrestrict of g++ 12).
template <typename... T>
std::string Cat(const T&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

struct LoopbackPeer {
  int port4 = 0;      // 127.0.0.1 (and ::1 when port6 is set)
  int port6 = 0;      // ::1, 0 when the system has no IPv6 loopback
  int portOnly4 = 0;  // 127.0.0.1 only
  int quietIPv6 = 0;  // 127.0.0.1 answers, [::1] on the same port never does (0: no IPv6)
  int quietIPv4 = 0;  // 127.0.0.1, never answers a connect
};

// Starts the peer on first use; it stops when the test program ends.
const LoopbackPeer& Peer();
void StopPeer();

// A loopback port where nothing listens.
int ClosedPort();

// Names that resolve without asking any resolver while the object lives: kDualName gives
// 127.0.0.1 and ::1, kIPv4OnlyName 127.0.0.1 and no IPv6 address.
constexpr const char kDualName[] = "dual.tavrel.test";
constexpr const char kIPv4OnlyName[] = "ipv4-only.tavrel.test";
class StandInNames {
 public:
  StandInNames();
  ~StandInNames();
};

class RecordingClient : public ProtocolClient {
 public:
  using TCPClient::OnDisconnected;
  RecordingClient();

  int OnConnected(int code, const char* description) override;
  int OnDisconnected(int code, const char* description) override;
  int OnDataIn(const char* data, uint32_t n, int endOfUnit) override;
  int OnReadyToSend() override;
  int OnError(int code, const char* description) override;
  int OnConnectionStatus(const char* event, int code, const char* description) override;
  int OnBytesSent(uint64_t count) override;
  int Log(int level, const char* message, const char* type) override;

  // Connects to 127.0.0.1 (or the given host) and sends the peer's command line.
  int Open(const std::string& command, int port = 0, const std::string& host = "127.0.0.1");
  // Pumps until the condition holds or the milliseconds pass; whether it held.
  template <typename F>
  bool PumpUntil(F condition, int millis = 5000);

  bool collectReply = false;  // hand DataIn to the reply collector as well
  bool interruptOnProgress = false;
  std::vector<std::string> events;  // "Connected 0 OK", "DataIn abc 1", ...
  std::vector<std::string> units;   // the DataIn pieces
  std::vector<std::string> logLines;
  int progressCalls = 0;
  bool disconnected = false;
};

}  // namespace tavrel::test

#include "platform/clock.h"

namespace tavrel::test {
template <typename F>
bool RecordingClient::PumpUntil(F condition, int millis) {
  const uint32_t start = plat::GetTickCount();
  while (!condition()) {
    if (plat::GetTickCount() - start > static_cast<uint32_t>(millis)) return false;
    WaitEvents(5, Window);
  }
  return true;
}
}  // namespace tavrel::test

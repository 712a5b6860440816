// Helpers of the socket tests (built into the test program with the tests).
#include "loopback_peer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/socket_api.h"
#include "platform/startup.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {
namespace {

// Peer() fills this from the port file and StopPeer() reads g_pid; a g_pid of 0 means there is no
// process to kill.
LoopbackPeer g_peer;
int g_pid = 0;
// Set before the start is tried, so a failed start is not repeated: later calls return g_peer at
// once with whatever it holds.
bool g_started = false;

struct PeerStopper {
  ~PeerStopper() { StopPeer(); }
} g_stopper;

// The socket tests run between one StaticInit and its StaticDestroy, as a host's would.
class NetworkStartup : public ::testing::Environment {
 public:
  void SetUp() override { plat::GlobalStaticInit(); }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
::testing::Environment* const g_startup = ::testing::AddGlobalTestEnvironment(new NetworkStartup);

}  // namespace

const LoopbackPeer& Peer() {
  if (g_started) return g_peer;
  g_started = true;
  const std::string dir = PeerTempDir("tcp-peer");
  const std::string portFile = Cat(PeerPath(dir), "/ports");
  const std::string script =
      PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/tcp_peer.py"));
  // The trailing "&" puts the peer in the background, so the command returns before the ports are
  // known; the loop below waits for them.
  RunPeerCommand(Cat("/usr/bin/python3 ", script, " --port-file ", portFile, " --idle 600 &"));
#ifdef _WIN32
  const std::string hostFile = Cat(dir, "\\ports");
#else
  const std::string hostFile = Cat(dir, "/ports");
#endif
  // 1000 rounds with a sleep of at least 10 ms each give the peer ten seconds or more.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(hostFile);
    // Six numbers in exactly this order, the process id fourth. A missing or shorter file fails
    // the extraction, and the next round opens it afresh.
    if (in >> g_peer.port4 >> g_peer.port6 >> g_peer.portOnly4 >> g_pid >> g_peer.quietIPv6 >>
        g_peer.quietIPv4)
      break;
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
  EXPECT_NE(0, g_peer.port4) << "the python peer did not start";
  return g_peer;
}

void StopPeer() {
  if (g_pid) RunPeerCommand(Cat("kill ", std::to_string(g_pid)));
  // Cleared so that a second call, such as the one from g_stopper after an explicit stop, sends no
  // further kill.
  g_pid = 0;
}

int ClosedPort() {
  // Bind a port, note it, close it again: nothing listens there afterwards.
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  // Port 0 lets the system choose a free port; GetLocalIPv4 then reads which one it took.
  plat::BindIPv4(s, plat::InetAddr("127.0.0.1"), 0);
  uint16_t port = 0;
  plat::GetLocalIPv4(s, nullptr, &port);
  plat::CloseSocketHandle(s);
  return port;
}

namespace {
// Writes four address bytes for IPv4 and a whole SockAddrIn6 for any other family, so out must
// have room for the one asked for. Other names, and a null text, are passed on.
int StandInResolve(const char* text, int family, void* out) {
  const std::string name = text ? text : "";
  if (name != kDualName && name != kIPv4OnlyName) return plat::kPassOn;
  if (family == plat::kAfInet) {
    const uint32_t address = plat::InetAddr("127.0.0.1");
    std::memcpy(out, &address, sizeof address);
    return 0;
  }
  if (name == kIPv4OnlyName) return 11001;  // host not found
  plat::SockAddrIn6 loopback;
  loopback.address[15] = 1;
  std::memcpy(out, &loopback, sizeof loopback);
  return 0;
}
}  // namespace

StandInNames::StandInNames() {
  // Two of these objects must not overlap: the destructor sets the hook to null and does not put
  // back an earlier one.
  plat::SetResolveHook(&StandInResolve);
}
StandInNames::~StandInNames() {
  plat::SetResolveHook(nullptr);
}

RecordingClient::RecordingClient() {
  StopReadingAfterReply = 0;
}

int RecordingClient::OnConnected(int code, const char* description) {
  events.push_back(Cat("Connected ", std::to_string(code), " ", description));
  return 0;
}

int RecordingClient::OnDisconnected(int code, const char* description) {
  events.push_back(Cat("Disconnected ", std::to_string(code), " ", description));
  disconnected = true;
  return 0;
}

int RecordingClient::OnDataIn(const char* data, uint32_t n, int endOfUnit) {
  units.emplace_back(data, n);
  events.push_back(Cat("DataIn ", std::string(data, n), " ", std::to_string(endOfUnit)));
  // The piece is recorded first, so the lists are complete whatever the collector returns.
  if (collectReply) return ProtocolClient::OnDataIn(data, n, endOfUnit);
  return 0;
}

int RecordingClient::OnReadyToSend() {
  events.push_back("ReadyToSend");
  return 0;
}

int RecordingClient::OnError(int code, const char* description) {
  events.push_back(Cat("Error ", std::to_string(code), " ", description));
  return 0;
}

int RecordingClient::OnConnectionStatus(const char* event, int code, const char* description) {
  events.push_back(Cat("Status ", std::string(event), " ", std::to_string(code), " ", description));
  return 0;
}

int RecordingClient::OnBytesSent(uint64_t) {
  ++progressCalls;
  // Asked for from inside the event, and again at each further progress call while the flag is
  // set.
  if (interruptOnProgress) RequestInterrupt();
  return 0;
}

int RecordingClient::Log(int, const char* message, const char*) {
  logLines.emplace_back(message);
  return 0;
}

int RecordingClient::Open(const std::string& command, int port, const std::string& host) {
  // Port 0 stands for the peer's main port, and asking for it starts the peer if need be.
  if (port == 0) port = Peer().port4;
  SetTimeout(10, true);
  int result = ConnectTo(host.c_str(), port);
  // A failed connect returns its own code and the command is not sent.
  if (result != 0) return result;
  std::string line = Cat(command, "\n");
  return SendBytes(line.data(), static_cast<uint32_t>(line.size()), false, false);
}

}  // namespace tavrel::test

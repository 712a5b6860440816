/*
 * Runs one Python HTTP peer for the test program, builds URLs for it and asks it what it has
 * received. Building a URL without a port calls HTTPPeerPorts, which starts the peer on the first
 * call and afterwards returns the stored ports; a static object kills the process at exit.
 * Questions to the peer go through a fresh HTTPClient, so they leave the events of the client
 * under test alone. The recording client's overrides turn events into strings for tests to
 * compare.
 */
#include "http_test_peer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "net/loopback_peer.h"
#include "support/hex_text.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

namespace {

HTTPPeer g_peer;
// Stays 0 until the peer has reported its process id, and the stopper then has nothing to kill.
int g_pid = 0;
bool g_started = false;

struct PeerStopper {
  ~PeerStopper() {
    if (g_pid) RunPeerCommand(Cat(std::string("kill "), std::to_string(g_pid)));
  }
} g_stopper;

// Finds a header only at the start of a line and in the exact case given, so the text needs a line
// break before its first header. In "\r\nX-Conn: 7\r\n" the match is at 0 and the value at 0 + 6 +
// 4 = 10. A missing header gives "".
std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t at = head.find(Cat(std::string("\r\n"), name, std::string(": ")));
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

}  // namespace

const HTTPPeer& HTTPPeerPorts() {
  if (g_started) return g_peer;
  // Set before the start is tried, so a failed start is not repeated: later calls return at once
  // with whatever ports were read.
  g_started = true;
  const std::string dir = PeerTempDir("http-peer");
  const std::string portFile = Cat(PeerPath(dir), std::string("/ports"));
  const std::string script =
      PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), std::string("/tests/net/http/http_peer.py")));
  // The trailing & puts the peer in the background; without it the command would not return while
  // the peer runs.
  RunPeerCommand(Cat(std::string("/usr/bin/python3 "), script, std::string(" --port-file "),
                     portFile, std::string(" --idle 600 &")));
#ifdef _WIN32
  const std::string hostFile = Cat(dir, std::string("\\ports"));
#else
  const std::string hostFile = Cat(dir, std::string("/ports"));
#endif
  // Waits at least 30 seconds in all (3000 times 10 ms). The file is opened anew each time, and
  // only four readable numbers end the wait, so a missing or half-written file is simply tried
  // again.
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(hostFile);
    if (in >> g_peer.port >> g_peer.secondPort >> g_peer.port6 >> g_pid) break;
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
  EXPECT_NE(0, g_peer.port) << "the python HTTP peer did not start";
  return g_peer;
}

std::string PeerURL(const std::string& path, int port) {
  // Port 0 means the peer's first port and starts the peer if need be; another port is used as
  // given.
  if (port == 0) port = HTTPPeerPorts().port;
  return Cat(std::string("http://127.0.0.1:"), std::to_string(port), path);
}

std::string PieceURL(const std::vector<std::string>& pieces, bool close, int port) {
  std::string path = "/r/";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) path += ".";
    // The dots separate the encoded pieces: two pieces a and b give "/r/", HexText(a), ".",
    // HexText(b).
    path += test::HexText(pieces[i]);
  }
  if (close) path += "?close=1";
  return PeerURL(path, port);
}

std::string Gunzip(const std::string& data) {
  z_stream z{};
  // 31 is the largest window (15) plus 16, which makes zlib accept the gzip format only.
  inflateInit2(&z, 31);
  // The output is limited to 1 MiB. A longer stream does not reach its end in the single inflate
  // call and so gives "", as a truncated one does.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int code = inflate(&z, Z_FINISH);
  out.resize(code == Z_STREAM_END ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}

RecordedRequest LastRequest(int back) {
  HTTPClient inspector;
  inspector.Reset();
  inspector.SetTimeout(10, true);
  RecordedRequest r;
  int result = inspector.Get(PeerURL(Cat(std::string("/last/"), std::to_string(back))).c_str());
  EXPECT_EQ(0, result) << inspector.LastErrorText.CStr();
  // Copied by length, since a recorded body may hold NUL bytes.
  r.raw.assign(inspector.TransferredData.Data(), inspector.TransferredData.Length());
  std::string head(inspector.TransferredHeaders.Data(), inspector.TransferredHeaders.Length());
  // Lets HeaderValue find a header that stands on the very first line.
  head = Cat(std::string("\r\n"), head);
  r.connection = std::atoi(HeaderValue(head, "X-Conn").c_str());
  r.port = std::atoi(HeaderValue(head, "X-Port").c_str());
  return r;
}

int PeerConnections() {
  HTTPClient inspector;
  inspector.Reset();
  inspector.SetTimeout(10, true);
  EXPECT_EQ(0, inspector.Get(PeerURL("/conns").c_str()));
  return std::atoi(inspector.TransferredData.CStr());
}

RecordingHTTPClient::RecordingHTTPClient() {
  Reset();
  SetTimeout(10, true);
}

int RecordingHTTPClient::FireHeader(const char* name, const char* value) {
  events.push_back(
      Cat(std::string("Header "), std::string(name), std::string(": "), std::string(value)));
  return 0;
}

int RecordingHTTPClient::FireSetCookie(const char* name, const char* value, const char*,
                                       const char* domain, const char* path, bool secure) {
  events.push_back(Cat(std::string("SetCookie "), std::string(name), std::string("="),
                       std::string(value), std::string(" "), std::string(domain), std::string(" "),
                       std::string(path), std::string(secure ? " secure" : "")));
  return 0;
}

// The event shows the answer as the client proposed it, before redirectAccept replaces it.
int RecordingHTTPClient::FireRedirect(const char* location, int* accept) {
  events.push_back(Cat(std::string("Redirect "), std::string(location), std::string(" "),
                       std::to_string(*accept)));
  if (redirectAccept >= 0) *accept = redirectAccept;
  return 0;
}

int RecordingHTTPClient::FireStatus(const char*, int32_t code, const char*) {
  events.push_back(Cat(std::string("Status "), std::to_string(code)));
  return 0;
}

int RecordingHTTPClient::FireStartTransfer(int direction) {
  events.push_back(Cat(std::string("StartTransfer "), std::to_string(direction)));
  return 0;
}

// Adds nothing to events, so the expected lists do not depend on how the data was cut into pieces.
// The count and percent are those of the latest receive event, while the data accumulates.
int RecordingHTTPClient::FireTransfer(int direction, int64_t bytes, int32_t percent,
                                      const void* data, int32_t length) {
  if (direction == 1) {
    lastReceived = bytes;
    lastPercent = percent;
    transferred.append(static_cast<const char*>(data), length);
  }
  return 0;
}

int RecordingHTTPClient::FireEndTransfer(int direction) {
  events.push_back(Cat(std::string("EndTransfer "), std::to_string(direction)));
  return 0;
}

int RecordingHTTPClient::FireLog(int, const char* message, const char* type) {
  logs.push_back(Cat(std::string(type), std::string(": "), std::string(message)));
  return 0;
}

}  // namespace tavrel::test

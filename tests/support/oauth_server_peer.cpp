/*
 * Starts the Python authorization server on first use and keeps its ports and directory in
 * file-level statics. OAuthServerFile goes through OAuthServer(), so asking for a file also starts
 * the server; g_stopper kills it at exit if a pid was read.
 */
#include "support/oauth_server_peer.h"

#include <chrono>
#include <fstream>

#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

namespace {

OAuthServerPeer g_peer;
int g_pid = 0;
bool g_started = false;

struct PeerStopper {
  ~PeerStopper() {
    if (g_pid) RunPeerCommand("kill " + std::to_string(g_pid));
  }
} g_stopper;

std::string Join(const std::string& dir, const char* name) {
#ifdef _WIN32
  return dir + "\\" + name;
#else
  return dir + "/" + name;
#endif
}

}  // namespace

const OAuthServerPeer& OAuthServer() {
  if (g_started) return g_peer;
  g_started = true;
  g_peer.dir = PeerTempDir("oauth-peer");
  const std::string script =
      PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/oauth_server.py");
  RunPeerCommand("/usr/bin/python3 " + script + " --dir " + PeerPath(g_peer.dir) +
                 " --idle 300 >/dev/null 2>&1 &");
  // Polls for at least 20 seconds. The pid is third in the file, before tlsPort; an incomplete
  // read clears all four numbers.
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(Join(g_peer.dir, "ports"));
    if (in >> g_peer.port >> g_peer.secondPort >> g_pid >> g_peer.tlsPort) break;
    g_peer.port = g_peer.secondPort = g_pid = g_peer.tlsPort = 0;
    SleepAtLeast(std::chrono::milliseconds(10));
  }
  return g_peer;
}

std::string OAuthServerFile(const char* name) {
  return Join(OAuthServer().dir, name);
}

}  // namespace tavrel::test

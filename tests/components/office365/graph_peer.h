// The fake Graph and identity server of the Office365 tests (tests/peers/graph_server.py),
// started once per test program on first use and stopped when the program ends, and its
// control endpoints, reached with curl.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "components/office365/office365_core.h"
#include "platform/startup.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"
#include "support/test_paths.h"

namespace tavrel::test {

// The requests of the tests run between one StaticInit and its StaticDestroy, as a host's would.
class GraphStartup : public ::testing::Environment {
 public:
  void SetUp() override { plat::GlobalStaticInit(); }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
inline ::testing::Environment* const kGraphStartup =
    ::testing::AddGlobalTestEnvironment(new GraphStartup);

struct GraphPeer {
  int graph = 0, upload = 0, identity = 0, plain = 0, pid = 0;
  std::string dir;
  ~GraphPeer() {
    if (pid) RunPeerCommand("kill " + std::to_string(pid));
  }
};

inline std::string GraphPeerFile(const GraphPeer& peer, const char* name) {
#ifdef _WIN32
  return peer.dir + "\\" + name;
#else
  return peer.dir + "/" + name;
#endif
}

inline const GraphPeer& GraphServer() {
  static GraphPeer peer;
  static bool started = false;
  if (started) return peer;
  started = true;
  peer.dir = PeerTempDir("graph-peer");
  const std::string script =
      PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/graph_server.py");
  RunPeerCommand("/usr/bin/python3 " + script + " --dir " + PeerPath(peer.dir) + " --idle 600 >" +
                 PeerPath(GraphPeerFile(peer, "log")) + " 2>&1 &");
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(GraphPeerFile(peer, "ports"));
    if (in >> peer.graph >> peer.upload >> peer.identity >> peer.plain >> peer.pid) break;
    peer.graph = peer.upload = peer.identity = peer.plain = peer.pid = 0;
    SleepAtLeast(std::chrono::milliseconds(10));
  }
  return peer;
}

// A control request to the fake: POST of body (or GET when body is null); its answer.
inline std::string GraphControl(const std::string& what, const std::string* body = nullptr) {
  const GraphPeer& peer = GraphServer();
  const std::string in = GraphPeerFile(peer, "control.in");
  const std::string out = GraphPeerFile(peer, "control.out");
  std::string command = "curl -s --cacert " + PeerPath(GraphPeerFile(peer, "ca.pem")) + " -o " +
                        PeerPath(out) + " https://127.0.0.1:" + std::to_string(peer.graph) +
                        "/_control/" + what;
  if (body) {
    std::ofstream(in, std::ios::binary) << *body;
    command += " --data-binary @" + PeerPath(in);
  }
  if (RunPeerCommand(command) != 0) return "<curl failed>";
  std::string answer;
  ReadFile(out, answer);
  return answer;
}

inline std::string GraphControl(const std::string& what, const std::string& body) {
  return GraphControl(what, &body);
}

// A core set up for the fake: its base URL, the identity endpoints, the own TLS engine trusting
// the test CA on both connections, a client id with a fresh refresh token and automatic refresh.
// Empty, or the setting that failed.
inline std::string ConnectToGraphServer(Office365Core& core) {
  const GraphPeer& peer = GraphServer();
  std::string ca;
  if (!peer.graph || !ReadFile(GraphPeerFile(peer, "ca.pem"), ca)) return "the fake did not start";
  if (core.SetDefaults() != 1) return "SetDefaults";
  const std::string origin = "https://127.0.0.1:" + std::to_string(peer.identity);
  if (core.OAuth.ResetEndpoints((origin + "/common/oauth2/v2.0/authorize").c_str(),
                                (origin + "/common/oauth2/v2.0/token").c_str(), kOffice365Scopes)) {
    return "ResetEndpoints";
  }
  core.OAuthResetData = 0;
  if (core.SetSSLProvider(kSSLProviderOwn)) return "SetSSLProvider";
  core.OAuth.Settings.SetClientId("graph-test-app");
  core.OAuth.Settings.SetRefreshToken(GraphControl("refresh-token", "").c_str());
  for (const std::string& s :
       {"BaseURL=https://127.0.0.1:" + std::to_string(peer.graph) + "/v1.0",
        "SSLServerCACerts=" + ca, std::string("OAuthSSLProvider=2"), "OAuthSSLServerCACerts=" + ca,
        std::string("OAuthAutomaticRefresh=1")}) {
    const char* answer = nullptr;
    if (core.ConfigText(s.c_str(), &answer)) return s + " " + core.LastErrorText.CStr();
  }
  return "";
}

}  // namespace tavrel::test

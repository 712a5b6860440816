/*
 * Launches a Python script in the background, polls its port file for at least 10 seconds and
 * keeps the numbers; the destructor kills the process by the last one.
 */
#include "support/script_peer.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel::test {

ScriptPeer::ScriptPeer(const std::string& script, int count) {
  const std::string dir = PeerTempDir("script-peer");
  const std::string path = PeerPath(std::string(TAVREL_SOURCE_DIR) + "/" + script);
  RunPeerCommand("/usr/bin/python3 " + path + " --port-file " + PeerPath(dir) +
                 "/ports --idle 120 &");
#ifdef _WIN32
  const std::string hostFile = dir + "\\ports";
#else
  const std::string hostFile = dir + "/ports";
#endif
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::ifstream in(hostFile);
    // Each attempt reads into a new vector, and values_ is set only when all count numbers are
    // there. After a timeout it stays empty, so Value gives 0 and no kill is sent.
    std::vector<int> values(static_cast<size_t>(count));
    bool complete = true;
    for (int& v : values) complete = complete && static_cast<bool>(in >> v);
    if (complete) {
      values_ = values;
      return;
    }
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
}

ScriptPeer::~ScriptPeer() {
  if (!values_.empty()) RunPeerCommand("kill " + std::to_string(values_.back()));
}

}  // namespace tavrel::test

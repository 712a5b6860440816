// Runs one exchange of tests/peers/ntlm_peer.py against a server, with this program as its
// client (a disabled helper case), and checks the server's answer.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "crypto/hash/hash_test_support.h"
#include "support/peer_command.h"

namespace tavrel::test {

inline std::string HexOf(const std::string& s) {
  return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// environment: the client's settings (NAME=value words); peerArguments: the server and its
// options; helper: the gtest filter of the client case. expected: 0 accepted ("AF"), 1 refused.
inline void ExpectPeerAnswer(const std::string& environment, const std::string& peerArguments,
                             const std::string& helper, int expected) {
  const std::string dir = PeerTempDir(CurrentTestName());
  const std::string log = dir + "/peer.log";
#ifdef _WIN32
  const std::string runner = "wine ";  // the peer starts this program again through Wine
#else
  const std::string runner;
#endif
  const std::string command =
      environment + " /usr/bin/python3 " +
      PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/ntlm_peer.py") + " " + peerArguments +
      " -- " + runner + OwnExecutable() +
      " --gtest_also_run_disabled_tests --gtest_filter=" + helper + " > " + PeerPath(log) + " 2>&1";
  const int status = RunPeerCommand(command);
  std::ifstream in(log);
  std::stringstream answer;
  answer << in.rdbuf();
  EXPECT_EQ(status, expected) << answer.str();
  EXPECT_EQ(answer.str().substr(0, 2), expected == 0 ? "AF" : "NA") << answer.str();
}

}  // namespace tavrel::test

// Output of a command-line peer as lines: the command runs with its standard output sent to a
// file of a fresh peer directory, which the test then reads.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/peer_command.h"

namespace tavrel::test {

struct PeerDir {
  explicit PeerDir(const std::string& name) : host(PeerTempDir(name)), unix(PeerPath(host)) {}
  std::string Host(const std::string& file) const { return host + "/" + file; }
  std::string Unix(const std::string& file) const { return unix + "/" + file; }
  std::string host;  // as the test opens it
  std::string unix;  // as the peer sees it
};

// The lines the command printed, or none when it failed.
inline std::vector<std::string> PeerLines(const PeerDir& dir, const std::string& command) {
  std::vector<std::string> lines;
  if (RunPeerCommand(command + " > " + dir.Unix("peer-out.txt")) != 0) return lines;
  std::ifstream in(dir.Host("peer-out.txt"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A peer directory whose files a shell script made (run in it as make.sh), kept for the whole
// test program; a failing script fails the test that first asked.
inline const PeerDir& PeerFilesMadeBy(const std::string& name, const char* script) {
  auto* made = new PeerDir(name);
  std::ofstream(made->Host("make.sh"), std::ios::binary) << script;
  const int status = RunPeerCommand("cd " + made->unix + " && sh make.sh");
  if (status != 0) ADD_FAILURE() << name << ": make.sh ended with " << status;
  return *made;
}

}  // namespace tavrel::test

// Output of a command-line peer as lines: the command runs with its standard output sent to a
// file of a fresh peer directory, which the test then reads.
#pragma once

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

}  // namespace tavrel::test

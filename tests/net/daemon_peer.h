// A server or proxy program of the system (nginx, apache2, squid, tinyproxy, dante, microsocks)
// started by a test on free loopback ports, with its configuration written into a temporary
// directory of its own, and stopped by its pid when the object goes.
#pragma once

#include <string>
#include <vector>

#include "support/peer_lines.h"

namespace tavrel::test {

class DaemonPeer {
 public:
  // ports free loopback ports are picked; "@PORT@", "@PORT2@", ... and "@DIR@" (the directory
  // as the program sees it) are replaced in the files and the command.
  DaemonPeer(const std::string& name, int ports = 1);
  ~DaemonPeer();
  DaemonPeer(const DaemonPeer&) = delete;
  DaemonPeer& operator=(const DaemonPeer&) = delete;

  // Writes a file of the directory (the placeholders replaced).
  void Write(const std::string& file, const std::string& text) const;
  // Runs a shell command in the directory and returns its status (the placeholders replaced).
  int Run(const std::string& command) const;
  // Starts the program in the background; ready once its first port accepts (or false after a
  // few seconds). Its output goes to out.txt of the directory.
  bool Start(const std::string& command);

  int Port(int i = 0) const { return ports_.at(static_cast<size_t>(i)); }
  bool ready() const { return ready_; }
  // What the program wrote to a file of its directory, for a failure message.
  std::string Read(const std::string& file) const;
  const PeerDir& dir() const { return dir_; }

 private:
  std::string Fill(std::string text) const;
  PeerDir dir_;
  std::vector<int> ports_;
  bool started_ = false;
  bool ready_ = false;
};

}  // namespace tavrel::test

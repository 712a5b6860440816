#include "daemon_peer.h"

#include <fstream>
#include <iterator>

#include "loopback_peer.h"

namespace tavrel::test {

DaemonPeer::DaemonPeer(const std::string& name, int ports) : dir_(name) {
  RecordingClient sockets;  // the start-up the port probe needs
  // Ports that nothing listens on, all different.
  for (int i = 0; i < ports; ++i) {
    int port = ClosedPort();
    for (int tries = 0; tries < 50; ++tries) {
      bool taken = false;
      for (int p : ports_) taken = taken || p == port;
      if (!taken) break;
      port = ClosedPort();
    }
    ports_.push_back(port);
  }
}

DaemonPeer::~DaemonPeer() {
  if (started_) RunPeerCommand(Cat("kill $(cat ", dir_.Unix("pid"), ") 2>/dev/null"));
}

std::string DaemonPeer::Fill(std::string text) const {
  for (size_t i = ports_.size(); i-- > 0;) {
    const std::string key = i == 0 ? "@PORT@" : Cat("@PORT", std::to_string(i + 1), "@");
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), std::to_string(ports_[i]));
  }
  for (size_t at; (at = text.find("@DIR@")) != std::string::npos;)
    text.replace(at, 5, dir_.unix);
  return text;
}

void DaemonPeer::Write(const std::string& file, const std::string& text) const {
  std::ofstream(dir_.Host(file), std::ios::binary) << Fill(text);
}

int DaemonPeer::Run(const std::string& command) const {
  return RunPeerCommand(Cat("cd ", dir_.unix, " && ", Fill(command)));
}

bool DaemonPeer::Start(const std::string& command) {
  // timeout: a test program that dies early leaves no server behind for long.
  started_ = true;
  RunPeerCommand(Cat("cd ", dir_.unix, " && timeout 600 ", Fill(command), " >", dir_.Unix("out.txt"),
                     " 2>&1 & echo $! > ", dir_.Unix("pid")));
  ready_ = RunPeerCommand(Cat("/usr/bin/python3 ",
                              PeerPath(Cat(std::string(TAVREL_SOURCE_DIR),
                                           "/tests/peers/wait_port.py ")),
                              std::to_string(ports_.at(0)))) == 0;
  return ready_;
}

std::string DaemonPeer::Read(const std::string& file) const {
  std::ifstream in(dir_.Host(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tavrel::test

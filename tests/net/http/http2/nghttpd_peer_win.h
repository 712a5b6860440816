// nghttpd --no-tls (h2c with prior knowledge) on a free loopback port for the tests under Wine,
// serving a folder of files; it is stopped when the object ends, also after a failed check.
#pragma once

#include <fstream>
#include <string>

#include "net/loopback_peer.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel::test {

class NghttpdPeer {
 public:
  NghttpdPeer() : root_(PeerTempDir("nghttpd-root")), port_(ClosedPort()) {}
  ~NghttpdPeer() {
    std::string pid;
    if (ReadFile(pidFile_, pid) && !pid.empty()) RunPeerCommand(Cat("kill ", pid));
  }

  // A file of the root with bytes that show any loss or reordering; returns its content.
  std::string MakeFile(const std::string& name, size_t size) const {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    std::ofstream(Cat(root_, "/", name), std::ios::binary) << content;
    return content;
  }

  // Starts the server once the files are in place; true when it listens.
  bool Start() {
    pidFile_ = Cat(PeerTempDir("nghttpd-pid"), "/pid");
    const std::string portText = std::to_string(port_);
    RunPeerCommand(Cat("nghttpd --no-tls -d ", PeerPath(root_), " ", portText,
                       " >/dev/null 2>&1 & echo $! > ", PeerPath(pidFile_)));
    // A script file: the peer runner takes no quotes.
    const std::string waitScript = Cat(root_, "/wait_port.py");
    std::ofstream(waitScript) << "import socket, sys, time\n"
                                 "for i in range(250):\n"
                                 "    try:\n"
                                 "        socket.create_connection(('127.0.0.1', "
                                 "int(sys.argv[1]))).close()\n"
                                 "        sys.exit(0)\n"
                                 "    except OSError:\n"
                                 "        time.sleep(0.02)\n"
                                 "sys.exit(1)\n";
    return RunPeerCommand(Cat("/usr/bin/python3 ", PeerPath(waitScript), " ", portText)) == 0;
  }

  int port() const { return port_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::string pidFile_;
  int port_;
};

}  // namespace tavrel::test

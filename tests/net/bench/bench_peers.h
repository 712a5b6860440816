// What the peer-against-peer benchmarks share: a free loopback port, waiting until the peers
// listen, and the median of a few runs.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/socket_api.h"
#include "support/peer_command.h"

namespace tavrel::bench {

inline uint16_t FreePort() {
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  plat::BindIPv4(s, plat::InetAddr("127.0.0.1"), 0);
  uint16_t port = 0;
  plat::GetLocalIPv4(s, nullptr, &port);
  plat::CloseSocketHandle(s);
  return port;
}

// Returns once each port takes a connection (10 seconds at most each); dir is the benchmark's
// folder as the program opens it, root the same as the peers see it.
inline void WaitForPorts(const std::string& dir, const std::string& root,
                         const std::vector<uint16_t>& ports) {
  std::ofstream(dir + "/wait.py") << "import socket, sys, time\n"
                                     "for port in sys.argv[1:]:\n"
                                     "    for i in range(500):\n"
                                     "        try:\n"
                                     "            socket.create_connection(('127.0.0.1', "
                                     "int(port))).close()\n"
                                     "            break\n"
                                     "        except OSError:\n"
                                     "            time.sleep(0.02)\n";
  std::string command = "/usr/bin/python3 " + root + "/wait.py";
  for (uint16_t port : ports) command.append(" ").append(std::to_string(port));
  tavrel::test::RunPeerCommand(command);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace tavrel::bench

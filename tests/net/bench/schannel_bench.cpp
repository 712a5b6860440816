// TCPClient on the platform TLS path (SChannel; under Wine its GnuTLS underneath) beside
// openssl s_client in the same run, each over TLS 1.2 on loopback: a download of 256 MiB
// (TAVREL_BENCH_BYTES sets another size) from openssl s_server -WWW, and an upload of as many
// bytes to socat OPENSSL-LISTEN writing to /dev/null. Prints both rates and their ratio
// (s_client time / TCPClient time), each the median of TAVREL_BENCH_RUNS transfers (3 by
// default), the two sides in turn. TAVREL_BENCH_CIPHER names the servers' cipher list. Under
// Wine the platform's side protects records with 32-bit GnuTLS, whose GCM hash has no carry-less
// multiply: that, not this library, bounds the upload rate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_peers.h"
#include "net/tcp_client.h"
#include "platform/socket_api.h"
#include "platform/startup.h"
#include "support/peer_command.h"

namespace {

using tavrel::bench::FreePort;
using tavrel::bench::Median;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kBlock = 256 * 1024;

// The client as a host program uses it, with the default provider (the platform's), the
// server's test certificate accepted.
class BenchClient : public tavrel::TCPClient {
 public:
  BenchClient() {
    SetTimeout(120, true);
    ConfigText("MaxLineLength=262144", nullptr);
  }
  int OnDataIn(const char*, uint32_t n, int) override {
    received += n;
    return 0;
  }
  int OnSSLServerAuthentication(const void*, int32_t, const char*, const char*, const char*,
                                int* accept) override {
    *accept = 1;
    return 0;
  }
  uint64_t received = 0;
};

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ClientDownload(uint16_t port, uint64_t total) {
  BenchClient c;
  if (c.SetSSLActive(true) != 0) return -1;
  const auto start = Clock::now();
  if (c.ConnectTo("127.0.0.1", port) != 0) {
    std::printf("connect failed: %s\n", c.LastErrorText.CStr());
    return -1;
  }
  if (c.SendText("GET /big HTTP/1.0\r\n\r\n") != 0) return -1;
  while (c.received < total && c.Connected && c.PumpEvents() != 0) {
  }
  const double seconds = Seconds(start);
  const bool complete = c.received >= total;
  c.Connect(false);
  if (!complete)
    std::printf("download stopped after %llu bytes\n", static_cast<unsigned long long>(c.received));
  return complete ? seconds : -1;
}

double ClientUpload(uint16_t port, uint64_t total) {
  BenchClient c;
  if (c.SetSSLActive(true) != 0) return -1;
  c.GracefullyShutDownSSL = 1;
  std::vector<char> block(kBlock, 'u');
  const auto start = Clock::now();
  if (c.ConnectTo("127.0.0.1", port) != 0) {
    std::printf("connect failed: %s\n", c.LastErrorText.CStr());
    return -1;
  }
  uint64_t done = 0;
  while (done < total) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kBlock, total - done));
    if (int rc = c.SendBytes(block.data(), n, false, false)) {
      std::printf("upload failed after %llu bytes: %d %s\n", static_cast<unsigned long long>(done),
                  rc, c.LastErrorText.CStr());
      return -1;
    }
    done += n;
  }
  c.Connect(false);  // what is queued goes out first, then the close_notify
  return Seconds(start);
}

// s_client's time for the same transfer; its output counted, to see that all of it came.
double PeerRun(const std::string& command, const std::string& countFile, uint64_t least) {
  const auto start = Clock::now();
  const int status = tavrel::test::RunPeerCommand(command);
  const double seconds = Seconds(start);
  std::ifstream in(countFile);
  unsigned long long count = 0;
  if (!countFile.empty() && !(in >> count)) return -1;
  if (status != 0 || (!countFile.empty() && count < least)) {
    std::printf("peer transfer incomplete (status %d, %llu bytes)\n", status, count);
    return -1;
  }
  return seconds;
}

}  // namespace

int main() {
  plat::EnsureStarted();
  uint64_t total = uint64_t{256} << 20;
  if (const char* n = std::getenv("TAVREL_BENCH_BYTES")) total = std::strtoull(n, nullptr, 10);
  int runs = 3;
  if (const char* n = std::getenv("TAVREL_BENCH_RUNS")) runs = std::atoi(n) > 0 ? std::atoi(n) : 1;
  const std::string dir = tavrel::test::PeerTempDir("schannel-bench");
  const std::string root = tavrel::test::PeerPath(dir);
  const uint16_t wwwPort = FreePort(), sinkPort = FreePort();
  const std::string size = std::to_string(total);
  // Random bytes: nothing on the way gets to squeeze them.
  tavrel::test::RunPeerCommand("cd " + root + " && head -c " + size +
                               " /dev/urandom > big && openssl req -x509 -newkey rsa:2048 -nodes "
                               "-days 1 -subj /CN=127.0.0.1 -keyout key.pem -out cert.pem");
  std::string tls = " -tls1_2";
  if (const char* cipher = std::getenv("TAVREL_BENCH_CIPHER"))
    tls += std::string(" -cipher ") + cipher;
  tavrel::test::RunPeerCommand(
      "cd " + root + " && (openssl s_server -WWW -quiet -accept 127.0.0.1:" +
      std::to_string(wwwPort) + " -cert cert.pem -key key.pem" + tls +
      " >/dev/null 2>&1 & echo $! > pids; socat -u OPENSSL-LISTEN:" + std::to_string(sinkPort) +
      ",bind=127.0.0.1,reuseaddr,fork,cert=cert.pem,key=key.pem,verify=0 OPEN:/dev/null,wronly "
      ">/dev/null 2>&1 & echo $! >> pids)");
  tavrel::bench::WaitForPorts(dir, root, {wwwPort, sinkPort});
  const std::string download =
      "cd " + root +
      " && printf 'GET /big HTTP/1.0\\r\\n\\r\\n' | openssl s_client -quiet -nocommands" + tls +
      " -connect 127.0.0.1:" + std::to_string(wwwPort) + " 2>/dev/null | wc -c > count";
  const std::string upload = "cd " + root + " && openssl s_client -quiet -no_ign_eof -nocommands" +
                             tls + " -connect 127.0.0.1:" + std::to_string(sinkPort) +
                             " < big > /dev/null 2>&1";
  const double mib = static_cast<double>(total) / (1 << 20);
  int status = 0;
  for (int row = 0; row < 2; ++row) {
    std::vector<double> peers, clients;
    for (int i = 0; i < runs; ++i) {
      if (row == 0) {
        peers.push_back(PeerRun(download, dir + "/count", total));
        clients.push_back(ClientDownload(wwwPort, total));
      } else {
        peers.push_back(PeerRun(upload, "", 0));
        clients.push_back(ClientUpload(sinkPort, total));
      }
    }
    const char* name = row == 0 ? "download from s_server -WWW" : "upload to socat OPENSSL";
    const double peer = Median(peers), client = Median(clients);
    if (*std::min_element(peers.begin(), peers.end()) <= 0 ||
        *std::min_element(clients.begin(), clients.end()) <= 0) {
      std::printf("%s incomplete (%.3f s s_client, %.3f s TCPClient)\n", name, peer, client);
      status = 1;
      continue;
    }
    std::printf("%s %.0f MiB  s_client %.1f MiB/s  TCPClient (SChannel) %.1f MiB/s  ratio %.2f\n",
                name, mib, mib / peer, mib / client, peer / client);
  }
  tavrel::test::RunPeerCommand("kill $(cat " + root + "/pids)");
  return status;
}

// HTTPClient with HTTPVersion "2.0" beside curl in the same run, both against nghttpd on
// loopback: downloads of 1 GiB (TAVREL_BENCH_BYTES sets another size) into a file, over h2c
// (prior knowledge) and over h2 (TLS, the own engine). Prints both rates and their ratio (curl
// time / client time), each the median of TAVREL_BENCH_RUNS downloads (3 by default).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_peers.h"
#include "net/http/http_client.h"
#include "platform/socket_api.h"
#include "platform/startup.h"
#include "support/peer_command.h"

namespace {

using tavrel::bench::FreePort;
using tavrel::bench::Median;
using Clock = std::chrono::steady_clock;

// The client as a host program uses it; a plain connection reports "h2" as its ALPN so that
// h2c with prior knowledge is taken, and the test certificate of nghttpd is accepted.
class BenchClient : public tavrel::HTTPClient {
 public:
  explicit BenchClient(bool plain) : plain_(plain) {
    Reset();
    SetTimeout(120, true);
    ConfigText("HTTPVersion=2.0", nullptr);
    // As the HTTP/1.1 bench: a receive buffer that takes large reads.
    ConfigText("MaxLineLength=262144", nullptr);
    SetSSLProvider(tavrel::kSSLProviderOwn);
  }
  const char* NegotiatedALPN() const override {
    return plain_ ? "h2" : tavrel::HTTPClient::NegotiatedALPN();
  }
  int FireLog(int, const char* message, const char* type) override {
    if (std::getenv("TAVREL_BENCH_LOG")) std::printf("%s: %s\n", type, message);
    return 0;
  }
  int OnSSLServerAuthentication(const void*, int32_t, const char*, const char*, const char*,
                                int* accept) override {
    *accept = 1;
    return 0;
  }

 private:
  bool plain_;
};

long FileSize(const std::string& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return -1;
  std::fseek(in, 0, SEEK_END);
  long size = std::ftell(in);
  std::fclose(in);
  return size;
}

double ClientDownload(const std::string& url, bool plain, const std::string& file, uint64_t total) {
  BenchClient c(plain);
  if (std::getenv("TAVREL_BENCH_LOG")) c.SetLogLevel(3);
  c.SetLocalFile(file.c_str());
  const auto start = Clock::now();
  const int result = c.Get(url.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long size = FileSize(file);
  std::remove(file.c_str());
  if (result != 0) std::printf("download failed: %d %s\n", result, c.LastErrorText.CStr());
  return result == 0 && static_cast<uint64_t>(size) == total ? seconds : -1;
}

double CurlDownload(const std::string& options, const std::string& url, const std::string& file,
                    uint64_t total) {
  const auto start = Clock::now();
  const int status = tavrel::test::RunPeerCommand("curl -s " + options + " -o " +
                                                  tavrel::test::PeerPath(file) + " " + url);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long size = FileSize(file);
  std::remove(file.c_str());
  return status == 0 && static_cast<uint64_t>(size) == total ? seconds : -1;
}

}  // namespace

int main() {
  plat::EnsureStarted();
  uint64_t total = uint64_t{1} << 30;
  if (const char* n = std::getenv("TAVREL_BENCH_BYTES")) total = std::strtoull(n, nullptr, 10);
  const std::string dir = tavrel::test::PeerTempDir("http2-bench");
  const std::string root = tavrel::test::PeerPath(dir);
  const std::string file = dir + "/out.bin";
  const uint16_t plainPort = FreePort(), tlsPort = FreePort();
  // A sparse file: the server reads zeros at memory speed.
  tavrel::test::RunPeerCommand("mkdir -p " + root + "/www && truncate -s " + std::to_string(total) +
                               " " + root + "/www/big");
  tavrel::test::RunPeerCommand(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
      "-nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
      root + "/key.pem -out " + root + "/cert.pem");
  tavrel::test::RunPeerCommand("nghttpd --no-tls -d " + root + "/www " + std::to_string(plainPort) +
                               " >/dev/null 2>&1 & echo $! > " + root + "/pids; nghttpd -d " +
                               root + "/www " + std::to_string(tlsPort) + " " + root + "/key.pem " +
                               root + "/cert.pem >/dev/null 2>&1 & " + "echo $! >> " + root +
                               "/pids");
  tavrel::bench::WaitForPorts(dir, root, {plainPort, tlsPort});
  const std::string h2c = "http://127.0.0.1:" + std::to_string(plainPort) + "/big";
  const std::string h2 = "https://127.0.0.1:" + std::to_string(tlsPort) + "/big";
  const struct {
    const char* name;
    const std::string& url;
    bool plain;
    const char* curlOptions;
  } rows[] = {
      {"h2c", h2c, true, "--http2-prior-knowledge"},
      {"h2 ", h2, false, "-k --http2"},
  };
  const double mib = static_cast<double>(total) / (1 << 20);
  int status = 0;
  // On a shared machine one download swings by a third: each side runs a few times, in turn,
  // and the medians are compared.
  int runs = 3;
  if (const char* n = std::getenv("TAVREL_BENCH_RUNS")) runs = std::atoi(n) > 0 ? std::atoi(n) : 1;
  for (const auto& row : rows) {
    std::vector<double> curls, clients;
    for (int i = 0; i < runs; ++i) {
      curls.push_back(CurlDownload(row.curlOptions, row.url, file, total));
      clients.push_back(ClientDownload(row.url, row.plain, file, total));
    }
    const double curl = Median(curls), client = Median(clients);
    if (*std::min_element(curls.begin(), curls.end()) <= 0 ||
        *std::min_element(clients.begin(), clients.end()) <= 0) {
      std::printf("%s download incomplete (%.3f s curl, %.3f s HTTPClient)\n", row.name, curl,
                  client);
      status = 1;
      continue;
    }
    std::printf(
        "%s download %.0f MiB into a file  curl %.1f MiB/s  HTTPClient %.1f MiB/s  "
        "ratio %.2f\n",
        row.name, mib, mib / curl, mib / client, curl / client);
  }
  tavrel::test::RunPeerCommand("kill $(cat " + root + "/pids)");
  return status;
}

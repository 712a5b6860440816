// TLS 1.2 with our client against openssl s_server on loopback (RSA-2048 certificate): full
// ECDHE-RSA-AES128-GCM-SHA256 handshakes per second over P-256 (the engine's first TLS 1.2 group)
// beside an in-process libssl client with the same suite and group against the same server, the two
// alternated in three rounds (medians); resumed handshakes of both (the first connection's ticket),
// each checked to have resumed; and 1 GiB read from s_server -WWW with AES-128-GCM and AES-256-GCM
// beside openssl s_client reading the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tls/tls_openssl_peer.h"
#include "tls_bench_peer.h"

namespace {

using tavrel::test::tls::OpenSSLServer;
using tavrel::test::tls::SocketTransport;

constexpr double kSeconds = 1.0;
constexpr int kRounds = 3;
constexpr long long kFileBytes = 1LL << 30;
constexpr uint32_t kSuiteAES128 = 0xC02F;  // ECDHE-RSA-AES128-GCM-SHA256
constexpr uint32_t kSuiteAES256 = 0xC030;  // ECDHE-RSA-AES256-GCM-SHA384

// Takes the server's certificate as it is and counts the application data instead of keeping
// it.
class CountingTransport : public SocketTransport {
 public:
  CountingTransport() { acceptPeer = 1; }
  int ReportStatus(const char*) override { return 0; }
  int DeliverApplicationData(const uint8_t*, int32_t length) override {
    received += length;
    return 0;
  }
  long long received = 0;
};

// The key, the certificate and a sparse 1 GiB file in a folder of their own.
struct Files {
  Files() {
    char folder[] = "/tmp/tavrel-tls12bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir = folder;
    const std::string command =
        "cd " + dir +
        " && openssl req -x509 -nodes -days 2 -subj /CN=localhost -newkey rsa:2048 "
        "-keyout key.pem -out cert.pem >/dev/null 2>&1 && truncate -s " +
        std::to_string(kFileBytes) + " big && printf 'GET /big HTTP/1.0\\r\\n\\r\\n' > request";
    ready = std::system(command.c_str()) == 0;
  }
  ~Files() {
    if (dir.empty()) return;
    [[maybe_unused]] const int ignored = std::system(("rm -rf " + dir).c_str());
  }
  std::string ServerOptions(const char* cipher, const char* extra) const {
    return std::string("-quiet -tls1_2 -cipher ") + cipher + " -cert " + dir + "/cert.pem -key " +
           dir + "/key.pem " + extra;
  }
  std::string dir;
  bool ready = false;
};

bool Started(const Files& files, const OpenSSLServer& server) {
  if (!files.ready) return false;
  const int probe = server.Connect();
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

struct Connection {
  Connection(const OpenSSLServer& server, uint32_t suite, const tavrel::TLSEngine* previous) {
    owner.fd = server.Connect();
    engine.Reset(&owner, 1);
    if (previous) engine.CopyConfiguration(*previous);
    engine.enabledProtocols = 0x0C00;
    engine.serverName.AssignCStr("localhost");
    engine.SetEnabledCipherSuites(tavrel::FindCipherSuiteById(suite)->name);
  }
  ~Connection() {
    if (owner.fd >= 0) ::close(owner.fd);
  }
  // Feeds the socket to the engine until done holds; false when the peer closed first or the
  // engine failed.
  template <class Done>
  bool Pump(Done done) {
    static uint8_t buffer[1 << 16];
    while (!done()) {
      const ssize_t n = ::recv(owner.fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      if (engine.ReceiveData(buffer, static_cast<int32_t>(n)) != 0) return false;
    }
    return true;
  }
  bool Handshake() {
    return owner.fd >= 0 && engine.StartHandshake() == 0 &&
           Pump([&] { return owner.completions > 0; });
  }
  CountingTransport owner;
  tavrel::TLSEngine engine;
};

double OursPerSecond(const OpenSSLServer& server, const tavrel::TLSEngine* previous) {
  return tavrel::bench::HandshakesPerSecond(kSeconds, [&] {
    Connection connection(server, kSuiteAES128, previous);
    return connection.Handshake() && (!previous || connection.engine.resumed);
  });
}

void BM_TLS12Handshakes(benchmark::State& state) {
  Files files;
  OpenSSLServer server(files.ServerOptions("ECDHE-RSA-AES128-GCM-SHA256", "-groups P-256"));
  tavrel::bench::LibsslClient peer(false, "ECDHE-RSA-AES128-GCM-SHA256", "P-256");
  if (!Started(files, server) || !peer.Ready()) {
    state.SkipWithError("openssl s_server did not start or libssl refused the settings");
    return;
  }
  std::vector<double> full, peerFull, resumed, peerResumed;
  for (auto _ : state) {
    Connection first(server, kSuiteAES128, nullptr);
    const bool ticket = first.Handshake();
    const bool peerTicket = peer.Handshake(server.Port(), false, true);
    for (int round = 0; round < kRounds; ++round) {
      full.push_back(OursPerSecond(server, nullptr));
      peerFull.push_back(tavrel::bench::HandshakesPerSecond(
          kSeconds, [&] { return peer.Handshake(server.Port(), false); }));
      resumed.push_back(ticket ? OursPerSecond(server, &first.engine) : 0);
      peerResumed.push_back(tavrel::bench::HandshakesPerSecondIf(
          peerTicket, kSeconds, [&] { return peer.Handshake(server.Port(), true); }));
    }
  }
  tavrel::bench::ReportMedians(state, "ours_hps", full, "libssl_hps", peerFull, "ratio");
  tavrel::bench::ReportMedians(state, "ours_resumed_hps", resumed, "libssl_resumed_hps",
                               peerResumed, "resumed_ratio");
}
BENCHMARK(BM_TLS12Handshakes)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds to read the file with our client; 0 when the transfer is cut short.
double OursSeconds(const OpenSSLServer& server, uint32_t suite) {
  const auto t0 = std::chrono::steady_clock::now();
  Connection connection(server, suite, nullptr);
  if (!connection.Handshake()) return 0;
  const char request[] = "GET /big HTTP/1.0\r\n\r\n";
  int32_t sent = 0;
  if (connection.engine.SendApplicationData(reinterpret_cast<const uint8_t*>(request),
                                            sizeof request - 1, sent) != 0) {
    return 0;
  }
  connection.Pump([] { return false; });
  if (connection.owner.received < kFileBytes) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double PeerSeconds(const Files& files, int port, const char* cipher) {
  const std::string command = "openssl s_client -quiet -tls1_2 -cipher " + std::string(cipher) +
                              " -connect 127.0.0.1:" + std::to_string(port) + " < " + files.dir +
                              "/request > /dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunTransfer(benchmark::State& state, const char* cipher, uint32_t suite) {
  Files files;
  OpenSSLServer server(files.ServerOptions(cipher, "-WWW"), false, "cd " + files.dir + " &&");
  if (!Started(files, server)) {
    state.SkipWithError("openssl s_server did not start");
    return;
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ours = OursSeconds(server, suite);
    peer = PeerSeconds(files, server.Port(), cipher);
  }
  const double mib = static_cast<double>(kFileBytes) / (1 << 20);
  state.counters["ours_MiBps"] = benchmark::Counter(ours > 0 ? mib / ours : 0);
  state.counters["s_client_MiBps"] = benchmark::Counter(peer > 0 ? mib / peer : 0);
  state.counters["ratio"] = benchmark::Counter(ours > 0 && peer > 0 ? peer / ours : 0);
}

void BM_TLS12TransferAES128GCM(benchmark::State& state) {
  RunTransfer(state, "ECDHE-RSA-AES128-GCM-SHA256", kSuiteAES128);
}
BENCHMARK(BM_TLS12TransferAES128GCM)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TLS12TransferAES256GCM(benchmark::State& state) {
  RunTransfer(state, "ECDHE-RSA-AES256-GCM-SHA384", kSuiteAES256);
}
BENCHMARK(BM_TLS12TransferAES256GCM)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

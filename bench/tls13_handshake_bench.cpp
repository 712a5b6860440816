// TLS 1.3 full handshakes per second of our client to openssl s_server on loopback (X25519 or
// the default five key shares, TLS_AES_128_GCM_SHA256, RSA-2048 and P-256 certificates), beside
// openssl s_time -new against the same server in the same run; PSK-resumed handshakes beside
// s_time -reuse; and the time to build one ClientHello with each share setting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "tls_bench_peer.h"

namespace {

using tavrel::bench::BackgroundPeer;
using tavrel::bench::CertificateFolder;
using SocketOwner = tavrel::bench::EngineSocketOwner;

constexpr double kSeconds = 2.0;

struct Server {
  explicit Server(const char* keyOption)
      : folder(keyOption),
        peer(folder.root,
             "openssl s_server -quiet -tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256 -accept "
             "127.0.0.1:PORT -cert cert.pem -key key.pem") {
    port = peer.port;
    ready = folder.ready && peer.ready;
  }
  CertificateFolder folder;
  BackgroundPeer peer;
  int port = 0;
  bool ready = false;
};

// One handshake; with previous its configuration and session (a ticket: PSK resumption); with
// waitForTicket also until the server's ticket came. keep, when given, receives the engine's
// configuration and session.
bool Handshake(int port, const char* shares, const tavrel::TLSEngine* previous = nullptr,
               tavrel::TLSEngine* keep = nullptr) {
  SocketOwner owner;
  owner.fd = tavrel::test::ConnectLoopback(port);
  if (owner.fd < 0) return false;
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 1);
  if (previous) engine.CopyConfiguration(*previous);
  engine.enabledProtocols = 0x3000;
  engine.SetEnabledCipherSuites("TLS_AES_128_GCM_SHA256");
  if (shares) engine.keyShareGroups13.AssignCStr(shares);
  bool ok = engine.StartHandshake() == 0;
  uint8_t buffer[16384];
  while (ok && (!owner.done || (keep && engine.session.ticket.IsEmpty()))) {
    const ssize_t n = ::recv(owner.fd, buffer, sizeof buffer, 0);
    ok = n > 0 && engine.ReceiveData(buffer, static_cast<int32_t>(n)) == 0;
  }
  close(owner.fd);
  if (ok && keep) ok = keep->CopyConfiguration(engine) == 0;
  return ok && owner.done && (!previous || engine.pskAccepted);
}

double OursPerSecond(int port, const char* shares, const tavrel::TLSEngine* previous = nullptr) {
  const auto t0 = std::chrono::steady_clock::now();
  int count = 0;
  double elapsed = 0;
  while (elapsed < kSeconds) {
    if (!Handshake(port, shares, previous)) return 0;
    ++count;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return count / elapsed;
}

double STimePerSecond(int port, const char* mode) {
  return tavrel::bench::STimePerSecond(port, std::string(mode) + " -tls1_3",
                                       static_cast<int>(kSeconds));
}

// Microseconds to build and send one ClientHello (the key shares made), for the share setting.
double HelloMicroseconds(const char* shares) {
  SocketOwner owner;  // fd -1: the writes fail after the hello is built
  tavrel::TLSEngine engine;
  const auto t0 = std::chrono::steady_clock::now();
  constexpr int kHellos = 20;
  for (int i = 0; i < kHellos; ++i) {
    engine.Reset(&owner, 1);
    engine.enabledProtocols = 0x3000;
    if (shares) engine.keyShareGroups13.AssignCStr(shares);
    engine.StartHandshake();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e6 /
         kHellos;
}

void RunHandshakes(benchmark::State& state, const char* keyOption) {
  Server server(keyOption);
  if (!server.ready) {
    state.SkipWithError("openssl s_server did not start");
    return;
  }
  double x25519 = 0, fiveShares = 0, peer = 0, resumed = 0, peerReused = 0;
  for (auto _ : state) {
    x25519 = OursPerSecond(server.port, "ecdhe_x25519");
    fiveShares = OursPerSecond(server.port, nullptr);
    peer = STimePerSecond(server.port, "-new");
    SocketOwner none;
    tavrel::TLSEngine first;
    first.Reset(&none, 1);
    if (Handshake(server.port, "ecdhe_x25519", nullptr, &first)) {
      resumed = OursPerSecond(server.port, "ecdhe_x25519", &first);
    }
    peerReused = STimePerSecond(server.port, "-reuse");
  }
  state.counters["ours_hps"] = benchmark::Counter(x25519);
  state.counters["ours_default_shares_hps"] = benchmark::Counter(fiveShares);
  state.counters["s_time_hps"] = benchmark::Counter(peer);
  state.counters["ratio"] = benchmark::Counter(peer > 0 ? x25519 / peer : 0);
  state.counters["ours_resumed_hps"] = benchmark::Counter(resumed);
  state.counters["s_time_reuse_hps"] = benchmark::Counter(peerReused);
  state.counters["resumed_ratio"] = benchmark::Counter(peerReused > 0 ? resumed / peerReused : 0);
  state.counters["hello_x25519_us"] = benchmark::Counter(HelloMicroseconds("ecdhe_x25519"));
  state.counters["hello_default_us"] = benchmark::Counter(HelloMicroseconds(nullptr));
}

void BM_TLS13HandshakesRSA2048(benchmark::State& state) {
  RunHandshakes(state, "rsa:2048");
}
BENCHMARK(BM_TLS13HandshakesRSA2048)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TLS13HandshakesP256(benchmark::State& state) {
  RunHandshakes(state, "ec -pkeyopt ec_paramgen_curve:P-256");
}
BENCHMARK(BM_TLS13HandshakesP256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

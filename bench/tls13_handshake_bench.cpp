// TLS 1.3 full handshakes per second of our client to openssl s_server on loopback (X25519 on
// both sides, TLS_AES_128_GCM_SHA256, RSA-2048 and P-256 certificates), beside an in-process
// libssl client with the same suite and group against the same server, the two alternated in
// three rounds (medians); PSK-resumed handshakes of both, each checked to have resumed; our
// client with the default five key shares; and the time to build one ClientHello with each
// share setting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "tls_bench_peer.h"

namespace {

using tavrel::bench::BackgroundPeer;
using tavrel::bench::CertificateFolder;
using SocketOwner = tavrel::bench::EngineSocketOwner;

constexpr double kSeconds = 1.0;
constexpr int kRounds = 3;

struct Server {
  explicit Server(const char* keyOption)
      : folder(keyOption),
        peer(folder.root,
             "openssl s_server -quiet -tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256 -groups "
             "X25519 -accept 127.0.0.1:PORT -cert cert.pem -key key.pem") {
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
  return tavrel::bench::HandshakesPerSecond(kSeconds,
                                            [&] { return Handshake(port, shares, previous); });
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
  tavrel::bench::LibsslClient peer(true, "TLS_AES_128_GCM_SHA256", "X25519");
  if (!server.ready || !peer.Ready()) {
    state.SkipWithError("openssl s_server did not start or libssl refused the settings");
    return;
  }
  std::vector<double> ours, oursFive, peers, oursResumed, peersResumed;
  for (auto _ : state) {
    SocketOwner none;
    tavrel::TLSEngine first;
    first.Reset(&none, 1);
    const bool ticket = Handshake(server.port, "ecdhe_x25519", nullptr, &first);
    const bool peerTicket = peer.Handshake(server.port, false, true);
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(OursPerSecond(server.port, "ecdhe_x25519"));
      peers.push_back(tavrel::bench::HandshakesPerSecond(
          kSeconds, [&] { return peer.Handshake(server.port, false); }));
      oursFive.push_back(OursPerSecond(server.port, nullptr));
      // Each resumed handshake is checked: ours by the server's taking the PSK, libssl's by
      // SSL_session_reused.
      oursResumed.push_back(ticket ? OursPerSecond(server.port, "ecdhe_x25519", &first) : 0);
      peersResumed.push_back(tavrel::bench::HandshakesPerSecondIf(
          peerTicket, kSeconds, [&] { return peer.Handshake(server.port, true); }));
    }
  }
  tavrel::bench::ReportMedians(state, "ours_hps", ours, "libssl_hps", peers, "ratio");
  tavrel::bench::ReportMedians(state, "ours_resumed_hps", oursResumed, "libssl_resumed_hps",
                               peersResumed, "resumed_ratio");
  state.counters["ours_default_shares_hps"] = benchmark::Counter(tavrel::bench::Median(oursFive));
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

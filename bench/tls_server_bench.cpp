// Handshakes per second of the engine's server as openssl s_time measures them (-new: full
// handshakes, -reuse: resumed ones, by session id under TLS 1.2 and by ticket under TLS 1.3),
// beside openssl s_server -www with the same RSA-2048 certificate in the same run: TLS 1.2
// ECDHE-RSA-AES128-GCM-SHA256 and TLS 1.3 TLS_AES_128_GCM_SHA256 over X25519. s_time fetches
// "/" on each connection (-www): it reads a TLS 1.3 ticket only so.
#include <benchmark/benchmark.h>

#include <string>

#include "tls_bench_peer.h"

namespace {

using tavrel::bench::STimePerSecond;

constexpr int kSeconds = 4;

void RunServerHandshakes(benchmark::State& state, const std::string& options) {
  tavrel::bench::CertificateFolder folder("rsa:2048");
  tavrel::bench::BackgroundPeer peer(
      folder.root,
      "openssl s_server -quiet -www -accept 127.0.0.1:PORT -cert cert.pem -key key.pem");
  tavrel::bench::EngineServer ours;
  ours.listening.enabledProtocols = 0x3C00;
  ours.answerRequests = true;
  if (!folder.ready || !peer.ready ||
      !tavrel::bench::LoadOwnCertificate(ours.listening, folder.root + "/cert.pem",
                                         folder.root + "/key.pem")) {
    state.SkipWithError("the certificate or openssl s_server is missing");
    return;
  }
  ours.Start();
  double oursNew = 0, peerNew = 0, oursReuse = 0, peerReuse = 0;
  for (auto _ : state) {
    oursNew = STimePerSecond(ours.port, "-new " + options, kSeconds);
    peerNew = STimePerSecond(peer.port, "-new " + options, kSeconds);
    oursReuse = STimePerSecond(ours.port, "-reuse " + options, kSeconds);
    peerReuse = STimePerSecond(peer.port, "-reuse " + options, kSeconds);
  }
  state.counters["ours_new_hps"] = benchmark::Counter(oursNew);
  state.counters["s_server_new_hps"] = benchmark::Counter(peerNew);
  state.counters["new_ratio"] = benchmark::Counter(peerNew > 0 ? oursNew / peerNew : 0);
  state.counters["ours_reuse_hps"] = benchmark::Counter(oursReuse);
  state.counters["s_server_reuse_hps"] = benchmark::Counter(peerReuse);
  state.counters["reuse_ratio"] = benchmark::Counter(peerReuse > 0 ? oursReuse / peerReuse : 0);
  state.counters["ours_resumed"] = benchmark::Counter(ours.resumed.load());
}

void BM_TLSServerHandshakesTLS12ECDHERSA(benchmark::State& state) {
  RunServerHandshakes(state, "-www / -tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256");
}
BENCHMARK(BM_TLSServerHandshakesTLS12ECDHERSA)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TLSServerHandshakesTLS13(benchmark::State& state) {
  RunServerHandshakes(state, "-www / -tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256");
}
BENCHMARK(BM_TLSServerHandshakesTLS13)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

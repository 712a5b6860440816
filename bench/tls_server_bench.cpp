// Handshakes per second of the engine's server beside openssl s_server with the same RSA-2048
// certificate in the same run, both met by one in-process libssl client (full handshakes, and
// resumed ones with the session of a handshake just before), the two servers alternated in
// three rounds (medians): TLS 1.2 ECDHE-RSA-AES128-GCM-SHA256 over P-256 and TLS 1.3
// TLS_AES_128_GCM_SHA256 over X25519. Every resumed handshake is checked on the client
// (SSL_session_reused) and, for the engine, on the server too (its count of resumed ones).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tls_bench_peer.h"

namespace {

constexpr double kSeconds = 1.0;
constexpr int kRounds = 3;

void RunServerHandshakes(benchmark::State& state, bool tls13, const char* suite,
                         const char* group) {
  tavrel::bench::CertificateFolder folder("rsa:2048");
  tavrel::bench::BackgroundPeer peer(
      folder.root, "openssl s_server -quiet -accept 127.0.0.1:PORT -cert cert.pem -key key.pem");
  tavrel::bench::EngineServer ours;
  ours.listening.enabledProtocols = 0x3C00;
  tavrel::bench::LibsslClient oursClient(tls13, suite, group);
  tavrel::bench::LibsslClient peerClient(tls13, suite, group);
  if (!folder.ready || !peer.ready || !oursClient.Ready() || !peerClient.Ready() ||
      !tavrel::bench::LoadOwnCertificate(ours.listening, folder.root + "/cert.pem",
                                         folder.root + "/key.pem")) {
    state.SkipWithError("the certificate, openssl s_server or libssl's settings are missing");
    return;
  }
  ours.Start();
  std::vector<double> oursNew, peerNew, oursReuse, peerReuse;
  bool serverResumedAll = true;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      using tavrel::bench::HandshakesPerSecond;
      oursNew.push_back(
          HandshakesPerSecond(kSeconds, [&] { return oursClient.Handshake(ours.port, false); }));
      peerNew.push_back(
          HandshakesPerSecond(kSeconds, [&] { return peerClient.Handshake(peer.port, false); }));
      // A fresh session for each round's resumed handshakes: a server's session cache may
      // have let an older one go among the full handshakes since.
      const bool oursTicket = oursClient.Handshake(ours.port, false, true);
      const bool peerTicket = peerClient.Handshake(peer.port, false, true);
      int resumedHere = 0;
      const int resumedBefore = ours.resumed.load();
      oursReuse.push_back(tavrel::bench::HandshakesPerSecondIf(oursTicket, kSeconds, [&] {
        ++resumedHere;
        return oursClient.Handshake(ours.port, true);
      }));
      // The server counts a connection once it has read the client's Finished: give the last
      // ones a moment.
      for (int wait = 0; wait < 100 && ours.resumed.load() - resumedBefore < resumedHere; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (ours.resumed.load() - resumedBefore < resumedHere) serverResumedAll = false;
      peerReuse.push_back(tavrel::bench::HandshakesPerSecondIf(
          peerTicket, kSeconds, [&] { return peerClient.Handshake(peer.port, true); }));
    }
  }
  // A round where the engine's server did not resume every handshake counts as none.
  if (!serverResumedAll) oursReuse.assign(1, 0);
  tavrel::bench::ReportMedians(state, "ours_new_hps", oursNew, "s_server_new_hps", peerNew,
                               "new_ratio");
  tavrel::bench::ReportMedians(state, "ours_reuse_hps", oursReuse, "s_server_reuse_hps", peerReuse,
                               "reuse_ratio");
  state.counters["ours_resumed"] = benchmark::Counter(ours.resumed.load());
}

void BM_TLSServerHandshakesTLS12ECDHERSA(benchmark::State& state) {
  RunServerHandshakes(state, false, "ECDHE-RSA-AES128-GCM-SHA256", "P-256");
}
BENCHMARK(BM_TLSServerHandshakesTLS12ECDHERSA)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TLSServerHandshakesTLS13(benchmark::State& state) {
  RunServerHandshakes(state, true, "TLS_AES_128_GCM_SHA256", "X25519");
}
BENCHMARK(BM_TLSServerHandshakesTLS13)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

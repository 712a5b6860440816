// 1 GiB over TLS 1.3 with AES-128-GCM and AES-256-GCM, in MB/s: downloaded by the engine's
// client from openssl s_server -WWW beside openssl s_client downloading it from the same
// server, and uploaded by openssl s_client to the engine's server beside to openssl s_server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "tls_bench_peer.h"

namespace {

using tavrel::bench::EngineSocketOwner;
using tavrel::bench::Shell;
using tavrel::bench::TimedShell;

// This one constant sets the served file's size, the length of each upload and the least a
// download must deliver, so the four transfers stay comparable.
constexpr uint64_t kBytes = 1ull << 30;
constexpr double kMB = 1e6;

// Seconds for the engine's client to fetch /big from s_server -WWW; negative when it fails.
double OursDownload(int port, const char* suite) {
  EngineSocketOwner owner;
  owner.fd = tavrel::test::ConnectLoopback(port);
  if (owner.fd < 0) return -1;
  // The clock starts once the TCP connection is up, so the engine's figure includes the TLS
  // handshake and the request as well as the data.
  const auto t0 = std::chrono::steady_clock::now();
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.enabledProtocols = 0x3000;
  engine.SetEnabledCipherSuites(suite);
  engine.keyShareGroups13.AssignCStr("ecdhe_x25519");
  bool ok = engine.StartHandshake() == 0;
  constexpr size_t kBuffer = 1 << 16;
  auto buffer = std::make_unique<uint8_t[]>(kBuffer);
  bool asked = false;
  while (ok && engine.handshakeState != tavrel::kHandshakeStateClosed) {
    // The owner's done flag turns true inside ReceiveData, so the request goes out on the next
    // pass, ahead of recv. Waiting in recv first could block, since the server has nothing to
    // serve until it is asked.
    if (owner.done && !asked) {
      static const char kGet[] = "GET /big HTTP/1.0\r\n\r\n";
      int32_t sent = 0;
      // The size less one leaves out the string's closing NUL: 21 of the array's 22 bytes are
      // sent.
      ok = engine.SendApplicationData(reinterpret_cast<const uint8_t*>(kGet), sizeof kGet - 1,
                                      sent) == 0;
      asked = true;
    }
    const ssize_t n = ::recv(owner.fd, buffer.get(), kBuffer, 0);
    if (n <= 0) break;
    ok = engine.ReceiveData(buffer.get(), static_cast<int32_t>(n)) == 0;
  }
  close(owner.fd);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // An end of stream or a recv error leaves ok true, so the byte count is what tells a whole
  // download from a cut one. It is a lower bound because the HTTP response header is delivered
  // along with the file.
  return ok && owner.delivered >= kBytes ? seconds : -1;
}

double Rate(double seconds) {
  // A failed run comes in as -1 and is shown as 0. A good run of 2 s gives 1073741824 / 1e6 / 2,
  // about 537 MB/s.
  return seconds > 0 ? static_cast<double>(kBytes) / kMB / seconds : 0;
}

void RunTransfer(benchmark::State& state, const char* suite, const char* name) {
  // Declared before the peers so that it is destroyed after them: their destructors read the pid
  // files kept in this folder.
  tavrel::bench::CertificateFolder folder("ec -pkeyopt ec_paramgen_curve:P-256");
  const std::string suites = std::string(" -tls1_3 -ciphersuites ") + name;
  if (!folder.ready ||
      Shell("truncate -s " + std::to_string(kBytes) + " " + folder.root + "/big") != 0) {
    state.SkipWithError("the certificate or the file could not be made");
    return;
  }
  tavrel::bench::BackgroundPeer www(
      folder.root,
      "openssl s_server -quiet -WWW -accept 127.0.0.1:PORT -cert cert.pem -key key.pem" + suites);
  // Without -WWW the server just prints what it receives, and BackgroundPeer sends that output to
  // /dev/null.
  tavrel::bench::BackgroundPeer sink(
      folder.root,
      "openssl s_server -quiet -accept 127.0.0.1:PORT -cert cert.pem -key key.pem" + suites);
  tavrel::bench::EngineServer ours;
  ours.listening.enabledProtocols = 0x3000;
  ours.listening.SetEnabledCipherSuites(suite);
  if (!www.ready || !sink.ready ||
      !tavrel::bench::LoadOwnCertificate(ours.listening, folder.root + "/cert.pem",
                                         folder.root + "/key.pem")) {
    state.SkipWithError("openssl s_server did not start");
    return;
  }
  // Started only after the suite, protocol and certificate are set, because each accepted
  // connection copies the listening engine's configuration.
  ours.Start();
  const auto client = [&](int port) {
    return "openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(port) + suites;
  };
  const std::string upload = "head -c " + std::to_string(kBytes) + " /dev/zero | ";
  double oursDown = 0, peerDown = 0, oursUp = 0, peerUp = 0;
  for (auto _ : state) {
    oursDown = OursDownload(www.port, suite);
    peerDown = TimedShell("printf 'GET /big HTTP/1.0\\r\\n\\r\\n' | " + client(www.port) +
                          " >/dev/null 2>&1");
    // The -quiet option makes s_client ignore the end of its input, which the download needs to
    // wait for the reply. Here -no_ign_eof undoes that, so the command ends once head has written
    // everything.
    oursUp = TimedShell(upload + client(ours.port) + " -no_ign_eof >/dev/null 2>&1");
    peerUp = TimedShell(upload + client(sink.port) + " -no_ign_eof >/dev/null 2>&1");
  }
  state.counters["ours_download_MBps"] = benchmark::Counter(Rate(oursDown));
  state.counters["s_client_download_MBps"] = benchmark::Counter(Rate(peerDown));
  // Both sides move the same bytes, so peer time over our time is our speed over the peer's: 3 s
  // against 2 s gives 1.5. A failed side makes it 0.
  state.counters["download_ratio"] =
      benchmark::Counter(oursDown > 0 && peerDown > 0 ? peerDown / oursDown : 0);
  state.counters["upload_to_ours_MBps"] = benchmark::Counter(Rate(oursUp));
  state.counters["upload_to_s_server_MBps"] = benchmark::Counter(Rate(peerUp));
  state.counters["upload_ratio"] =
      benchmark::Counter(oursUp > 0 && peerUp > 0 ? peerUp / oursUp : 0);
  state.counters["ours_received_MiB"] =
      benchmark::Counter(static_cast<double>(ours.received.load()) / (1 << 20));
}

void BM_TLS13TransferAES128GCM(benchmark::State& state) {
  RunTransfer(state, "TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256");
}
BENCHMARK(BM_TLS13TransferAES128GCM)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TLS13TransferAES256GCM(benchmark::State& state) {
  RunTransfer(state, "TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384");
}
BENCHMARK(BM_TLS13TransferAES256GCM)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Requests per second over one HTTP/2 connection against nghttpd (h2c on loopback): ours through
// the socket test owner, beside h2load -c 1 -m 1 making the same number of requests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "net/http/http2/socket_owner.h"

namespace {

constexpr int kRequests = 2000;

struct Server {
  Server() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array. If it fails,
    // root stays empty and the destructor has nothing to undo.
    char dir[] = "/tmp/tavrel-h2bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    root = dir;
    // The temporary stream is closed at the end of this statement, so the 100-byte file is
    // complete before nghttpd starts.
    std::ofstream(root + "/small") << std::string(100, 's');
    port = tavrel::test::FreePort();
    std::string command = "nghttpd --no-tls -d " + root + " " + std::to_string(port) +
                          " >/dev/null 2>&1 & echo $! > " + root + "/pid";
    // The command puts nghttpd in the background, so a status of 0 doesn't show that it is
    // listening. The loop below finds out by connecting, up to 200 times with 20 ms pauses, about
    // 4 seconds.
    if (std::system(command.c_str()) != 0) return;
    for (int i = 0; i < 200; ++i) {
      int fd = tavrel::test::ConnectLoopback(port);
      if (fd >= 0) {
        close(fd);
        ready = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Server() {
    // With an empty root the command would look for /pid, so it is not run.
    if (root.empty()) return;
    std::string command = "kill $(cat " + root + "/pid) 2>/dev/null; rm -rf " + root;
    [[maybe_unused]] int ignored = std::system(command.c_str());
  }
  std::string root;
  int port = 0;
  bool ready = false;
};

Server& TheServer() {
  static Server server;
  return server;
}

double OursPerSecond() {
  tavrel::test::Client client(TheServer().port);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    tavrel::test::Response r = client.owner.Request("GET", "/small", TheServer().port);
    // One wrong answer makes the whole rate 0, so failed requests can't pass for fast ones.
    if (r.result != 0 || r.body.size() != 100) return 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return kRequests / seconds;
}

// h2load's "finished in ..., N req/s" line.
double H2loadPerSecond() {
  std::string command = "h2load -c 1 -m 1 -n " + std::to_string(kRequests) +
                        " http://127.0.0.1:" + std::to_string(TheServer().port) + "/small 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[512];
  double rate = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    size_t at = text.find(" req/s");
    size_t comma = text.rfind(", ", at);
    // From "finished in 500.00ms, 4000.00 req/s, ..." this takes the text between the last ", "
    // before " req/s" and " req/s" itself, giving 4000. If no line matches, the rate stays 0.
    if (text.rfind("finished in", 0) == 0 && at != std::string::npos &&
        comma != std::string::npos) {
      rate = std::atof(text.substr(comma + 2, at - comma - 2).c_str());
    }
  }
  pclose(pipe);
  return rate;
}

void BM_HTTP2RequestsPerSecond(benchmark::State& state) {
  if (!TheServer().ready) {
    state.SkipWithError("nghttpd did not start");
    return;
  }
  double ours = 0;
  double peer = 0;
  for (auto _ : state) {
    ours = OursPerSecond();
    peer = H2loadPerSecond();
  }
  state.counters["ours_rps"] = benchmark::Counter(ours);
  state.counters["h2load_rps"] = benchmark::Counter(peer);
  // A peer rate of 0 means h2load gave no result; the ratio is then 0 instead of a division by
  // zero.
  state.counters["ratio"] = benchmark::Counter(peer > 0 ? ours / peer : 0);
}
BENCHMARK(BM_HTTP2RequestsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

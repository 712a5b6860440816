// ServerSocket with window messages and with the completion-port engine beside a plain Winsock
// select echo server, in one run and driven by the same blocking client threads: accepts per
// second (connect, a 1-byte echo, close) and echo throughput (64 connections, 64 KiB messages,
// 32 rounds by default, so that a run lasts long enough to outweigh start-up and scheduling).
// The servers take turns over several trials; prints the median rates and the median ratios
// ours / plain (with their ranges) against the goals 0.5 (accepts) and 0.7 (echo).
// TAVREL_BENCH_ACCEPTS, TAVREL_BENCH_ROUNDS and TAVREL_BENCH_TRIALS set other counts;
// TAVREL_BENCH_ONLY=plain|window|engine runs one server alone (for profiling).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config_setting.h"
#include "net/server_socket.h"
#include "platform/socket_api.h"
#include "platform/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAcceptThreads = 4;
constexpr int kConnections = 64;
constexpr int kMessage = 64 * 1024;
constexpr int kBoundSeconds = 60;

bool SendWhole(plat::SocketHandle s, const char* data, int n) {
  while (n > 0) {
    const int sent = plat::SendSocket(s, data, n, 0);
    if (sent <= 0) return false;
    data += sent;
    n -= sent;
  }
  return true;
}

bool RecvWhole(plat::SocketHandle s, char* data, int n) {
  while (n > 0) {
    const int got = plat::RecvSocket(s, data, n, 0);
    if (got <= 0) return false;
    data += got;
    n -= got;
  }
  return true;
}

plat::SocketHandle ConnectTo(uint16_t port) {
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  if (plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), port) != 0) {
    plat::CloseSocketHandle(s);
    return plat::kInvalidSocket;
  }
  return s;
}

// Runs step on this thread until done says so or the bound passes; false on the bound.
bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
  const auto start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > std::chrono::seconds(kBoundSeconds)) return false;
    step();
  }
  return true;
}

// Accepts per second: client threads that connect, exchange one byte and close, while this
// thread runs the server. Negative when a client failed or the bound passed.
double AcceptRate(uint16_t port, int total, const std::function<void()>& step) {
  std::atomic<int> finished{0}, failed{0};
  std::vector<std::thread> clients;
  const auto start = Clock::now();
  for (int t = 0; t < kAcceptThreads; ++t) {
    clients.emplace_back([&, count = total / kAcceptThreads] {
      for (int i = 0; i < count; ++i) {
        plat::SocketHandle s = ConnectTo(port);
        char byte = 'a';
        if (s == plat::kInvalidSocket || !SendWhole(s, &byte, 1) || !RecvWhole(s, &byte, 1)) {
          ++failed;
          if (s != plat::kInvalidSocket) plat::CloseSocketHandle(s);
          break;
        }
        plat::CloseSocketHandle(s);
      }
      ++finished;
    });
  }
  const bool inTime = PumpUntil(step, [&] { return finished == kAcceptThreads; });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (std::thread& c : clients) c.join();
  if (!inTime || failed != 0) return -1;
  return (total / kAcceptThreads * kAcceptThreads) / seconds;
}

// Echo throughput in MiB/s (bytes sent and echoed once): every connection sends a message, reads
// it back whole and checks it, rounds times, all connections at once.
double EchoRate(uint16_t port, int rounds, const std::function<void()>& step) {
  std::atomic<int> connected{0}, finished{0}, failed{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < kConnections; ++t) {
    clients.emplace_back([&, t] {
      plat::SocketHandle s = ConnectTo(port);
      ++connected;
      while (!go) std::this_thread::yield();
      std::vector<char> out(kMessage), in(kMessage);
      for (int i = 0; i < kMessage; ++i) out[i] = static_cast<char>(i * 7 + t);
      bool ok = s != plat::kInvalidSocket;
      for (int r = 0; ok && r < rounds; ++r)
        ok = SendWhole(s, out.data(), kMessage) && RecvWhole(s, in.data(), kMessage) && in == out;
      if (!ok) ++failed;
      if (s != plat::kInvalidSocket) plat::CloseSocketHandle(s);
      ++finished;
    });
  }
  bool inTime = PumpUntil(step, [&] { return connected == kConnections; });
  go = true;
  const auto start = Clock::now();
  inTime = inTime && PumpUntil(step, [&] { return finished == kConnections; });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (std::thread& c : clients) c.join();
  if (!inTime || failed != 0) return -1;
  return static_cast<double>(kConnections) * rounds * kMessage / (1 << 20) / seconds;
}

// The plain peer: one thread, non-blocking sockets, select over the listener and every client;
// what a send does not take waits and stops reading from that client until it is gone.
class SelectEchoServer {
 public:
  SelectEchoServer() {
    listener_ = plat::OpenStreamSocket(false);
    plat::BindIPv4(listener_, plat::InetAddr("127.0.0.1"), 0);
    plat::ListenOn(listener_, 200);
    plat::SetNonBlocking(listener_, true);
    plat::GetLocalIPv4(listener_, nullptr, &port_);
  }
  ~SelectEchoServer() {
    for (Client& c : clients_) plat::CloseSocketHandle(c.socket);
    plat::CloseSocketHandle(listener_);
  }
  uint16_t Port() const { return port_; }
  size_t Count() const { return clients_.size(); }

  void Step() {
    sockets_.assign(1, listener_);
    watchWrite_.assign(1, false);
    for (const Client& c : clients_) {
      sockets_.push_back(c.socket);
      watchWrite_.push_back(!c.pending.empty());
    }
    const size_t n = sockets_.size();
    std::unique_ptr<bool[]> watch(new bool[n]), r(new bool[n]), w(new bool[n]);
    for (size_t i = 0; i < n; ++i) watch[i] = watchWrite_[i] != 0;
    if (plat::SelectMany(sockets_.data(), watch.get(), static_cast<uint32_t>(n), 2, r.get(),
                         w.get()) <= 0)
      return;
    const size_t before = clients_.size();
    for (size_t i = before; i-- > 0;) {
      Client& c = clients_[i];
      bool open = true;
      if (w[i + 1]) open = Flush(c);
      if (open && r[i + 1] && c.pending.empty()) open = Echo(c);
      if (!open) {
        plat::CloseSocketHandle(c.socket);
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (r[0]) {
      for (;;) {
        plat::SocketHandle s = plat::AcceptOn(listener_);
        if (s == plat::kInvalidSocket) break;
        plat::SetNonBlocking(s, true);
        clients_.push_back(Client{s, {}});
      }
    }
  }

 private:
  struct Client {
    plat::SocketHandle socket;
    std::string pending;
  };
  bool Echo(Client& c) {
    const int n = plat::RecvSocket(c.socket, buffer_.data(), kMessage, 0);
    if (n == 0) return false;
    if (n < 0) return plat::SocketLastError() == plat::kWsaEWouldBlock;
    c.pending.assign(buffer_.data(), static_cast<size_t>(n));
    return Flush(c);
  }
  bool Flush(Client& c) {
    while (!c.pending.empty()) {
      const int n =
          plat::SendSocket(c.socket, c.pending.data(), static_cast<int>(c.pending.size()), 0);
      if (n < 0) return plat::SocketLastError() == plat::kWsaEWouldBlock;
      c.pending.erase(0, static_cast<size_t>(n));
    }
    return true;
  }

  plat::SocketHandle listener_ = plat::kInvalidSocket;
  uint16_t port_ = 0;
  std::vector<Client> clients_;
  std::vector<plat::SocketHandle> sockets_;
  std::vector<char> watchWrite_;
  std::vector<char> buffer_ = std::vector<char>(kMessage);
};

// ServerSocket echoing what arrives; what the socket does not take waits for its FD_WRITE.
class EchoServer : public tavrel::ServerSocket {
 public:
  explicit EchoServer(bool engine) {
    SelectWaitMillis = 2;
    if (engine) {
      tavrel::ConfigSetting s;
      s.Parse("UseIOCP=true");
      const char* answer = nullptr;
      Config(s, &answer);
    }
    SetLocalHost("127.0.0.1");
    SetListening(true);
  }
  int FireDataIn(int32_t id, const char* data, uint32_t n, int) override {
    const int result = FlushConnection(GetConnection(id), data, n);
    if (result != 0 && result != plat::kWsaEWouldBlock) ++sendErrors;
    return 0;
  }
  int sendErrors = 0;
};

struct Rates {
  double accepts = -1;
  double echo = -1;
};

Rates RunPlain(int accepts, int rounds) {
  SelectEchoServer server;
  const std::function<void()> step = [&] { server.Step(); };
  Rates rates;
  rates.accepts = AcceptRate(server.Port(), accepts, step);
  PumpUntil(step, [&] { return server.Count() == 0; });
  rates.echo = EchoRate(server.Port(), rounds, step);
  PumpUntil(step, [&] { return server.Count() == 0; });
  return rates;
}

Rates RunServerSocket(bool engine, int accepts, int rounds) {
  EchoServer server(engine);
  if (engine && !server.Engine()) {
    std::printf("the completion-port engine did not start\n");
    return {};
  }
  const uint16_t port = static_cast<uint16_t>(server.GetLocalPort());
  const std::function<void()> step = [&] { server.PumpConnections(); };
  Rates rates;
  rates.accepts = AcceptRate(port, accepts, step);
  PumpUntil(step, [&] { return server.ConnectionCount() == 0; });
  rates.echo = EchoRate(port, rounds, step);
  PumpUntil(step, [&] { return server.ConnectionCount() == 0; });
  if (server.sendErrors != 0) {
    std::printf("%d failed sends\n", server.sendErrors);
    return {};
  }
  server.Shutdown();
  return rates;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line per server: the median of its ratios against the plain server of the same trial,
// with their range; false when a goal is missed by the median.
bool Report(const char* name, const std::vector<Rates>& rates, const std::vector<Rates>& plain) {
  std::vector<double> accepts, echo, acceptRatios, echoRatios;
  for (size_t i = 0; i < rates.size(); ++i) {
    accepts.push_back(rates[i].accepts);
    echo.push_back(rates[i].echo);
    acceptRatios.push_back(rates[i].accepts / plain[i].accepts);
    echoRatios.push_back(rates[i].echo / plain[i].echo);
  }
  const double acceptRatio = Median(acceptRatios);
  const double echoRatio = Median(echoRatios);
  std::printf(
      "%-22s accepts %7.0f/s  ratio %.2f (goal 0.5)  echo %7.1f MiB/s  ratio %.2f "
      "(goal 0.7)  ranges %.2f-%.2f / %.2f-%.2f\n",
      name, Median(accepts), acceptRatio, Median(echo), echoRatio,
      *std::min_element(acceptRatios.begin(), acceptRatios.end()),
      *std::max_element(acceptRatios.begin(), acceptRatios.end()),
      *std::min_element(echoRatios.begin(), echoRatios.end()),
      *std::max_element(echoRatios.begin(), echoRatios.end()));
  return acceptRatio >= 0.5 && echoRatio >= 0.7;
}

bool Completed(const char* name, const Rates& r) {
  if (r.accepts > 0 && r.echo > 0) return true;
  std::printf("%s: a run did not complete (accepts %.0f, echo %.1f)\n", name, r.accepts, r.echo);
  return false;
}

}  // namespace

int main() {
  plat::EnsureStarted();
  int accepts = 600;
  int rounds = 32;
  int trials = 3;
  if (const char* n = std::getenv("TAVREL_BENCH_ACCEPTS")) accepts = std::atoi(n);
  if (const char* n = std::getenv("TAVREL_BENCH_ROUNDS")) rounds = std::atoi(n);
  if (const char* n = std::getenv("TAVREL_BENCH_TRIALS")) trials = std::max(1, std::atoi(n));
  // One server alone (plain, window or engine), for profiling: its rates only.
  if (const char* only = std::getenv("TAVREL_BENCH_ONLY")) {
    const std::string which = only;
    const Rates r = which == "plain"    ? RunPlain(accepts, rounds)
                    : which == "window" ? RunServerSocket(false, accepts, rounds)
                                        : RunServerSocket(true, accepts, rounds);
    std::printf("%s accepts %.0f/s echo %.1f MiB/s\n", only, r.accepts, r.echo);
    return Completed(only, r) ? 0 : 1;
  }
  // The servers take turns trial by trial, so that a change of the machine's load between
  // them weighs on every server alike.
  std::vector<Rates> plain, window, engine;
  for (int t = 0; t < trials; ++t) {
    plain.push_back(RunPlain(accepts, rounds));
    window.push_back(RunServerSocket(false, accepts, rounds));
    engine.push_back(RunServerSocket(true, accepts, rounds));
    if (!Completed("plain select", plain.back()) || !Completed("window messages", window.back()) ||
        !Completed("completion port", engine.back()))
      return 1;
  }
  std::printf("%d accepts from %d threads; echo %d connections x %d rounds x %d KiB; %d trials\n",
              accepts, kAcceptThreads, kConnections, rounds, kMessage / 1024, trials);
  std::vector<double> plainAccepts, plainEcho;
  for (const Rates& r : plain) {
    plainAccepts.push_back(r.accepts);
    plainEcho.push_back(r.echo);
  }
  std::printf("%-22s accepts %7.0f/s                    echo %7.1f MiB/s\n", "plain select",
              Median(plainAccepts), Median(plainEcho));
  const bool windowMet = Report("ServerSocket window", window, plain);
  const bool engineMet = Report("ServerSocket engine", engine, plain);
  std::printf("goals %s\n", windowMet && engineMet ? "met" : "missed");
  return 0;
}

// Bulk transfer over loopback through TCPClient, beside a plain blocking Winsock loop doing
// the same transfer in the same run: 1 GiB sent and 1 GiB received by each, against a peer
// thread that reads or writes with blocking calls. TCPClient runs once with a 256 KiB receive
// buffer and once with the defaults (2048 bytes). Prints the rates and their ratio.
// TAVREL_BENCH_BYTES sets another size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp_client.h"
#include "platform/socket_api.h"
#include "platform/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 256 * 1024;

struct Listener {
  plat::SocketHandle socket = plat::kInvalidSocket;
  uint16_t port = 0;
  Listener() {
    socket = plat::OpenStreamSocket(false);
    plat::BindIPv4(socket, plat::InetAddr("127.0.0.1"), 0);
    plat::ListenOn(socket, 1);
    plat::GetLocalIPv4(socket, nullptr, &port);
  }
  ~Listener() { plat::CloseSocketHandle(socket); }
};

// The peer: accepts one connection and reads (sink) or writes (source) total bytes.
std::thread StartPeer(Listener& l, bool sink, uint64_t total) {
  return std::thread([&l, sink, total] {
    plat::SocketHandle s = plat::AcceptOn(l.socket);
    std::vector<char> buffer(kBlock, 'b');
    uint64_t done = 0;
    while (done < total) {
      const int want = static_cast<int>(std::min<uint64_t>(kBlock, total - done));
      const int n = sink ? plat::RecvSocket(s, buffer.data(), kBlock, 0)
                         : plat::SendSocket(s, buffer.data(), want, 0);
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
    }
    if (sink) plat::SendSocket(s, "k", 1, 0);  // the end, so the sender can stop its clock
    plat::CloseSocketHandle(s);
  });
}

class CountingClient : public tavrel::TCPClient {
 public:
  int OnDataIn(const char*, uint32_t n, int) override {
    received += n;
    return 0;
  }
  uint64_t received = 0;
};

double PlainSend(uint64_t total) {
  Listener l;
  std::thread peer = StartPeer(l, true, total);
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), l.port);
  std::vector<char> buffer(kBlock, 'a');
  const auto start = Clock::now();
  uint64_t done = 0;
  while (done < total) {
    const int n = plat::SendSocket(s, buffer.data(),
                                   static_cast<int>(std::min<uint64_t>(kBlock, total - done)), 0);
    if (n <= 0) {
      std::printf("plain send failed after %llu bytes: %d\n", static_cast<unsigned long long>(done),
                  plat::SocketLastError());
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  char end;
  plat::RecvSocket(s, &end, 1, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  plat::CloseSocketHandle(s);
  peer.join();
  return done == total ? seconds : -1;
}

double PlainReceive(uint64_t total) {
  Listener l;
  std::thread peer = StartPeer(l, false, total);
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), l.port);
  std::vector<char> buffer(kBlock);
  const auto start = Clock::now();
  uint64_t done = 0;
  while (done < total) {
    const int n = plat::RecvSocket(s, buffer.data(), kBlock, 0);
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  plat::CloseSocketHandle(s);
  peer.join();
  return done == total ? seconds : -1;
}

bool Connect(CountingClient& c, uint16_t port, bool largeBuffer) {
  if (largeBuffer) c.ConfigText("MaxLineLength=262144", nullptr);
  c.SetTimeout(60, true);
  return c.ConnectTo("127.0.0.1", port) == 0;
}

double ClientSend(uint64_t total, bool largeBuffer) {
  Listener l;
  std::thread peer = StartPeer(l, true, total);
  CountingClient c;
  if (!Connect(c, l.port, largeBuffer)) {
    peer.join();
    return -1;
  }
  std::vector<char> buffer(kBlock, 'a');
  const auto start = Clock::now();
  uint64_t done = 0;
  while (done < total) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kBlock, total - done));
    const int result = c.SendBytes(buffer.data(), n, false, false);
    if (result != 0) {
      std::printf("send failed after %llu bytes: %d %s\n", static_cast<unsigned long long>(done),
                  result, c.LastErrorText.CStr());
      break;
    }
    done += n;
  }
  while (c.received == 0 && c.Connected && c.PumpEvents() != 0) {
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  c.Connect(false);
  peer.join();
  return done == total ? seconds : -1;
}

double ClientReceive(uint64_t total, bool largeBuffer) {
  Listener l;
  std::thread peer = StartPeer(l, false, total);
  CountingClient c;
  if (!Connect(c, l.port, largeBuffer)) {
    peer.join();
    return -1;
  }
  const auto start = Clock::now();
  while (c.received < total && c.Socket != plat::kInvalidSocket && c.PumpEvents() != 0) {
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const bool complete = c.received >= total;
  c.Connect(false);
  peer.join();
  return complete ? seconds : -1;
}

}  // namespace

int main() {
  plat::EnsureStarted();  // Winsock, before the plain loop opens its sockets
  uint64_t total = uint64_t{1} << 30;
  if (const char* size = std::getenv("TAVREL_BENCH_BYTES"))
    total = std::strtoull(size, nullptr, 10);
  const double mib = static_cast<double>(total) / (1 << 20);
  struct Row {
    const char* name;
    double plain;
    double ours;
  } rows[] = {
      {"send", PlainSend(total), ClientSend(total, true)},
      {"receive", PlainReceive(total), ClientReceive(total, true)},
      {"send, default buffer", PlainSend(total), ClientSend(total, false)},
      {"receive, default buffer", PlainReceive(total), ClientReceive(total, false)},
  };
  int status = 0;
  for (const Row& r : rows) {
    if (r.plain <= 0 || r.ours <= 0) {
      std::printf("%-24s transfer incomplete (%.3f s plain, %.3f s TCPClient)\n", r.name, r.plain,
                  r.ours);
      status = 1;
      continue;
    }
    std::printf("%-24s %.0f MiB  plain Winsock %.1f MiB/s  TCPClient %.1f MiB/s  ratio %.2f\n",
                r.name, mib, mib / r.plain, mib / r.ours, r.plain / r.ours);
  }
  return status;
}

// HTTPClient over loopback beside a plain blocking Winsock client sending the same bytes in the
// same run, against an in-process server thread: N kept-alive GETs of a 1 KiB body, then one
// large download into a file. Prints both rates and their ratio (plain time / client time).
// TAVREL_BENCH_REQUESTS and TAVREL_BENCH_BYTES set other sizes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/http/http_client.h"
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

// Reads one request head; false when the connection ended.
bool ReadHead(plat::SocketHandle s, std::string& pending) {
  char buffer[4096];
  for (;;) {
    size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      pending.erase(0, end + 4);
      return true;
    }
    int n = plat::RecvSocket(s, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
}

// Answers every request of one connection with the 1 KiB response.
std::thread StartSmallServer(Listener& l, const std::string& response) {
  return std::thread([&l, response] {
    plat::SocketHandle s = plat::AcceptOn(l.socket);
    std::string pending;
    while (ReadHead(s, pending))
      plat::SendSocket(s, response.data(), static_cast<int>(response.size()), 0);
    plat::CloseSocketHandle(s);
  });
}

// Answers one request with a body of total bytes.
std::thread StartLargeServer(Listener& l, uint64_t total) {
  return std::thread([&l, total] {
    plat::SocketHandle s = plat::AcceptOn(l.socket);
    std::string pending;
    if (ReadHead(s, pending)) {
      std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
      plat::SendSocket(s, head.data(), static_cast<int>(head.size()), 0);
      std::vector<char> block(kBlock, 'd');
      uint64_t done = 0;
      while (done < total) {
        int n = plat::SendSocket(s, block.data(),
                                 static_cast<int>(std::min<uint64_t>(kBlock, total - done)), 0);
        if (n <= 0) break;
        done += static_cast<uint64_t>(n);
      }
    }
    char rest[64];
    while (plat::RecvSocket(s, rest, sizeof rest, 0) > 0) {
    }
    plat::CloseSocketHandle(s);
  });
}

std::string Request(uint16_t port) {
  return "GET /small HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: bench\r\n\r\n";
}

double PlainGets(int count, const std::string& response) {
  Listener l;
  std::thread server = StartSmallServer(l, response);
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), l.port);
  const std::string request = Request(l.port);
  std::vector<char> buffer(response.size());
  const auto start = Clock::now();
  int done = 0;
  for (; done < count; ++done) {
    if (plat::SendSocket(s, request.data(), static_cast<int>(request.size()), 0) <= 0) break;
    size_t got = 0;
    while (got < response.size()) {
      int n = plat::RecvSocket(s, buffer.data() + got, static_cast<int>(response.size() - got), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < response.size()) break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  plat::CloseSocketHandle(s);
  server.join();
  return done == count ? seconds : -1;
}

double ClientGets(int count, const std::string& response) {
  Listener l;
  std::thread server = StartSmallServer(l, response);
  tavrel::HTTPClient c;
  c.Reset();
  c.SetTimeout(60, true);
  c.KeepAlive = 1;
  c.SetUserAgent("bench");
  c.SetURL(("http://127.0.0.1:" + std::to_string(l.port) + "/small").c_str(), false);
  const auto start = Clock::now();
  int done = 0;
  for (; done < count; ++done) {
    if (c.DoAction(tavrel::HTTPClient::kGet) != 0 || c.TransferredData.Length() != 1024) {
      std::printf("GET %d failed: %s\n", done, c.LastErrorText.CStr());
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  c.Disconnect();
  server.join();
  return done == count ? seconds : -1;
}

double PlainDownload(uint64_t total, const std::string& file) {
  Listener l;
  std::thread server = StartLargeServer(l, total);
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), l.port);
  const std::string request = Request(l.port);
  FILE* out = std::fopen(file.c_str(), "wb");
  std::vector<char> buffer(kBlock);
  const auto start = Clock::now();
  plat::SendSocket(s, request.data(), static_cast<int>(request.size()), 0);
  uint64_t body = 0;
  std::string head;
  bool inBody = false;
  while (body < total) {
    int n = plat::RecvSocket(s, buffer.data(), kBlock, 0);
    if (n <= 0) break;
    const char* data = buffer.data();
    if (!inBody) {
      head.append(data, static_cast<size_t>(n));
      size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      inBody = true;
      std::fwrite(head.data() + end + 4, 1, head.size() - end - 4, out);
      body += head.size() - end - 4;
      continue;
    }
    std::fwrite(data, 1, static_cast<size_t>(n), out);
    body += static_cast<uint64_t>(n);
  }
  std::fclose(out);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  plat::CloseSocketHandle(s);
  server.join();
  std::remove(file.c_str());
  return body == total ? seconds : -1;
}

double ClientDownload(uint64_t total, const std::string& file) {
  Listener l;
  std::thread server = StartLargeServer(l, total);
  tavrel::HTTPClient c;
  c.Reset();
  c.SetTimeout(60, true);
  c.ConfigText("MaxLineLength=262144", nullptr);
  c.SetLocalFile(file.c_str());
  const auto start = Clock::now();
  int result = c.Get(("http://127.0.0.1:" + std::to_string(l.port) + "/large").c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  FILE* in = std::fopen(file.c_str(), "rb");
  long size = -1;
  if (in) {
    std::fseek(in, 0, SEEK_END);
    size = std::ftell(in);
    std::fclose(in);
  }
  server.join();
  std::remove(file.c_str());
  if (result != 0) std::printf("download failed: %d %s\n", result, c.LastErrorText.CStr());
  return result == 0 && static_cast<uint64_t>(size) == total ? seconds : -1;
}

}  // namespace

int main() {
  plat::EnsureStarted();
  int requests = 20000;
  uint64_t total = uint64_t{1} << 30;
  if (const char* n = std::getenv("TAVREL_BENCH_REQUESTS")) requests = std::atoi(n);
  if (const char* n = std::getenv("TAVREL_BENCH_BYTES")) total = std::strtoull(n, nullptr, 10);
  const std::string response =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1024\r\n\r\n" +
      std::string(1024, 's');
  const std::string file = "tavrel_http_bench.bin";
  const double plainGets = PlainGets(requests, response);
  const double clientGets = ClientGets(requests, response);
  const double plainDownload = PlainDownload(total, file);
  const double clientDownload = ClientDownload(total, file);
  int status = 0;
  if (plainGets <= 0 || clientGets <= 0) {
    std::printf("GETs incomplete (%.3f s plain, %.3f s HTTPClient)\n", plainGets, clientGets);
    status = 1;
  } else {
    std::printf("GETs     %d x 1 KiB  plain Winsock %.0f/s  HTTPClient %.0f/s  ratio %.2f\n",
                requests, requests / plainGets, requests / clientGets, plainGets / clientGets);
  }
  const double mib = static_cast<double>(total) / (1 << 20);
  if (plainDownload <= 0 || clientDownload <= 0) {
    std::printf("download incomplete (%.3f s plain, %.3f s HTTPClient)\n", plainDownload,
                clientDownload);
    status = 1;
  } else {
    std::printf(
        "download %.0f MiB into a file  plain Winsock %.1f MiB/s  HTTPClient %.1f MiB/s  "
        "ratio %.2f\n",
        mib, mib / plainDownload, mib / clientDownload, plainDownload / clientDownload);
  }
  return status;
}

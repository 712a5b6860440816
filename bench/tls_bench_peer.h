// What the TLS benchmarks share: the engine's owner on a socket, openssl peers started in a
// temporary folder with a fresh certificate, a loopback server on the engine (one accepted
// connection at a time, each on an engine with the listening engine's configuration), and the
// timing of peer commands.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "net/http/http2/socket_owner.h"
#include "tls/tls_engine.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel::bench {

// The engine's owner on a socket; takes the peer's certificate as it is and counts the data.
class EngineSocketOwner : public TLSTransport {
 public:
  int ReportError(int, const char*) override { return 0; }
  int ReportStatus(const char*) override { return 0; }
  int AuthenticatePeerCertificate(const char*, const ByteString&, int, const char*,
                                  int& accept) override {
    accept = 1;
    return 0;
  }
  int WriteTransport(const uint8_t* data, int32_t length) override {
    return test::tls::SendAllToSocket(fd, data, length);
  }
  int Fail(int code, const char*) override { return code; }
  int OnHandshakeComplete(int) override {
    done = true;
    return 0;
  }
  int DeliverApplicationData(const uint8_t*, int32_t length) override {
    delivered += static_cast<uint64_t>(length);
    return 0;
  }
  int RequestServerCertificate(const char*, const char*, int&, ByteString&, ByteString&,
                               ByteString&) override {
    return 0;
  }
  int fd = -1;
  bool done = false;
  uint64_t delivered = 0;
};

// Exit status of a shell command.
inline int Shell(const std::string& command) {
  return std::system(command.c_str());
}

// Seconds a shell command runs; negative when it fails.
inline double TimedShell(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = Shell(command);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? seconds : -1;
}

inline bool WaitForPort(int port) {
  for (int i = 0; i < 250; ++i) {
    const int fd = test::ConnectLoopback(port);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A temporary folder with cert.pem and key.pem for localhost (keyOption as openssl req's
// -newkey takes it); removed with the object.
struct CertificateFolder {
  explicit CertificateFolder(const char* keyOption) {
    char dir[] = "/tmp/tavrel-tlsbench-XXXXXX";
    if (!mkdtemp(dir)) return;
    root = dir;
    ready =
        Shell("cd " + root + " && openssl req -x509 -nodes -days 2 -subj /CN=localhost -newkey " +
              keyOption + " -keyout key.pem -out cert.pem >/dev/null 2>&1") == 0;
  }
  ~CertificateFolder() {
    if (!root.empty()) Shell("rm -rf " + root);
  }
  std::string root;
  bool ready = false;
};

// An openssl program left running in the background in a folder, on a free port ("PORT" in
// the command is replaced); ended with the object. Its input stays open and empty (s_server
// closes its connections once its input ends).
struct BackgroundPeer {
  BackgroundPeer(const std::string& folder, std::string command) : root(folder) {
    port = test::FreePort();
    const size_t at = command.find("PORT");
    if (at != std::string::npos) command.replace(at, 4, std::to_string(port));
    pidFile = root + "/pid-" + std::to_string(port);
    inputPidFile = pidFile + "-input";
    if (Shell("cd " + root + " && (sh -c 'echo $$ > " + inputPidFile + "; exec sleep 100000' | " +
              command + " >/dev/null 2>&1 & echo $! > " + pidFile + ")") != 0) {
      return;
    }
    ready = WaitForPort(port);
  }
  ~BackgroundPeer() {
    if (!pidFile.empty()) {
      Shell("kill $(cat " + pidFile + ") $(cat " + inputPidFile + ") 2>/dev/null");
    }
  }
  std::string root, pidFile, inputPidFile;
  int port = 0;
  bool ready = false;
};

// The engine's own certificate and key from PEM files, loaded as the connections load them (the
// engine signs through the certificate it keeps).
inline bool LoadOwnCertificate(TLSEngine& engine, const std::string& certificate,
                               const std::string& key) {
  std::string both;
  char buffer[4096];
  for (const std::string* path : {&certificate, &key}) {
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return false;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) both.append(buffer, n);
    std::fclose(f);
    both += '\n';
  }
  return engine.SetOwnCertificate(both.data(), static_cast<int32_t>(both.size()), 7, "", "*") == 0;
}

// A loopback server on the engine: accepts one connection at a time and serves it on an engine
// with the listening engine's configuration (its session cache shared) until the peer closes.
class EngineServer {
 public:
  EngineServer() {
    listening.Reset(&listeningOwner, 0);
    port = acceptor_.port;
  }
  void Start() {
    acceptor_.Start([this](int s) {
      int one = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Serve(s, buffer_.get());
      ::close(s);
    });
  }

  TLSEngine listening;
  EngineSocketOwner listeningOwner;
  // The first data of a connection is answered with a short HTTP page and the connection
  // closed, as s_server -www does.
  bool answerRequests = false;
  int port = 0;
  std::atomic<int> handshakes{0}, resumed{0};
  std::atomic<uint64_t> received{0};

 private:
  void Serve(int s, uint8_t* buffer) {
    EngineSocketOwner owner;
    owner.fd = s;
    TLSEngine engine;
    engine.Reset(&owner, 0);
    engine.CopyConfiguration(listening);
    if (engine.StartHandshake()) return;
    bool counted = false, answered = false;
    while (!acceptor_.Stopping() && engine.handshakeState != kHandshakeStateClosed) {
      const ssize_t n = ::recv(s, buffer, kBuffer, 0);
      if (n <= 0 || engine.ReceiveData(buffer, static_cast<int32_t>(n)) != 0) break;
      if (!counted && owner.done) {
        counted = true;
        ++handshakes;
        if (engine.resumed) ++resumed;
      }
      if (answerRequests && owner.done && owner.delivered > 0 && !answered) {
        // A page of about the size s_server -www sends, then close_notify.
        answered = true;
        std::string page = "HTTP/1.0 200 ok\r\nContent-type: text/plain\r\n\r\n";
        page.append(3200, 'x');
        int32_t sent = 0;
        engine.SendApplicationData(reinterpret_cast<const uint8_t*>(page.data()),
                                   static_cast<int32_t>(page.size()), sent);
        engine.OnDisconnect(0, false);
        ::shutdown(s, SHUT_WR);
      }
    }
    received += owner.delivered;
  }

  static constexpr size_t kBuffer = 1 << 16;
  std::unique_ptr<uint8_t[]> buffer_ = std::make_unique<uint8_t[]>(kBuffer);
  // Last, so that its thread has ended before the members it serves with go.
  test::tls::LoopbackAcceptor acceptor_{64};
};

// The connections of s_time's "N connections in T real seconds" line over the wall time of
// the s_time process (its own T is whole seconds), for a run of the given seconds with the
// given options ("-new -tls1_3", "-reuse -tls1_2 -cipher ...").
inline double STimePerSecond(int port, const std::string& options, int seconds) {
  const std::string command = "openssl s_time -connect 127.0.0.1:" + std::to_string(port) + " " +
                              options + " -time " + std::to_string(seconds) + " 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[512];
  int connections = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    int n = 0;
    long real = 0;
    if (std::sscanf(line, "%d connections in %ld real seconds", &n, &real) == 2) connections = n;
  }
  pclose(pipe);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return elapsed > 0 ? connections / elapsed : 0;
}

}  // namespace tavrel::bench

// What the TLS benchmarks share: the engine's owner on a socket, openssl peers started in a
// temporary folder with a fresh certificate, a loopback server on the engine (one accepted
// connection at a time, each on an engine with the listening engine's configuration), an
// in-process libssl client, and the timing of peer commands and handshake runs.
#pragma once

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// An in-process libssl client: one protocol version, one suite and one group, no certificate
// check (the engine's clients take the server's certificate as it is, too), and the session of
// a first handshake kept for resumed ones. Each handshake runs on a fresh loopback connection
// that is closed without close_notify, as the engine's benchmark clients do.
class LibsslClient {
 public:
  // tls13: TLS 1.3 only with the suite as its ciphersuite; else TLS 1.2 only with the suite as
  // its cipher list.
  LibsslClient(bool tls13, const char* suite, const char* group) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return;
    const int version = tls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
    SSL_CTX_set_min_proto_version(ctx_, version);
    SSL_CTX_set_max_proto_version(ctx_, version);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    ready_ = (tls13 ? SSL_CTX_set_ciphersuites(ctx_, suite)
                    : SSL_CTX_set_cipher_list(ctx_, suite)) == 1 &&
             SSL_CTX_set1_groups_list(ctx_, group) == 1;
    // New sessions (TLS 1.3 tickets come after the handshake) reach the callback.
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx_, &LibsslClient::NewSession);
  }
  ~LibsslClient() {
    if (session_) SSL_SESSION_free(session_);
    if (ctx_) SSL_CTX_free(ctx_);
  }
  LibsslClient(const LibsslClient&) = delete;
  LibsslClient& operator=(const LibsslClient&) = delete;

  bool Ready() const { return ready_; }
  bool HasSession() const { return session_ != nullptr; }

  // One handshake. resume: offer the kept session and require that it was taken. keepSession:
  // wait (briefly) for the session the server issues and keep it.
  bool Handshake(int port, bool resume, bool keepSession = false) {
    if (!ready_ || (resume && !session_)) return false;
    const int fd = test::ConnectLoopback(port);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = SSL_new(ctx_);
    bool ok = ssl != nullptr;
    if (ok) {
      SSL_set_fd(ssl, fd);
      SSL_set_app_data(ssl, this);
      if (resume) {
        // A copy each time: libssl takes a TLS 1.3 session it resumed for spent, where the
        // engine offers one ticket again and again (the server takes it each time).
        SSL_SESSION* copy = SSL_SESSION_dup(session_);
        ok = copy && SSL_set_session(ssl, copy) == 1;
        if (copy) SSL_SESSION_free(copy);
      }
      collecting_ = keepSession;
      ok = ok && SSL_connect(ssl) == 1 && (!resume || SSL_session_reused(ssl) == 1);
    }
    if (ok && keepSession) {
      // TLS 1.3 tickets follow the handshake: read until one came or the server went quiet.
      timeval wait{0, 300000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char byte;
      for (int i = 0; i < 4 && !keptDuringRead_; ++i) {
        if (SSL_read(ssl, &byte, 1) <= 0 && !keptDuringRead_) break;
      }
      keptDuringRead_ = false;
      ok = session_ != nullptr;
      // This one ends with close_notify: a server may keep only the sessions of connections
      // that ended so.
      SSL_shutdown(ssl);
    }
    collecting_ = false;
    if (ssl) {
      // Marked as shut down (nothing is sent): freed otherwise, libssl would take its session
      // for a broken one and never offer it again.
      SSL_set_shutdown(ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
      SSL_free(ssl);
    }
    ::close(fd);
    return ok;
  }

 private:
  static int NewSession(SSL* ssl, SSL_SESSION* session) {
    auto* self = static_cast<LibsslClient*>(SSL_get_app_data(ssl));
    if (!self || !self->collecting_) return 0;
    if (self->session_) SSL_SESSION_free(self->session_);
    self->session_ = session;  // the reference is ours (returning 1)
    self->keptDuringRead_ = true;
    return 1;
  }

  SSL_CTX* ctx_ = nullptr;
  SSL_SESSION* session_ = nullptr;
  bool ready_ = false;
  bool collecting_ = false;  // only a handshake made to keep a session replaces the kept one
  bool keptDuringRead_ = false;
};

// Handshakes per second of one side for seconds of wall time; 0 when a handshake fails.
template <class Handshake>
double HandshakesPerSecond(double seconds, Handshake handshake) {
  const auto t0 = std::chrono::steady_clock::now();
  int count = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    if (!handshake()) return 0;
    ++count;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return count / elapsed;
}

// The same when ready holds (a session to resume is there), else 0.
template <class Handshake>
double HandshakesPerSecondIf(bool ready, double seconds, Handshake handshake) {
  return ready ? HandshakesPerSecond(seconds, handshake) : 0;
}

// The median of the values.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The counters of one row: the medians of our rounds and the peer's, and ours / the peer's.
inline void ReportMedians(benchmark::State& state, const char* oursName,
                          const std::vector<double>& ours, const char* peerName,
                          const std::vector<double>& peer, const char* ratioName) {
  const double o = Median(ours), p = Median(peer);
  state.counters[oursName] = benchmark::Counter(o);
  state.counters[peerName] = benchmark::Counter(p);
  state.counters[ratioName] = benchmark::Counter(p > 0 ? o / p : 0);
}

}  // namespace tavrel::bench

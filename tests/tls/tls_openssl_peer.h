// openssl s_server on loopback for the client handshake tests: a socket owner for an engine,
// keys and certificates made once with the OpenSSL CLI, the server process and a client engine
// that pumps the socket. POSIX only.
#pragma once

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pki/formats/pem.h"
#include "tls/cipher_suite_lists.h"
#include "tls/tls_test_support.h"

namespace tavrel::test::tls {

// Writes all of the bytes to a connected socket: 0, or 10054 once the peer is gone.
inline int SendAllToSocket(int fd, const uint8_t* data, int32_t length) {
  while (length > 0) {
    const ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n <= 0) return 10054;
    data += n;
    length -= static_cast<int32_t>(n);
  }
  return 0;
}

// The engine's owner on a connected socket.
class SocketTransport : public RecordingTransport {
 public:
  int WriteTransport(const uint8_t* data, int32_t length) override {
    if (fd < 0) return MemoryTransport::WriteTransport(data, length);
    return SendAllToSocket(fd, data, length);
  }
  int AuthenticatePeerCertificate(const char*, const ByteString& certificate, int statusCode,
                                  const char*, int& accept) override {
    peerCertificate = test::tls::ToBytes(certificate);
    lastStatus = statusCode;
    startingAccept = accept;
    if (acceptPeer >= 0) accept = acceptPeer;
    return 0;
  }

  int fd = -1;
  // The host's answer; -1 keeps the engine's.
  int acceptPeer = 1;
  int lastStatus = 0;
  int startingAccept = -1;
  Bytes peerCertificate;
};

// Keys and certificates made once with the OpenSSL CLI.
struct PeerFiles {
  std::string dir;
  PeerFiles() {
    dir = test::PeerTempDir("tls-client-handshake-files");
    const std::string d = "'" + dir + "'";
    const std::string req = "openssl req -x509 -nodes -days 2 -subj /CN=localhost ";
    test::RunPeerCommand(req + "-newkey rsa:2048 -keyout " + d + "/rsa.key -out " + d + "/rsa.pem");
    test::RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout " + d +
                         "/ec.key -out " + d + "/ec.pem");
    // A root, an intermediate and leaves under it.
    const std::string x509 = "openssl x509 -req -days 2 -set_serial ";
    test::RunPeerCommand(
        req +
        "-newkey rsa:2048 -subj /CN=Test-Root -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=keyCertSign,cRLSign -keyout " +
        d + "/root.key -out " + d + "/root.pem");
    test::RunPeerCommand(
        "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=keyCertSign,cRLSign\\n' > " + d +
        "/ca.ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=Test-Intermediate "
        "-keyout " +
        d + "/inter.key -out " + d + "/inter.csr && " + x509 + "2 -in " + d + "/inter.csr -CA " +
        d + "/root.pem -CAkey " + d + "/root.key -extfile " + d + "/ca.ext -out " + d +
        "/inter.pem");
    const struct {
      const char* name;
      const char* extensions;
    } leaves[] = {
        {"leaf", "subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth"},
        {"clientonly", "subjectAltName=DNS:localhost\\nextendedKeyUsage=clientAuth"},
        {"critical", "subjectAltName=DNS:localhost\\n1.2.3.4.5=critical,DER:0500"},
        {"otherhost", "subjectAltName=DNS:other.example\\nextendedKeyUsage=serverAuth"},
    };
    int serial = 10;
    for (const auto& leaf : leaves) {
      const std::string base = d + "/" + leaf.name;
      test::RunPeerCommand(
          "printf '" + std::string(leaf.extensions) + "\\n' > " + base +
          ".ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost -keyout " + base +
          ".key -out " + base + ".csr && " + x509 + std::to_string(serial++) + " -in " + base +
          ".csr -CA " + d + "/inter.pem -CAkey " + d + "/inter.key -extfile " + base +
          ".ext -out " + base + ".pem");
    }
    test::RunPeerCommand(req + "-newkey ed25519 -keyout " + d + "/ed25519.key -out " + d +
                         "/ed25519.pem");
    test::RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-384 -keyout " + d +
                         "/ec384.key -out " + d + "/ec384.pem");
    test::RunPeerCommand(req + "-newkey ed448 -keyout " + d + "/ed448.key -out " + d +
                         "/ed448.pem");
    test::RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-521 -keyout " + d +
                         "/ec521.key -out " + d + "/ec521.pem");
    test::RunPeerCommand(
        "openssl genpkey -genparam -algorithm DH -pkeyopt dh_param:ffdhe2048 -out " + d +
        "/dh2048.pem");
  }
};

inline const PeerFiles& Files() {
  static const PeerFiles* files = new PeerFiles();
  return *files;
}

inline int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// A socket listening on a loopback port of the system's choice (in port), or -1.
inline int ListenLoopback(int backlog, int& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t n = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0 || ::listen(s, backlog) != 0) {
    ::close(s);
    return -1;
  }
  port = ntohs(a.sin_port);
  return s;
}

// A loopback listener whose thread hands each accepted socket to serve, one at a time, until
// the listener goes; serve closes the socket and may ask Stopping() to end early. An owner
// declares it last, so that the thread has ended before the members it serves with go.
class LoopbackAcceptor {
 public:
  explicit LoopbackAcceptor(int backlog) { fd_ = ListenLoopback(backlog, port); }
  ~LoopbackAcceptor() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  void Start(std::function<void(int)> serve) {
    thread_ = std::thread([this, serve = std::move(serve)] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int s = ::accept(fd_, nullptr, nullptr);
        if (s >= 0) serve(s);
      }
    });
  }
  bool Stopping() const { return stop_; }

  int port = 0;

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// openssl s_server on a loopback port for the length of a test.
class OpenSSLServer {
 public:
  // With withInput the server's standard input is a pipe the test writes commands to. program
  // is the server's command up to its port number (another peer, such as "gnutls-serv -p ").
  explicit OpenSSLServer(const std::string& options, bool withInput = false,
                         const std::string& environment = "",
                         const std::string& program = "openssl s_server -accept 127.0.0.1:") {
    port_ = FreePort();
    const std::string command = environment + " exec " + program + std::to_string(port_) + " " +
                                options + " >/dev/null 2>&1";
    int pipeFds[2] = {-1, -1};
    if (withInput && ::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (withInput) {
        ::dup2(pipeFds[0], 0);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
      }
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (withInput) {
      ::close(pipeFds[0]);
      input_ = pipeFds[1];
    }
  }
  // A line on the server's standard input (an s_server command such as "R").
  void Command(const char* line) const {
    if (input_ >= 0) (void)!::write(input_, line, std::strlen(line));
  }
  ~OpenSSLServer() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  int Port() const { return port_; }
  // A connected socket, -1 when the server does not come up within 20 seconds.
  int Connect() const {
    for (int attempt = 0; attempt < 400; ++attempt) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
      ::close(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  int port_ = 0;
  int input_ = -1;
  pid_t pid_ = -1;
};

// A client engine on a socket to the server.
struct Client {
  SocketTransport owner;
  TLSEngine engine;

  // With previous, the settings and the session of an earlier connection's engine.
  Client(int fd, int32_t protocols, uint32_t suite, const TLSEngine* previous = nullptr) {
    owner.fd = fd;
    engine.Reset(&owner, 1);
    if (previous) engine.CopyConfiguration(*previous);
    engine.enabledProtocols = protocols;
    engine.serverName.AssignCStr("localhost");
    if (suite) engine.SetEnabledCipherSuites(FindCipherSuiteById(suite)->name);
  }
  ~Client() {
    if (owner.fd >= 0) ::close(owner.fd);
  }
  // Feeds received bytes to the engine until done() holds, the peer closes or the engine
  // fails; the last result of ReceiveData.
  template <class Done>
  int Pump(Done done) {
    uint8_t buffer[8192];
    while (!done()) {
      pollfd p{owner.fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return -2;
      const ssize_t n = ::recv(owner.fd, buffer, sizeof buffer, 0);
      if (n <= 0) return -3;
      const int rc = engine.ReceiveData(buffer, static_cast<int32_t>(n));
      if (rc) return rc;
    }
    return 0;
  }
  int Handshake() {
    const int rc = engine.StartHandshake();
    if (rc) return rc;
    return Pump([&] { return owner.completions > 0; });
  }
  // GET / to the -www server; the whole page.
  std::string Get() {
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    int32_t sent = 0;
    EXPECT_EQ(0, engine.SendApplicationData(reinterpret_cast<const uint8_t*>(request),
                                            sizeof request - 1, sent));
    Pump([] { return false; });
    return std::string(owner.delivered.begin(), owner.delivered.end());
  }
};

inline std::string ReadText(const std::string& path) {
  std::string text;
  test::ReadFile(path, text);
  return text;
}

// The own certificate and key of a client from the generated files, loaded as a connection
// loads its SSLCert.
inline void LoadClientCertificate(TLSEngine& engine, const std::string& base) {
  const std::string both = ReadText(base + ".pem") + ReadText(base + ".key");
  ASSERT_EQ(0, engine.SetOwnCertificate(both.data(), static_cast<int32_t>(both.size()), 7, "",
                                        "*"))
      << base << ": " << engine.lastFailureText.CStr();
}

}  // namespace tavrel::test::tls

#endif  // _WIN32

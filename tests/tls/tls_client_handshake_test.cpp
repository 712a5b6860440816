// The engine's TLS 1.0-1.2 client handshake against openssl s_server on loopback: the engine
// talks through a test socket, the server answers a GET with its -www status page, which names
// the protocol and suite it negotiated.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pki/formats/pem.h"
#include "tls/cipher_suite_lists.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Bytes;

// The engine's owner on a connected socket.
class SocketTransport : public test::tls::MemoryTransport {
 public:
  int WriteTransport(const uint8_t* data, int32_t length) override {
    if (fd < 0) return MemoryTransport::WriteTransport(data, length);
    while (length > 0) {
      const ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
      if (n <= 0) return 10054;
      data += n;
      length -= static_cast<int32_t>(n);
    }
    return 0;
  }
  int AuthenticatePeerCertificate(const char*, const ByteString& certificate, int statusCode,
                                  const char*, int& accept) override {
    peerCertificate = test::tls::ToBytes(certificate);
    lastStatus = statusCode;
    startingAccept = accept;
    if (acceptPeer >= 0) accept = acceptPeer;
    return 0;
  }
  int Fail(int code, const char* text) override {
    failures.push_back(std::to_string(code) + " " + (text ? text : ""));
    return code;
  }
  int OnHandshakeComplete(int) override {
    ++completions;
    return 0;
  }

  int fd = -1;
  // The host's answer; -1 keeps the engine's.
  int acceptPeer = 1;
  int lastStatus = 0;
  int startingAccept = -1;
  int completions = 0;
  Bytes peerCertificate;
  std::vector<std::string> failures;
};

// Keys and certificates made once with the OpenSSL CLI.
struct PeerFiles {
  std::string dir;
  PeerFiles() {
    dir = test::PeerTempDir("tls-client-handshake-files");
    const std::string d = "'" + dir + "'";
    const std::string req = "openssl req -x509 -nodes -days 2 -subj /CN=localhost ";
    test::RunPeerCommand(req + "-newkey rsa:2048 -keyout " + d + "/rsa.key -out " + d +
                         "/rsa.pem");
    test::RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout " + d +
                         "/ec.key -out " + d + "/ec.pem");
    // A root, an intermediate and leaves under it.
    const std::string x509 = "openssl x509 -req -days 2 -set_serial ";
    test::RunPeerCommand(req + "-newkey rsa:2048 -subj /CN=Test-Root -addext basicConstraints=critical,CA:TRUE "
                         "-addext keyUsage=keyCertSign,cRLSign -keyout " + d + "/root.key -out " + d +
                         "/root.pem");
    test::RunPeerCommand("printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=keyCertSign,cRLSign\\n' > " +
                         d + "/ca.ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=Test-Intermediate "
                         "-keyout " + d + "/inter.key -out " + d + "/inter.csr && " + x509 + "2 -in " + d +
                         "/inter.csr -CA " + d + "/root.pem -CAkey " + d + "/root.key -extfile " + d +
                         "/ca.ext -out " + d + "/inter.pem");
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
      test::RunPeerCommand("printf '" + std::string(leaf.extensions) + "\\n' > " + base +
                           ".ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost -keyout " +
                           base + ".key -out " + base + ".csr && " + x509 + std::to_string(serial++) +
                           " -in " + base + ".csr -CA " + d + "/inter.pem -CAkey " + d +
                           "/inter.key -extfile " + base + ".ext -out " + base + ".pem");
    }
    test::RunPeerCommand("openssl genpkey -genparam -algorithm DH -pkeyopt dh_param:ffdhe2048 -out " +
                         d + "/dh2048.pem");
  }
};

const PeerFiles& Files() {
  static const PeerFiles* files = new PeerFiles();
  return *files;
}

int FreePort() {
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

// openssl s_server on a loopback port for the length of a test.
class OpenSSLServer {
 public:
  // With withInput the server's standard input is a pipe the test writes commands to.
  explicit OpenSSLServer(const std::string& options, bool withInput = false,
                         const std::string& environment = "") {
    port_ = FreePort();
    const std::string command = environment + " exec openssl s_server -accept 127.0.0.1:" +
                                std::to_string(port_) + " " + options + " >/dev/null 2>&1";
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
  // A connected socket, -1 when the server does not come up within five seconds.
  int Connect() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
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

constexpr int32_t kTLS10 = 0x00C0, kTLS11 = 0x0300, kTLS12 = 0x0C00;

struct SuiteCase {
  const char* opensslName;
  uint32_t suite;
  const char* certificate;  // "rsa" or "ec"
  int32_t protocols;
  const char* versionOption;
  const char* versionName;  // as the -www page shows it
};

TEST(TLSClientHandshake, FullHandshakeWithOpenSSLServer) {
  const SuiteCase cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", 0xC02F, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"ECDHE-RSA-AES256-GCM-SHA384", 0xC030, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", 0xC02B, "ec", kTLS12, "-tls1_2", "TLSv1.2"},
      {"ECDHE-ECDSA-AES256-SHA384", 0xC024, "ec", kTLS12, "-tls1_2", "TLSv1.2"},
      {"ECDHE-RSA-AES256-SHA384", 0xC028, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"DHE-RSA-AES128-GCM-SHA256", 0x009E, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"DHE-RSA-AES256-SHA256", 0x006B, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"AES128-GCM-SHA256", 0x009C, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"AES256-SHA256", 0x003D, "rsa", kTLS12, "-tls1_2", "TLSv1.2"},
      {"AES128-SHA", 0x002F, "rsa", kTLS11, "-tls1_1", "TLSv1.1"},
      {"ECDHE-RSA-AES128-SHA", 0xC013, "rsa", kTLS11, "-tls1_1", "TLSv1.1"},
      {"DHE-RSA-AES256-SHA", 0x0039, "rsa", kTLS10, "-tls1", "TLSv1"},
      {"ECDHE-ECDSA-AES256-SHA", 0xC00A, "ec", kTLS10, "-tls1", "TLSv1"},
      {"AES256-SHA", 0x0035, "rsa", kTLS10 | kTLS11 | kTLS12, "-tls1_2", "TLSv1.2"},
  };
  const std::string dir = Files().dir;
  for (const SuiteCase& c : cases) {
    SCOPED_TRACE(c.opensslName);
    const std::string cert = std::string(c.certificate);
    OpenSSLServer server(std::string(c.versionOption) + " -cipher '" + c.opensslName +
                         ":@SECLEVEL=0' -cert '" + dir + "/" + cert + ".pem' -key '" + dir + "/" +
                         cert + ".key' -dhparam '" + dir + "/dh2048.pem' -www -naccept 1");
    Client client(server.Connect(), c.protocols, c.suite);
    ASSERT_GE(client.owner.fd, 0);
    ASSERT_EQ(0, client.Handshake()) << (client.owner.failures.empty()
                                             ? std::string()
                                             : client.owner.failures.back());
    EXPECT_EQ(10, client.engine.handshakeState);
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find(std::string("Protocol  : ") + c.versionName + "\n"))
        << page;
    EXPECT_NE(std::string::npos, page.find(std::string("Cipher    : ") + c.opensslName + "\n"))
        << page;
    EXPECT_NE(std::string::npos, page.find("Extended master secret: yes")) << page;
  }
}

std::string ServerOptions(const char* cipher, const char* certificate, const char* extra) {
  // s_server's output goes nowhere; its input commands need it to be on.
  const std::string dir = Files().dir;
  return std::string("-tls1_2 -cipher '") + cipher + ":@SECLEVEL=0' -cert '" + dir + "/" +
         certificate + ".pem' -key '" + dir + "/" + certificate + ".key' " + extra;
}

// A second connection with the first one's session resumes it (by session id without tickets,
// by ticket with them) and sends no ClientKeyExchange; for another host it does not.
TEST(TLSClientHandshake, ResumesSessionByIdAndByTicket) {
  const struct {
    const char* option;
    const char* otherHost;
    bool resumes;
  } cases[] = {{"-no_ticket", nullptr, true}, {"", nullptr, true}, {"-no_ticket", "other", false},
               {"", "other", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.otherHost ? " other host" : ""));
    OpenSSLServer server(
        ServerOptions("ECDHE-RSA-AES128-GCM-SHA256", "rsa", c.option) + " -www -naccept 2");
    Client first(server.Connect(), kTLS12, 0);
    ASSERT_EQ(0, first.Handshake());
    EXPECT_EQ(0, first.engine.resumed);
    EXPECT_NE(std::string::npos, first.Get().find("New, "));
    Client second(server.Connect(), kTLS12, 0, &first.engine);
    if (c.otherHost) second.engine.serverName.AssignCStr(c.otherHost);
    ASSERT_EQ(0, second.Handshake());
    EXPECT_EQ(c.resumes ? 1 : 0, second.engine.resumed);
    const std::string page = second.Get();
    EXPECT_NE(std::string::npos, page.find(c.resumes ? "Reused, " : "New, ")) << page;
    EXPECT_NE(std::string::npos, page.find("Cipher    : ECDHE-RSA-AES128-GCM-SHA256\n"));
    EXPECT_NE(std::string::npos, page.find("Extended master secret: yes"));
  }
}

// A server that leaves out the extended master secret: the handshake runs the classic
// derivation.
TEST(TLSClientHandshake, WithoutExtendedMasterSecret) {
  const std::string dir = Files().dir;
  const std::string config = dir + "/no-ems.cnf";
  ASSERT_EQ(0, test::RunPeerCommand(
                   "printf 'openssl_conf = init\\n[init]\\nssl_conf = ssl\\n[ssl]\\n"
                   "system_default = sys\\n[sys]\\nOptions = -ExtendedMasterSecret\\n' > '" +
                   config + "'"));
  OpenSSLServer server(ServerOptions("ECDHE-RSA-AES256-GCM-SHA384", "rsa", "-www -naccept 1"), false,
                       "OPENSSL_CONF='" + config + "'");
  Client client(server.Connect(), kTLS12, 0);
  ASSERT_EQ(0, client.Handshake());
  EXPECT_EQ(0, client.engine.extendedMasterSecret);
  const std::string page = client.Get();
  EXPECT_NE(std::string::npos, page.find("Extended master secret: no")) << page;
}

std::string ReadText(const std::string& path) {
  std::string text;
  test::ReadFile(path, text);
  return text;
}

// The peer check through the chain builder: the status the host sees, the accept it starts
// with, and without the host's consent the refusal (alert 46, 280).
TEST(TLSClientHandshake, ValidatesServerChain) {
  const std::string dir = Files().dir;
  const int kUntrusted = static_cast<int>(0x800B0109u);
  const struct {
    const char* name;
    const char* leaf;
    bool sendIntermediate;
    bool trustRoot;
    const char* host;
    int32_t flags;
    int status;
  } cases[] = {
      {"trusted chain", "leaf", true, true, "localhost", 0, 0},
      {"untrusted root", "leaf", true, false, "localhost", 0, kUntrusted},
      {"untrusted root ignored", "leaf", true, false, "localhost", 16, 0},
      {"missing intermediate", "leaf", false, true, "localhost", 0, kUntrusted},
      {"self-signed", "rsa", false, true, "localhost", 0, kUntrusted},
      {"clientAuth-only leaf", "clientonly", true, true, "localhost", 0,
       static_cast<int>(0x800B0110u)},
      {"unknown critical extension", "critical", true, true, "localhost", 0,
       static_cast<int>(0x800B0110u)},
      {"wrong host", "otherhost", true, true, "localhost", 0, 275},
      {"wrong host ignored", "otherhost", true, true, "localhost", static_cast<int32_t>(0x80000000u),
       0},
  };
  for (const auto& c : cases) {
    for (int hostAnswer : {-1, 1}) {
      SCOPED_TRACE(std::string(c.name) + (hostAnswer < 0 ? " (engine decides)" : " (host accepts)"));
      const std::string base = dir + "/" + c.leaf;
      std::string options = "-cert '" + base + ".pem' -key '" + base + ".key'";
      if (c.sendIntermediate) options += " -cert_chain '" + dir + "/inter.pem'";
      OpenSSLServer server("-quiet -tls1_2 " + options + " -www -naccept 1");
      Client client(server.Connect(), kTLS12, 0);
      ASSERT_GE(client.owner.fd, 0);
      client.owner.acceptPeer = hostAnswer;
      client.engine.securityFlags = c.flags;
      client.engine.serverName.AssignCStr(c.host);
      if (c.trustRoot) client.engine.serverCACerts.AssignCStr(ReadText(dir + "/root.pem").c_str());
      const int rc = client.Handshake();
      EXPECT_EQ(c.status, client.owner.lastStatus);
      EXPECT_EQ(c.status == 0 ? 1 : 0, client.owner.startingAccept);
      if (c.status == 0 || hostAnswer == 1) {
        EXPECT_EQ(0, rc);
        EXPECT_NE(std::string::npos, client.Get().find("Protocol  : TLSv1.2"));
      } else {
        EXPECT_EQ(280, rc);
        ASSERT_FALSE(client.owner.failures.empty());
        EXPECT_EQ("280 Server certificate verification failed. Connection aborted.",
                  client.owner.failures.back());
      }
    }
  }
}

// The own certificate and key of a client from the generated files (RSA or P-256).
void LoadClientCertificate(TLSEngine& engine, const std::string& base, bool rsa) {
  const std::string pem = ReadText(base + ".pem");
  ASSERT_EQ(0, DecodePEM(pem.c_str(), "CERTIFICATE", engine.ownCertificate, nullptr));
  const std::string script =
      rsa ? "from cryptography.hazmat.primitives import serialization as s;import sys;"
            "n=s.load_pem_private_key(open(sys.argv[1],'rb').read(),None).private_numbers();"
            "print(' '.join('%x'%v for v in (n.public_numbers.n,n.public_numbers.e,n.d,n.p,n.q)))"
          : "from cryptography.hazmat.primitives import serialization as s;import sys;"
            "n=s.load_pem_private_key(open(sys.argv[1],'rb').read(),None).private_numbers();"
            "print(' '.join('%064x'%v for v in (n.private_value,n.public_numbers.x,"
            "n.public_numbers.y)))";
  std::istringstream words(
      test::tls::PeerOutput("python3 -c \"" + script + "\" '" + base + ".key'"));
  std::vector<std::string> parts;
  for (std::string w; words >> w;) parts.push_back(w);
  auto bytes = [](const std::string& hex) {
    return test::tls::FromBytes(test::tls::Hex(hex.size() % 2 ? "0" + hex : hex));
  };
  if (rsa) {
    ASSERT_EQ(5u, parts.size());
    RSAKeyParts& key = engine.ownRSAKey;
    key.n = bytes(parts[0]);
    key.e = bytes(parts[1]);
    key.d = bytes(parts[2]);
    key.p = bytes(parts[3]);
    key.q = bytes(parts[4]);
    key.ComputeCRT();
  } else {
    ASSERT_EQ(3u, parts.size());
    ECKeyParts& key = engine.ownECKey;
    key.SetCurveName("secp256r1");
    key.d = bytes(parts[0]);
    key.x = bytes(parts[1]);
    key.y = bytes(parts[2]);
  }
}

// A server that demands a client certificate gets ours with a CertificateVerify it accepts,
// under TLS 1.2 (scheme from its CertificateRequest) and TLS 1.0 (MD5SHA1 or SHA-1).
TEST(TLSClientHandshake, SendsClientCertificate) {
  const std::string dir = Files().dir;
  const struct {
    const char* key;
    bool rsa;
    const char* version;
    int32_t protocols;
    const char* cipher;
  } cases[] = {{"rsa", true, "-tls1_2", kTLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
               {"ec", false, "-tls1_2", kTLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
               {"rsa", true, "-tls1", kTLS10, "AES128-SHA"},
               {"ec", false, "-tls1", kTLS10, "ECDHE-RSA-AES128-SHA"},
               {"rsa", true, "-tls1_2", kTLS12, "AES256-SHA256"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.version + " " + c.cipher);
    OpenSSLServer server(std::string("-quiet ") + c.version + " -cipher '" + c.cipher +
                         ":@SECLEVEL=0' -cert '" + dir + "/rsa.pem' -key '" + dir +
                         "/rsa.key' -Verify 1 -CAfile '" + dir + "/" + c.key +
                         ".pem' -verify_return_error -www -naccept 1");
    Client client(server.Connect(), c.protocols, 0);
    ASSERT_GE(client.owner.fd, 0);
    LoadClientCertificate(client.engine, dir + "/" + c.key, c.rsa);
    ASSERT_EQ(0, client.Handshake()) << (client.owner.failures.empty()
                                             ? std::string()
                                             : client.owner.failures.back());
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("Client certificate")) << page;
    EXPECT_EQ(std::string::npos, page.find("no client certificate available")) << page;
  }
}

// The key-log line of a full handshake is the one s_server writes for it.
TEST(TLSClientHandshake, KeyLogLineMatchesServer) {
  const std::string dir = test::PeerTempDir("tls-client-keylog");
  for (const char* cipher : {"ECDHE-RSA-AES128-GCM-SHA256", "AES256-SHA"}) {
    SCOPED_TRACE(cipher);
    const std::string ours = dir + "/ours-" + cipher + ".txt";
    const std::string theirs = dir + "/theirs-" + cipher + ".txt";
    {
      OpenSSLServer server(ServerOptions(cipher, "rsa", "-www -naccept 1") + " -keylogfile '" +
                           theirs + "'");
      Client client(server.Connect(), kTLS12, 0);
      client.engine.keyLogFile.AssignCStr(ours.c_str());
      ASSERT_EQ(0, client.Handshake());
      client.Get();
    }
    std::string ourLog = ReadText(ours), theirLog = ReadText(theirs);
    ASSERT_EQ(0u, ourLog.rfind("CLIENT_RANDOM ", 0)) << ourLog;
    // s_server's file may start with comment lines.
    EXPECT_NE(std::string::npos, theirLog.find(ourLog)) << ourLog << "\n" << theirLog;
  }
}

// "R" on s_server's input sends a HelloRequest: the engine runs a second handshake inside the
// protected records and reports completion again; the connection then still carries data.
TEST(TLSClientHandshake, RenegotiatesOnHelloRequest) {
  OpenSSLServer server(ServerOptions("ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-naccept 1"), true);
  Client client(server.Connect(), kTLS12, 0);
  ASSERT_EQ(0, client.Handshake());
  EXPECT_EQ(1, client.engine.peerSecureRenegotiation);
  server.Command("R\n");
  EXPECT_EQ(0, client.Pump([&] { return client.owner.completions == 2; }));
  EXPECT_EQ(10, client.engine.handshakeState);
  EXPECT_EQ(12, client.engine.clientVerifyData.Length());
  // The server echoes nothing, but it would close on a record it cannot read; a second
  // renegotiation proves the keys of the first still hold.
  server.Command("R\n");
  EXPECT_EQ(0, client.Pump([&] { return client.owner.completions == 3; }));
}

}  // namespace
}  // namespace tavrel

#endif  // _WIN32

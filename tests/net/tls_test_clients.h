// The TLS clients and the test CA shared by the TLS client tests: a line client and an HTTP
// client that record the server-certificate decision and the SSLStatus lines.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "http/http_test_peer.h"
#include "loopback_peer.h"
#include "support/peer_command.h"

namespace tavrel {

// A test CA and a server certificate for localhost (and 127.0.0.1) under it, made once.
struct TestPKI {
  test::PeerDir dir{"tls-client-pki"};
  std::string caPem;
  TestPKI() {
    using test::Cat;
    const std::string d = dir.unix;
    test::RunPeerCommand(Cat(
        "cd ", d,
        " && openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj '/CN=Tavrel Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign "
        "-keyout ca.key -out ca.pem"
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n'"
        " > leaf.ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost "
        "-keyout leaf.key -out leaf.csr && openssl x509 -req -days 2 -set_serial 7 -in leaf.csr "
        "-CA ca.pem -CAkey ca.key -extfile leaf.ext -out leaf.pem"));
    std::ifstream in(dir.Host("ca.pem"), std::ios::binary);
    caPem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Cert() const { return dir.Unix("leaf.pem"); }
  std::string Key() const { return dir.Unix("leaf.key"); }
};

inline const TestPKI& PKI() {
  static const TestPKI* pki = new TestPKI();
  return *pki;
}

// The server-certificate decision and the TLS log lines a connection reports.
struct CertificateDecision {
  int forcedAccept = -1;  // -1 leaves the engine's verdict
  int startingAccept = -2;
  std::string status, subject, issuer;
  int calls = 0;
  void Record(const char* subjectText, const char* issuerText, const char* statusText,
              int* accept) {
    ++calls;
    startingAccept = *accept;
    subject = subjectText;
    issuer = issuerText;
    status = statusText;
    if (forcedAccept >= 0) *accept = forcedAccept;
  }
};

class TLSHTTPClient : public test::RecordingHTTPClient {
 public:
  TLSHTTPClient() {
    EXPECT_EQ(0, SetSSLProvider(kSSLProviderOwn));
    SetTimeout(20, true);
  }
  int OnSSLServerAuthentication(const void*, int32_t, const char* subject, const char* issuer,
                                const char* status, int* accept) override {
    decision.Record(subject, issuer, status, accept);
    return 0;
  }
  int OnSSLStatus(const char* message) override {
    sslLog.emplace_back(message);
    return 0;
  }
  CertificateDecision decision;
  std::vector<std::string> sslLog;
};

class TLSLineClient : public test::RecordingClient {
 public:
  TLSLineClient() { SetTimeout(20, true); }
  int OnSSLServerAuthentication(const void*, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override {
    certificateLength = length;
    decision.Record(subject, issuer, status, accept);
    return 0;
  }
  std::string Received() const {
    std::string all;
    for (const std::string& unit : units) all += unit;
    return all;
  }
  int OnSSLStatus(const char* message) override {
    sslLog.emplace_back(message);
    return 0;
  }
  bool Saw(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event) return true;
    return false;
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : sslLog)
      if (l == line) return true;
    return false;
  }
  CertificateDecision decision;
  std::vector<std::string> sslLog;
  int32_t certificateLength = 0;
};

}  // namespace tavrel

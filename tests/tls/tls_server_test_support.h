// Helpers of the server handshake tests: certificates and keys made once with the OpenSSL CLI,
// loading them into an engine, and owners that accept the peer's certificate.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pubkey/keys/key_holder.h"
#include "tls/tls_test_support.h"

namespace tavrel::test::tls {

// Self-signed certificates for localhost: rsa (2048), rsa2040 (a modulus of 2040 bits), ec
// (P-256), ec384 (P-384), ec521 (P-521), ed25519, ed448, and a client certificate.
struct ServerFiles {
  std::string dir;
  ServerFiles() {
    dir = PeerTempDir("tls-server-files");
    // Built by appending: g++ 12 sees a false overlap in "'" + std::string&& (-Wrestrict).
    std::string d = "'";
    d += PeerPath(dir);
    d += "'";
    const std::string req = "openssl req -x509 -nodes -days 2 -subj /CN=localhost ";
    RunPeerCommand(req + "-newkey rsa:2048 -keyout " + d + "/rsa.key -out " + d + "/rsa.pem");
    RunPeerCommand(req + "-newkey rsa:2040 -keyout " + d + "/rsa2040.key -out " + d +
                   "/rsa2040.pem");
    RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout " + d +
                   "/ec.key -out " + d + "/ec.pem");
    RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-384 -keyout " + d +
                   "/ec384.key -out " + d + "/ec384.pem");
    RunPeerCommand(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-521 -keyout " + d +
                   "/ec521.key -out " + d + "/ec521.pem");
    RunPeerCommand(req + "-newkey ed25519 -keyout " + d + "/ed25519.key -out " + d +
                   "/ed25519.pem");
    RunPeerCommand(req + "-newkey ed448 -keyout " + d + "/ed448.key -out " + d + "/ed448.pem");
    RunPeerCommand("openssl req -x509 -nodes -days 2 -subj /CN=client -addext "
                   "extendedKeyUsage=clientAuth -newkey rsa:2048 -keyout " + d +
                   "/client.key -out " + d + "/client.pem");
  }
};

inline const ServerFiles& TheServerFiles() {
  static const ServerFiles* files = new ServerFiles();
  return *files;
}

inline std::string ReadTextFile(const std::string& path) {
  std::string text;
  ReadFile(path, text);
  return text;
}

// The own certificate and key of an engine from <base>.pem and <base>.key, loaded as the
// connections load it.
inline void LoadOwnCertificate(TLSEngine& engine, const std::string& base) {
  const std::string both = ReadTextFile(base + ".pem") + ReadTextFile(base + ".key");
  ASSERT_EQ(0, engine.SetOwnCertificate(both.data(), static_cast<int32_t>(both.size()), 7, "",
                                        "*"))
      << base << ": " << engine.lastFailureText.CStr();
}

// A memory owner that accepts the peer's certificate and keeps failures.
class AcceptingTransport : public RecordingTransport {
 public:
  int AuthenticatePeerCertificate(const char*, const ByteString& certificate, int statusCode,
                                  const char*, int& accept) override {
    ++authentications;
    lastStatus = statusCode;
    peerCertificate = ToBytes(certificate);
    accept = acceptPeer;
    return 0;
  }
  int RequestServerCertificate(const char* suites, const char* algorithms, int&, ByteString&,
                               ByteString&, ByteString&) override {
    offeredSuiteNames = suites ? suites : "";
    offeredAlgorithmNames = algorithms ? algorithms : "";
    return 0;
  }

  int acceptPeer = 1;
  int authentications = 0;
  int lastStatus = 0;
  Bytes peerCertificate;
  std::string offeredSuiteNames, offeredAlgorithmNames;
};

}  // namespace tavrel::test::tls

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
#include "pki/revocation/revocation_fetch.h"
#include "support/curl_fetch.h"
#include "tls/cipher_suite_lists.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::Bytes;
using test::tls::Client;
using test::tls::Files;
using test::tls::LoadClientCertificate;
using test::tls::OpenSSLServer;
using test::tls::ReadText;

// Each mask covers two adjacent bits and none overlap, so they combine with |: all three together
// give 0x0FC0.
constexpr int32_t kTLS10 = 0x00C0, kTLS11 = 0x0300, kTLS12 = 0x0C00;

// One row of the full-handshake table. The name, the id and the certificate describe the same
// suite and must be changed together, or the client offers one suite while the server allows
// another.
struct SuiteCase {
  // Used twice: as the server's -cipher value and as the text expected on the status page, so it
  // has to be OpenSSL's own spelling.
  const char* opensslName;
  uint32_t suite;
  // Base name of the .pem and .key files. It must fit the suite's authentication: the ECDHE-ECDSA
  // rows need "ec", the RSA-authenticated ones "rsa".
  const char* certificate;  // "rsa" or "ec"
  int32_t protocols;
  // Pins the server to one version, so the outcome doesn't depend on the defaults of the installed
  // OpenSSL.
  const char* versionOption;
  const char* versionName;  // as the -www page shows it
};

TEST(TLSClientHandshake, FullHandshakeWithOpenSSLServer) {
  // The last row is the only one where the client enables several versions: the server is pinned
  // to TLS 1.2, so the pair must settle on that out of the three offered.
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
    // @SECLEVEL=0 lifts OpenSSL's security level, which can otherwise rule out TLS 1.0 and 1.1
    // with their SHA-1 signatures. The -dhparam group serves the DHE rows, and -naccept 1 ends the
    // server after a single connection, so each row starts its own.
    OpenSSLServer server(std::string(c.versionOption) + " -cipher '" + c.opensslName +
                         ":@SECLEVEL=0' -cert '" + dir + "/" + cert + ".pem' -key '" + dir + "/" +
                         cert + ".key' -dhparam '" + dir + "/dh2048.pem' -www -naccept 1");
    Client client(server.Connect(), c.protocols, c.suite);
    ASSERT_GE(client.owner.fd, 0);
    // The condition keeps back() from being called on an empty vector when the handshake fails
    // without a recorded failure. A failed ASSERT leaves the whole test, not just this row; the
    // trace above names the row.
    ASSERT_EQ(0, client.Handshake()) << (client.owner.failures.empty()
                                             ? std::string()
                                             : client.owner.failures.back());
    EXPECT_EQ(10, client.engine.handshakeState);
    const std::string page = client.Get();
    // The trailing newline makes the match exact: without it "TLSv1" would also be found in
    // "TLSv1.1" and "TLSv1.2".
    EXPECT_NE(std::string::npos, page.find(std::string("Protocol  : ") + c.versionName + "\n"))
        << page;
    // Both ends of the name are fixed here as well: "AES128-SHA" can match neither "AES128-SHA256"
    // nor the tail of "ECDHE-RSA-AES128-SHA".
    EXPECT_NE(std::string::npos, page.find(std::string("Cipher    : ") + c.opensslName + "\n"))
        << page;
    EXPECT_NE(std::string::npos, page.find("Extended master secret: yes")) << page;
  }
}

// Builds the options for a TLS 1.2 server limited to one suite. The extra text goes last and
// unquoted, so a caller can pass several options in it, such as "-www -naccept 1", and can append
// more to the result.
std::string ServerOptions(const char* cipher, const char* certificate, const char* extra) {
  // s_server's output goes nowhere; its input commands need it to be on.
  const std::string dir = Files().dir;
  return std::string("-tls1_2 -cipher '") + cipher + ":@SECLEVEL=0' -cert '" + dir + "/" +
         certificate + ".pem' -key '" + dir + "/" + certificate + ".key' " + extra;
}

// A second connection with the first one's session resumes it (by session id without tickets,
// by ticket with them) and sends no ClientKeyExchange; for another host it does not.
TEST(TLSClientHandshake, ResumesSessionByIdAndByTicket) {
  // Two ways of keeping the session, each tried with the same host and with another one.
  const struct {
    const char* option;
    // Null keeps the server name the client already has.
    const char* otherHost;
    bool resumes;
  } cases[] = {{"-no_ticket", nullptr, true}, {"", nullptr, true}, {"-no_ticket", "other", false},
               {"", "other", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.otherHost ? " other host" : ""));
    // Both connections must reach the same process, because the server's session cache and its
    // ticket keys live in its memory; hence -naccept 2 instead of a second server.
    OpenSSLServer server(
        ServerOptions("ECDHE-RSA-AES128-GCM-SHA256", "rsa", c.option) + " -www -naccept 2");
    Client first(server.Connect(), kTLS12, 0);
    ASSERT_EQ(0, first.Handshake());
    EXPECT_EQ(0, first.engine.resumed);
    // Reading the page also finishes the first connection; s_server handles one at a time and
    // would not get to the second before that.
    EXPECT_NE(std::string::npos, first.Get().find("New, "));
    // The first client's engine is the source of the session, so its handshake must be complete by
    // now.
    Client second(server.Connect(), kTLS12, 0, &first.engine);
    // The name changes after the session was handed over but before the ClientHello goes out. The
    // engine therefore has to compare hosts when the handshake starts; a check made only at the
    // handover would miss this case.
    if (c.otherHost) second.engine.serverName.AssignCStr(c.otherHost);
    ASSERT_EQ(0, second.Handshake());
    EXPECT_EQ(c.resumes ? 1 : 0, second.engine.resumed);
    const std::string page = second.Get();
    // The engine's flag above is only its own view; the page confirms that the server saw the
    // connection the same way.
    EXPECT_NE(std::string::npos, page.find(c.resumes ? "Reused, " : "New, ")) << page;
    // Holds for resumed and new sessions alike: a resumed one has to keep the suite and the
    // extended master secret of the original.
    EXPECT_NE(std::string::npos, page.find("Cipher    : ECDHE-RSA-AES128-GCM-SHA256\n"));
    EXPECT_NE(std::string::npos, page.find("Extended master secret: yes"));
  }
}

// A server that leaves out the extended master secret: the handshake runs the classic
// derivation.
TEST(TLSClientHandshake, WithoutExtendedMasterSecret) {
  const std::string dir = Files().dir;
  const std::string config = dir + "/no-ems.cnf";
  // The doubled backslashes leave \n for printf to expand. Each section of the config names the
  // next, from openssl_conf down to [sys], where the minus sign switches the option off.
  ASSERT_EQ(0, test::RunPeerCommand(
                   "printf 'openssl_conf = init\\n[init]\\nssl_conf = ssl\\n[ssl]\\n"
                   "system_default = sys\\n[sys]\\nOptions = -ExtendedMasterSecret\\n' > '" +
                   config + "'"));
  // The config is passed as an environment setting for this server, so the other servers in the
  // tests keep the extended master secret.
  OpenSSLServer server(ServerOptions("ECDHE-RSA-AES256-GCM-SHA384", "rsa", "-www -naccept 1"), false,
                       "OPENSSL_CONF='" + config + "'");
  Client client(server.Connect(), kTLS12, 0);
  ASSERT_EQ(0, client.Handshake());
  EXPECT_EQ(0, client.engine.extendedMasterSecret);
  const std::string page = client.Get();
  EXPECT_NE(std::string::npos, page.find("Extended master secret: no")) << page;
}

// The peer check through the chain builder: the status the host sees, the accept it starts
// with, and without the host's consent the refusal (alert 46, 280).
TEST(TLSClientHandshake, ValidatesServerChain) {
  const std::string dir = Files().dir;
  // The value doesn't fit a signed 32-bit int, so the cast keeps its bits and gives -2146762487,
  // the form in which the status is compared.
  const int kUntrusted = static_cast<int>(0x800B0109u);
  const struct {
    const char* name;
    const char* leaf;
    bool sendIntermediate;
    bool trustRoot;
    const char* host;
    // The rows come in pairs that differ only here: 16 turns the untrusted root into status 0, and
    // 0x80000000 does the same for the wrong host.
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
    // Every row runs twice, with the host leaving the decision to the engine (-1) and with the
    // host accepting (1): nine rows make 18 handshakes.
    for (int hostAnswer : {-1, 1}) {
      SCOPED_TRACE(std::string(c.name) + (hostAnswer < 0 ? " (engine decides)" : " (host accepts)"));
      const std::string base = dir + "/" + c.leaf;
      std::string options = "-cert '" + base + ".pem' -key '" + base + ".key'";
      // Without this option the server sends the leaf alone, and the client has no other source
      // for the link up to the root.
      if (c.sendIntermediate) options += " -cert_chain '" + dir + "/inter.pem'";
      OpenSSLServer server("-quiet -tls1_2 " + options + " -www -naccept 1");
      Client client(server.Connect(), kTLS12, 0);
      ASSERT_GE(client.owner.fd, 0);
      // The host's answer, the flags, the name and the trusted root all feed the peer check, which
      // runs inside Handshake, so they are set before it.
      client.owner.acceptPeer = hostAnswer;
      client.engine.securityFlags = c.flags;
      client.engine.serverName.AssignCStr(c.host);
      if (c.trustRoot) client.engine.serverCACerts.AssignCStr(ReadText(dir + "/root.pem").c_str());
      const int rc = client.Handshake();
      // The status doesn't depend on the host's answer: an accepted bad chain still reports why it
      // is bad.
      EXPECT_EQ(c.status, client.owner.lastStatus);
      // The accept value the host is first shown is the engine's own verdict, 1 only for status 0,
      // whatever the host then answers.
      EXPECT_EQ(c.status == 0 ? 1 : 0, client.owner.startingAccept);
      // Traced for "wrong host": the status is 275 both times, but with -1 the handshake ends with
      // 280, and with 1 it returns 0 and the page can be fetched.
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

// A server that demands a client certificate gets ours with a CertificateVerify it accepts,
// under TLS 1.2 (scheme from its CertificateRequest) and TLS 1.0 (MD5SHA1 or SHA-1).
TEST(TLSClientHandshake, SendsClientCertificate) {
  const std::string dir = Files().dir;
  const struct {
    // Names the client's certificate and key, and also the file the server trusts.
    const char* key;
    const char* version;
    int32_t protocols;
    // The server always signs with its RSA key, so the suite says nothing about the client's key
    // type: an "ec" client key goes with an ECDHE-RSA suite.
    const char* cipher;
  } cases[] = {{"rsa", "-tls1_2", kTLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
               {"ec", "-tls1_2", kTLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
               {"ec384", "-tls1_2", kTLS12, "ECDHE-RSA-AES256-GCM-SHA384"},
               {"ec521", "-tls1_2", kTLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
               // EdDSA signs the transcript itself; s_server asks for ed448 only when told.
               {"ed25519", "-tls1_2", kTLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
               {"ed448", "-tls1_2 -client_sigalgs ed448:rsa_pss_rsae_sha256", kTLS12,
                "ECDHE-RSA-AES256-GCM-SHA384"},
               {"rsa", "-tls1", kTLS10, "AES128-SHA"},
               {"ec", "-tls1", kTLS10, "ECDHE-RSA-AES128-SHA"},
               {"rsa", "-tls1_2", kTLS12, "AES256-SHA256"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.version + " " + c.cipher);
    // The capital -Verify makes the client certificate mandatory. The CA file is the client's own
    // certificate, and -verify_return_error turns a failed verification into a failed handshake;
    // otherwise the server would go on and the test would prove less.
    OpenSSLServer server(std::string("-quiet ") + c.version + " -cipher '" + c.cipher +
                         ":@SECLEVEL=0' -cert '" + dir + "/rsa.pem' -key '" + dir +
                         "/rsa.key' -Verify 1 -CAfile '" + dir + "/" + c.key +
                         ".pem' -verify_return_error -www -naccept 1");
    Client client(server.Connect(), c.protocols, 0);
    ASSERT_GE(client.owner.fd, 0);
    LoadClientCertificate(client.engine, dir + "/" + c.key);
    ASSERT_EQ(0, client.Handshake()) << (client.owner.failures.empty()
                                             ? std::string()
                                             : client.owner.failures.back());
    const std::string page = client.Get();
    // The search is case-sensitive, so this doesn't match the server's "no client certificate
    // available", which the next check excludes.
    EXPECT_NE(std::string::npos, page.find("Client certificate")) << page;
    EXPECT_EQ(std::string::npos, page.find("no client certificate available")) << page;
  }
}

// The own certificate from a store: a PFX (leaf, key, intermediate) and a PEM text of the same
// three; a server that trusts only the root accepts it only with the intermediate sent.
TEST(TLSClientHandshake, SendsOwnCertificateFromAStoreWithItsIntermediate) {
  const std::string dir = Files().dir;
  ASSERT_EQ(0, test::RunPeerCommand("cd '" + dir + "' && openssl pkcs12 -export -in clientonly.pem "
                                    "-inkey clientonly.key -certfile inter.pem -passout pass:pw "
                                    "-out clientonly.pfx && cat clientonly.pem clientonly.key "
                                    "inter.pem > clientonly-all.pem"));
  // The store type goes with the file format: 2 for the PFX, 6 for the PEM text. Only the PFX is
  // exported with a password.
  const struct {
    const char* file;
    int32_t storeType;
    const char* password;
  } cases[] = {{"clientonly.pfx", 2, "pw"}, {"clientonly-all.pem", 6, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The server is given the root but not the intermediate, so it can build the chain only from
    // what the client sends. Depth 2 leaves room for leaf, intermediate and root.
    OpenSSLServer server("-quiet -tls1_2 -cert '" + dir + "/rsa.pem' -key '" + dir +
                         "/rsa.key' -Verify 2 -CAfile '" + dir +
                         "/root.pem' -verify_return_error -www -naccept 1");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    const std::string store = dir + "/" + c.file;
    ASSERT_EQ(0, client.engine.SetOwnCertificate(store.data(), static_cast<int32_t>(store.size()),
                                                 c.storeType, c.password, "*"))
        << client.engine.lastFailureText.CStr();
    // Checked before the handshake, so that a store whose intermediate was not loaded shows up
    // here and not as a refusal by the server.
    EXPECT_FALSE(client.engine.ownIntermediates.IsEmpty());
    ASSERT_EQ(0, client.Handshake()) << (client.owner.failures.empty()
                                             ? std::string()
                                             : client.owner.failures.back());
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("Client certificate")) << page;
  }
  // A certificate without its key is refused while loading, with no connection involved.
  TLSEngine engine;
  const std::string certificateOnly = dir + "/clientonly.pem";
  EXPECT_EQ(290, engine.SetOwnCertificate(certificateOnly.data(),
                                          static_cast<int32_t>(certificateOnly.size()), 6, "", "*"));
  EXPECT_STREQ("SSLCert must have a private key.", engine.lastFailureText.CStr());
}

// Kept at namespace scope because the fetcher is a plain function whose parameters have no place
// for a folder. It must be set before the first fetch.
std::string revocationFolder;

// Adapts the curl helper to the engine's fetcher signature: 12 reports a failed fetch, otherwise
// the result of storing the answer is returned.
int CurlRevocationFetch(const char* url, const StringList* headers, const void* body,
                        int32_t length, ByteString& out) {
  std::string content;
  // Item 1 is passed on as the content type; a null or shorter list gives null.
  const char* type = headers && headers->Count() >= 2 ? headers->Item(1) : nullptr;
  if (!test::CurlFetch(revocationFolder, url, type, body, length, content)) return 12;
  // Copies by length, not up to a zero byte, since OCSP answers and CRLs are binary.
  return out.Assign(content.data(), static_cast<int32_t>(content.size()));
}

// The server's chain checked for revocation: OCSP and CRL, strict and lenient, against the CA's
// responder and lists on loopback.
TEST(TLSClientHandshake, ChecksTheServerChainForRevocation) {
  // The script runs in this folder now and again with "stop" at the end, so both calls need the
  // same path.
  const std::string dir = test::PeerTempDir("tls-revocation");
  revocationFolder = dir;
  const std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/revocation_ca.sh");
  ASSERT_EQ(0, test::RunPeerCommand("cd '" + dir + "' && bash " + script));
  SetRevocationFetcher(CurlRevocationFetch);
  // The flags decide what a result means: "revoked" gives 275 under 0x8 but 280 under 0x2, and
  // "ldaponly", which has no OCSP support, passes under 0x4 and fails under 0x8.
  const struct {
    const char* leaf;
    int32_t flags;
    int status;
    const char* line;
  } cases[] = {
      {"good", 0x8, 0, "OCSP/CRL check OK."},
      {"good", 0x2, 0, "OCSP/CRL check OK."},
      {"revoked", 0x8, 275, "OCSP/CRL check failed."},
      {"revoked", 0x2, 280, "OCSP/CRL check failed."},
      {"revoked", 0x4 | 0x1, 275, "OCSP/CRL check failed."},
      {"ldaponly", 0x4, 0, "OCSP/CRL check could not be completed: OCSP check failed: OCSP is "
                           "not supported by the certificate."},
      {"ldaponly", 0x8, 280, "OCSP/CRL check failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.leaf) + " " + std::to_string(c.flags));
    OpenSSLServer server("-quiet -tls1_2 -cert '" + dir + "/" + c.leaf + ".pem' -key '" + dir +
                         "/" + c.leaf + ".key' -cert_chain '" + dir + "/ca.pem' -www -naccept 1");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    client.owner.acceptPeer = -1;
    // The name has to fit the leaf. A wrong host also yields 275, the status two of the "revoked"
    // rows expect, so a mismatch could pass for a revocation.
    client.engine.serverName.AssignCStr(std::string(c.leaf) == "good" ||
                                                std::string(c.leaf) == "revoked"
                                            ? "localhost"
                                            : "ldaponly.example");
    client.engine.serverCACerts.AssignCStr(ReadText(dir + "/root.pem").c_str());
    client.engine.revocationFlags = c.flags;
    const int rc = client.Handshake();
    EXPECT_EQ(c.status, client.owner.lastStatus);
    // Handshake returns 280 for every refusal; the reason, 275 or 280, is only in the status
    // checked above.
    EXPECT_EQ(c.status == 0 ? 0 : 280, rc);
    bool logged = false;
    // The line may stand anywhere among the status messages, but it must match in full.
    for (const std::string& line : client.owner.statuses) logged = logged || line == c.line;
    EXPECT_TRUE(logged) << c.line;
  }
  // The fetcher is cleared before the script is told to stop, so no later test fetches through it.
  SetRevocationFetcher(nullptr);
  test::RunPeerCommand("cd '" + dir + "' && bash " + script + " stop");
}

// The negotiated values the connection reports, as s_server chose them.
TEST(TLSClientHandshake, StoresTheNegotiatedParameters) {
  const struct {
    const char* cipher;
    int32_t protocols;
    const char* version;
    const char* suite;
    int32_t keySize;
    const char* keyExchange;
    int32_t keyExchangeSize;  // the server's RSA key; 0: any size
  } cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", kTLS12, "TLS1.2", "ECDHE_RSA_WITH_AES_128_GCM_SHA256", 128,
       "ECDH Ephemeral RSA", 0},
      {"AES256-SHA256", kTLS12, "TLS1.2", "RSA_WITH_AES_256_CBC_SHA256", 256, "RSA", 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cipher);
    OpenSSLServer server(ServerOptions(c.cipher, "rsa", "-www -naccept 1"));
    Client client(server.Connect(), c.protocols, 0);
    ASSERT_EQ(0, client.Handshake());
    const NegotiatedParameters& n = client.engine.negotiated;
    EXPECT_STREQ(c.version, n.version.CStr());
    // A substring match, so the reported suite name may carry a prefix.
    EXPECT_NE(std::string::npos, std::string(n.cipherSuite.CStr()).find(c.suite))
        << n.cipherSuite.CStr();
    EXPECT_EQ(c.keySize, n.keySize);
    EXPECT_STREQ(c.keyExchange, n.keyExchange.CStr());
    if (c.keyExchangeSize) {
      EXPECT_EQ(c.keyExchangeSize, n.keyExchangeSize);
    }
    // Covers the row whose expected size is 0: any size will do, but one must have been reported.
    EXPECT_GT(n.keyExchangeSize, 0);
    // The spaces around the number make it match whole: 2048 would not be found in "20480".
    EXPECT_NE(std::string::npos,
              std::string(client.engine.negotiatedText.CStr())
                  .find(" Key exchange strength: " + std::to_string(n.keyExchangeSize) + " "));
    EXPECT_NE(std::string::npos, std::string(client.engine.negotiatedText.CStr())
                                     .find(std::string(" Cipher: ") + n.cipher.CStr() + " "));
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
      // The inner block destroys the client and then the server before either log is read.
      OpenSSLServer server(ServerOptions(cipher, "rsa", "-www -naccept 1") + " -keylogfile '" +
                           theirs + "'");
      Client client(server.Connect(), kTLS12, 0);
      client.engine.keyLogFile.AssignCStr(ours.c_str());
      ASSERT_EQ(0, client.Handshake());
      // The page itself is not needed; the request lets the server complete its one connection.
      client.Get();
    }
    std::string ourLog = ReadText(ours), theirLog = ReadText(theirs);
    // rfind with position 0 tests only the start of the text. It also proves our log is not empty,
    // which matters because the search below would find an empty string in any file.
    ASSERT_EQ(0u, ourLog.rfind("CLIENT_RANDOM ", 0)) << ourLog;
    // s_server's file may start with comment lines.
    EXPECT_NE(std::string::npos, theirLog.find(ourLog)) << ourLog << "\n" << theirLog;
  }
}

// "R" on s_server's input sends a HelloRequest: the engine runs a second handshake inside the
// protected records and reports completion again; the connection then still carries data.
TEST(TLSClientHandshake, RenegotiatesOnHelloRequest) {
  // Without -www the server stays in its interactive mode, and the second argument opens the input
  // that Command writes to.
  OpenSSLServer server(ServerOptions("ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-naccept 1"), true);
  Client client(server.Connect(), kTLS12, 0);
  ASSERT_EQ(0, client.Handshake());
  // The server must have announced secure renegotiation in the first handshake, which the next
  // step relies on.
  EXPECT_EQ(1, client.engine.peerSecureRenegotiation);
  server.Command("R\n");
  // Nothing here starts the second handshake; Pump only moves data until the count of completions,
  // 1 after the first handshake, reaches 2.
  EXPECT_EQ(0, client.Pump([&] { return client.owner.completions == 2; }));
  EXPECT_EQ(10, client.engine.handshakeState);
  // A TLS 1.2 Finished message carries 12 bytes of verify data, which the next renegotiation has
  // to present again.
  EXPECT_EQ(12, client.engine.clientVerifyData.Length());
  // The server echoes nothing, but it would close on a record it cannot read; a second
  // renegotiation proves the keys of the first still hold.
  server.Command("R\n");
  EXPECT_EQ(0, client.Pump([&] { return client.owner.completions == 3; }));
}

}  // namespace
}  // namespace tavrel

#endif  // _WIN32

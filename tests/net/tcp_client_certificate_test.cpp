// The certificates and certificate settings of a TCP client on the own engine against openssl
// s_server on loopback: client certificates (RSA and P-256, PEM and PFX, files and blobs) for a
// server that demands one, the accepted server certificate, the CA settings that decide the
// server's chain, the revocation modes, and the negotiated values the server reports.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "daemon_peer.h"
#include "http/http_test_peer.h"
#include "loopback_peer.h"
#include "net/http/http_client.h"
#include "net/http/http_fetch.h"
#include "pki/hostile_names.h"
#include "pki/revocation/revocation_fetch.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Cat;

// A CA, a server certificate for localhost and client certificates (RSA, P-256) under it, each
// client certificate as one PEM file with its key and as a PFX; made once.
struct ClientPKI {
  // Declared before the constructor and therefore ready when its body runs, which needs dir.unix
  // for the working directory of the commands.
  test::PeerDir dir{"tcp-client-certs"};
  ClientPKI() {
    // Shared tail that signs whatever request is in r.csr with the test CA. Each request below
    // overwrites r.csr, so this must follow directly after the request it belongs to. The text
    // added after it picks the extension file and the output name.
    const std::string sign =
        " && openssl x509 -req -days 2 -CA ca.pem -CAkey ca.key -CAcreateserial -in r.csr ";
    // The order matters because later steps read files that earlier ones write: the CA first, then
    // the extension files, then the leaves. self.pem is signed by its own key and has no link to
    // the CA, while chained.pem is signed by inter.pem, which gives the chain chained, inter, ca.
    // The doubled backslashes leave \n for printf to turn into line ends.
    test::RunPeerCommand(Cat(
        "cd ", dir.unix,
        " && openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj '/CN=Client Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign "
        "-keyout ca.key -out ca.pem"
        " && printf 'subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > server.ext"
        " && printf 'extendedKeyUsage=clientAuth\\n' > client.ext"
        " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost -keyout server.key "
        "-out r.csr",
        sign, "-extfile server.ext -out server.pem",
        " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=rsa-client -keyout rsa.key "
        "-out r.csr",
        sign, "-extfile client.ext -out rsa.pem",
        " && openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
        "-subj /CN=ec-client -keyout ec.key -out r.csr",
        sign, "-extfile client.ext -out ec.pem",
        " && for n in rsa ec; do cat $n.pem $n.key > $n-both.pem && openssl pkcs12 -export "
        "-in $n.pem -inkey $n.key -passout pass:pfx-pw -out $n.pfx; done"
        " && openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost -keyout self.key -out self.pem"
        " && printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=keyCertSign,cRLSign\\n' > "
        "ca.ext && openssl req -new -nodes -newkey rsa:2048 -subj /CN=Client-Test-Intermediate "
        "-keyout inter.key -out r.csr",
        sign, "-extfile ca.ext -out inter.pem",
        " && openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost -keyout chained.key "
        "-out r.csr && openssl x509 -req -days 2 -CA inter.pem -CAkey inter.key "
        "-CAcreateserial -in r.csr -extfile server.ext -out chained.pem"));
  }
  // Host paths are the ones the test process and the client open; the paths from Unix go into the
  // command lines of the peer tools. The two forms must not be swapped.
  std::string Host(const std::string& file) const { return dir.Host(file); }
  std::string Unix(const std::string& file) const { return dir.Unix(file); }
};

// The first call builds the whole set and later calls share it, as a function's static is
// initialized once. The object is never deleted, so no destructor runs for it at exit. Tests get
// it const and must not change its files.
const ClientPKI& PKI() {
  static const ClientPKI* pki = new ClientPKI();
  return *pki;
}

class CertClient : public test::RecordingHTTPClient {
 public:
  // The provider is chosen before any test touches the client, so all connects below use the same
  // engine. EXPECT is used because gtest's ASSERT macros return from the function and cannot be
  // used in a constructor.
  CertClient() {
    EXPECT_EQ(0, SetSSLProvider(kSSLProviderOwn));
    SetTimeout(20, true);
  }
  // Saves the decision the engine arrived with before any override, and copies the status into a
  // string so a test can read it after the request ended. With forcedAccept at -1 the engine's own
  // decision stands, which is what makes result codes such as 280 visible to the tests.
  int OnSSLServerAuthentication(const void*, int32_t, const char*, const char*, const char* status,
                                int* accept) override {
    ++authentications;
    startingAccept = *accept;
    lastStatus = status;
    if (forcedAccept >= 0) *accept = forcedAccept;
    return 0;
  }
  int OnSSLStatus(const char* message) override {
    sslLog.emplace_back(message);
    return 0;
  }
  // Compares whole lines, so a status line with extra text before or after does not count.
  bool Logged(const std::string& line) const {
    for (const std::string& l : sslLog)
      if (l == line) return true;
    return false;
  }
  // A negative value leaves the engine's decision alone; zero or more replaces it.
  int forcedAccept = -1;
  int authentications = 0;
  int startingAccept = -2;
  std::string lastStatus;
  std::vector<std::string> sslLog;
};

std::string URL(const test::DaemonPeer& peer) {
  return Cat("https://localhost:", std::to_string(peer.Port()), "/");
}

// s_server on the given certificate that demands a client certificate under the test CA.
bool StartVerifyingServer(test::DaemonPeer& server, const std::string& options = "") {
  // The capital -Verify makes s_server demand a client certificate, where -verify would only ask
  // for one, and -verify_return_error ends the handshake when its check fails instead of going on.
  // With -www the server answers a GET with a page about the session, which the tests search for
  // the client's certificate.
  return server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ",
                          PKI().Unix("server.pem"), " -key ", PKI().Unix("server.key"),
                          " -Verify 1 -verify_return_error -CAfile ", PKI().Unix("ca.pem"),
                          " -tls1_2 -www ", options));
}

TEST(TCPClientCertificates, ClientCertificatesPassAServerThatDemandsOne) {
  // A PFX is binary and may hold zero bytes, so it is kept in a std::string and later passed with
  // its size, not as a C string.
  const std::string rsaPfx = test::ReadWholeFile(PKI().Host("rsa.pfx"));
  const std::string ecBoth = test::ReadWholeFile(PKI().Host("ec-both.pem"));
  // Stops here if the files were not made, before an empty store could show up as a confusing
  // failure in one of the cases.
  ASSERT_FALSE(rsaPfx.empty());
  ASSERT_FALSE(ecBoth.empty());
  // The store is a path for types 6 and 2 and the PFX bytes for type 3. The subjects cover three
  // ways to select: "*", the full "CN=ec-client" and the bare "ec-client". In the encoded case the
  // type, password and subject columns are not read.
  const struct {
    const char* name;
    int32_t storeType;
    std::string store;  // a file name or the store's bytes
    const char* password;
    const char* subject;
    bool encoded;        // set through SSLCertEncoded instead
    const char* client;  // the CN the server must report
  } cases[] = {
      {"RSA PEM file", 6, PKI().Host("rsa-both.pem"), "", "*", false, "rsa-client"},
      {"P-256 PEM file", 6, PKI().Host("ec-both.pem"), "", "CN=ec-client", false, "ec-client"},
      {"RSA PFX file", 2, PKI().Host("rsa.pfx"), "pfx-pw", "*", false, "rsa-client"},
      {"P-256 PFX file", 2, PKI().Host("ec.pfx"), "pfx-pw", "ec-client", false, "ec-client"},
      {"RSA PFX blob", 3, rsaPfx, "pfx-pw", "*", false, "rsa-client"},
      {"P-256 PEM encoded", 0, ecBoth, "", "", true, "ec-client"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::DaemonPeer server("tls-verify-client");
    ASSERT_TRUE(StartVerifyingServer(server)) << server.Read("out.txt");
    CertClient c;
    c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(PKI().Host("ca.pem")).c_str());
    if (k.encoded) {
      // One call takes the place of the four below, so the PEM text must hold both the certificate
      // and its key.
      ASSERT_EQ(0, c.SetSSLCertEncoded(k.store.data(), static_cast<int32_t>(k.store.size())))
          << c.Text();
    } else {
      // The subject goes last because that call opens the store: it needs the type, the bytes or
      // path, and the password in place, and it is the one that reports a bad password or a
      // missing key.
      ASSERT_EQ(0, c.SetSSLCertStoreType(k.storeType));
      ASSERT_EQ(0, c.SetSSLCertStore(k.store.data(), static_cast<int32_t>(k.store.size())));
      ASSERT_EQ(0, c.SetSSLCertStorePassword(k.password));
      ASSERT_EQ(0, c.SetSSLCertSubject(k.subject)) << c.Text();
    }
    // Checks the selection before any connection is made, so a failure to load is told apart from
    // a failure in the handshake.
    EXPECT_TRUE(c.SSLCert.HasPrivateKey());
    EXPECT_NE(std::string::npos, std::string(c.SSLCert.GetSubject()).find(k.client))
        << c.SSLCert.GetSubject();
    ASSERT_EQ(0, c.Get(URL(server).c_str())) << c.Text() << server.Read("out.txt");
    // The page comes from the server, so finding the client's CN there shows that the certificate
    // arrived and was accepted, not merely that the client had one loaded.
    EXPECT_NE(std::string::npos, c.Data().find("Client certificate")) << c.Data();
    EXPECT_NE(std::string::npos, c.Data().find(k.client)) << c.Data();
  }
  // Without a client certificate the server refuses the handshake.
  test::DaemonPeer server("tls-verify-none");
  ASSERT_TRUE(StartVerifyingServer(server)) << server.Read("out.txt");
  CertClient c;
  c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(PKI().Host("ca.pem")).c_str());
  // Only a nonzero result is required; the log line checked next ties the failure to the absent
  // certificate.
  EXPECT_NE(0, c.Get(URL(server).c_str()));
  EXPECT_TRUE(c.Logged("Client certificate is not specified.")) << c.Text();
}

// gnutls-serv that requires a client certificate and verifies it under the test CA.
TEST(TCPClientCertificates, ClientCertificatesPassGnuTLSRequiringOne) {
  // Two cases are enough to cover both key types and both file formats, each in one pairing,
  // against a second TLS implementation.
  const struct {
    const char* name;
    int32_t storeType;
    const char* file;
    const char* password;
    const char* client;
  } cases[] = {
      {"RSA PEM file", 6, "rsa-both.pem", "", "rsa-client"},
      {"P-256 PFX file", 2, "ec.pfx", "pfx-pw", "ec-client"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::DaemonPeer server("tls-gnutls-client");
    // The priority string removes all protocol versions and then adds TLS 1.2 alone. The client
    // certificate options are quoted together, so the script receives them as a single argument
    // that ends after the CA path.
    ASSERT_TRUE(server.Start(
        Cat("sh ", test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/gnutls_peer.sh")),
            " @PORT@ @DIR@ ", PKI().Unix("server.pem"), " ", PKI().Unix("server.key"),
            " 'NORMAL:-VERS-ALL:+VERS-TLS1.2' '--require-client-cert --verify-client-cert "
            "--x509cafile ",
            PKI().Unix("ca.pem"), "'")))
        << server.Read("out.txt");
    CertClient c;
    c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(PKI().Host("ca.pem")).c_str());
    ASSERT_EQ(0, c.SetSSLCertStoreType(k.storeType));
    const std::string store = PKI().Host(k.file);
    ASSERT_EQ(0, c.SetSSLCertStore(store.data(), static_cast<int32_t>(store.size())));
    ASSERT_EQ(0, c.SetSSLCertStorePassword(k.password));
    ASSERT_EQ(0, c.SetSSLCertSubject("*")) << c.Text();
    ASSERT_EQ(0, c.Get(URL(server).c_str())) << c.Text() << server.Read("out.txt");
    EXPECT_NE(std::string::npos, c.Data().find(Cat("Subject: CN=", k.client))) << c.Data();
  }
}

TEST(TCPClientCertificates, ClientCertificateSettersRefuseWhatCannotSign) {
  // One client goes through all the steps up to the fresh one below, and each step builds on the
  // settings left by the one before, so they cannot be reordered freely.
  CertClient c;
  // A certificate without its key.
  ASSERT_EQ(0, c.SetSSLCertStoreType(6));
  const std::string file = PKI().Host("rsa.pem");
  // Setting the store succeeds even though rsa.pem has no key; the 290 comes from the subject call
  // that follows.
  ASSERT_EQ(0, c.SetSSLCertStore(file.data(), static_cast<int32_t>(file.size())));
  EXPECT_EQ(290, c.SetSSLCertSubject("*"));
  EXPECT_STREQ("SSLCert must have a private key.", c.LastErrorText.CStr());
  // The security-key store types are refused and not stored.
  EXPECT_EQ(278, c.SetSSLCertStoreType(20));
  EXPECT_EQ(278, c.SetSSLCertStoreType(23));
  EXPECT_STREQ("The SecurityKey store type is not supported for this operation.",
               c.LastErrorText.CStr());
  // The type is still 6 after two refused values, and the next step relies on it to read
  // rsa-both.pem as a PEM file.
  EXPECT_EQ(6, c.SSLCert.GetStoreType());
  // A subject the store does not hold.
  const std::string both = PKI().Host("rsa-both.pem");
  ASSERT_EQ(0, c.SetSSLCertStore(both.data(), static_cast<int32_t>(both.size())));
  EXPECT_NE(0, c.SetSSLCertSubject("CN=nobody-here"));
  EXPECT_STREQ("Cannot find specified certificate.", c.LastErrorText.CStr());
  // A wrong PFX password fails with the store's text; the right one loads.
  ASSERT_EQ(0, c.SetSSLCertStoreType(2));
  const std::string pfx = PKI().Host("ec.pfx");
  ASSERT_EQ(0, c.SetSSLCertStore(pfx.data(), static_cast<int32_t>(pfx.size())));
  ASSERT_EQ(0, c.SetSSLCertStorePassword("wrong"));
  EXPECT_NE(0, c.SetSSLCertSubject("*"));
  EXPECT_FALSE(c.LastErrorText.IsEmpty());
  // Only the password is set again: the type and path survive the failed load, so a caller can
  // correct one setting and retry.
  ASSERT_EQ(0, c.SetSSLCertStorePassword("pfx-pw"));
  EXPECT_EQ(0, c.SetSSLCertSubject("*")) << c.Text();
  // The default system store with no subject selects nothing and is accepted.
  CertClient fresh;
  EXPECT_EQ(0, fresh.SSLCert.GetStoreType());
  EXPECT_EQ(0, fresh.SetSSLCertSubject(""));
  EXPECT_FALSE(fresh.HasClientCertificate());
}

// A client certificate whose store changed to a file without the key after it was selected
// fails the connect with 290 when the engine loads it.
TEST(TCPClientCertificates, TheClientCertificateLoadsAgainWhenTLSStarts) {
  test::DaemonPeer server("tls-verify-reload");
  ASSERT_TRUE(StartVerifyingServer(server)) << server.Read("out.txt");
  CertClient c;
  c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(PKI().Host("ca.pem")).c_str());
  ASSERT_EQ(0, c.SetSSLCertStoreType(6));
  const std::string both = PKI().Host("rsa-both.pem");
  ASSERT_EQ(0, c.SetSSLCertStore(both.data(), static_cast<int32_t>(both.size())));
  ASSERT_EQ(0, c.SetSSLCertSubject("*"));
  const std::string alone = PKI().Host("rsa.pem");
  // No subject call follows this change, so the missing key can only be found when Get starts TLS.
  // The code and text are the same ones the subject setter gives for such a file.
  ASSERT_EQ(0, c.SetSSLCertStore(alone.data(), static_cast<int32_t>(alone.size())));
  EXPECT_EQ(290, c.Get(URL(server).c_str()));
  EXPECT_STREQ("SSLCert must have a private key.", c.LastErrorText.CStr());
}

TEST(TCPClientCertificates, NegotiatedValuesAreTheServersChoice) {
  // The suites differ in key exchange (ECDHE, plain RSA and DHE) and in cipher mode, and the last
  // one also moves to TLS 1.1.
  const struct {
    const char* cipher;
    const char* version;  // s_server's option
  } cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", "-tls1_2"},
      {"AES256-SHA256", "-tls1_2"},
      {"DHE-RSA-AES256-GCM-SHA384", "-tls1_2"},
      {"AES128-SHA", "-tls1_1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cipher);
    test::DaemonPeer server("tls-negotiated");
    // Offering a single suite leaves the server no other choice. @SECLEVEL=0 lifts OpenSSL's
    // limits, which could otherwise refuse the older suites and TLS 1.1.
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ",
                                 PKI().Unix("server.pem"), " -key ", PKI().Unix("server.key"), " ",
                                 k.version, " -cipher '", k.cipher, ":@SECLEVEL=0' -www")))
        << server.Read("out.txt");
    CertClient c;
    c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(PKI().Host("ca.pem")).c_str());
    ASSERT_EQ(0, c.Get(URL(server).c_str())) << c.Text() << server.Read("out.txt");
    // What the server's page says it negotiated.
    const std::string page = c.Data();
    // Returns the text between a label and the end of its line, or an empty string if the label is
    // absent. "Cipher    : AES128-SHA" gives "AES128-SHA". The spaces in the label must match the
    // page exactly. If no line end follows, substr stops at the end of the page.
    auto field = [&](const std::string& name) {
      const size_t at = page.find(name);
      if (at == std::string::npos) return std::string();
      const size_t start = at + name.size();
      return page.substr(start, page.find_first_of("\r\n", start) - start);
    };
    std::string protocol = field("Protocol  : ");
    const std::string cipher = field("Cipher    : ");
    ASSERT_EQ(cipher, k.cipher) << page;
    protocol.erase(protocol.find('v'), 1);  // "TLSv1.2" is "TLS1.2" here
    EXPECT_STREQ(protocol.c_str(), c.SSLNegotiatedVersion.CStr());
    // openssl's standard name and key bits of the suite.
    std::string standard;
    int bits = 0;
    for (const std::string& line :
         test::PeerLines(PKI().dir, Cat("openssl ciphers -stdname '", k.cipher, ":@SECLEVEL=0'"))) {
      // The spaces around the name keep it from matching inside a longer one: AES128-SHA is also
      // part of AES128-SHA256 and of ECDHE-RSA-AES128-SHA.
      if (line.find(Cat(" ", k.cipher, " ")) == std::string::npos) continue;
      standard = line.substr(0, line.find(' '));
      // The key bits stand in brackets after the cipher, so "Enc=AESGCM(128)" gives 128: stoi
      // starts after the bracket and stops at the closing one. If either mark is absent, bits
      // stays 0 and the key size check below fails.
      const size_t enc = line.find("Enc=");
      const size_t open = line.find('(', enc);
      if (enc != std::string::npos && open != std::string::npos)
        bits = std::stoi(line.substr(open + 1));
    }
    ASSERT_FALSE(standard.empty());
    const std::string suite = c.SSLNegotiatedCipherSuite.CStr();
    // Needed before the search below, since an empty string is found in any text and would let
    // that check pass.
    ASSERT_FALSE(suite.empty());
    // Accepts the client's name with or without the TLS_ prefix: TLS_RSA_WITH_AES_128_CBC_SHA is
    // cut to RSA_WITH_AES_128_CBC_SHA and then looked for in openssl's standard name.
    EXPECT_NE(std::string::npos,
              standard.find(suite.rfind("TLS_", 0) == 0 ? suite.substr(4) : suite))
        << standard << " / " << suite;
    EXPECT_EQ(static_cast<uint32_t>(bits), c.SSLNegotiatedKeySize);
    EXPECT_FALSE(c.SSLNegotiatedCipher.IsEmpty());
    EXPECT_FALSE(c.SSLNegotiatedKeyExchange.IsEmpty());
    EXPECT_GT(c.SSLNegotiatedKeyExchangeSize, 0u);
    // The settings answer the same values.
    const char* answer = nullptr;
    // Passing a pointer for the answer reads a setting by its bare name; setting one uses
    // "Name=value" and a null pointer.
    ASSERT_EQ(0, c.ConfigText("SSLNegotiatedVersion", &answer));
    EXPECT_STREQ(c.SSLNegotiatedVersion.CStr(), answer);
    ASSERT_EQ(0, c.ConfigText("SSLNegotiatedKeySize", &answer));
    EXPECT_EQ(std::to_string(bits), answer);
  }
}

TEST(TCPClientCertificates, CASettingsDecideTheServerChain) {
  const std::string ca = test::ReadWholeFile(PKI().Host("ca.pem"));
  // The thumbprint is the SHA-256 of the DER form in hex. sha256sum prints 64 digits and then the
  // file name, so the first 64 characters are kept.
  std::string thumbprint;
  for (const std::string& line : test::PeerLines(
           PKI().dir,
           Cat("openssl x509 -in ", PKI().Unix("inter.pem"), " -outform DER | sha256sum")))
    thumbprint = line.substr(0, 64);
  ASSERT_EQ(64u, thumbprint.size());
  // missing.pem is never created and stands first in its list, so that case also shows that an
  // absent file does not keep the next one from being read. The last two cases differ only in the
  // thumbprint, which shows that the match decides and not the mere presence of an exclusion.
  const struct {
    const char* name;
    std::string serverCACerts, caFilePaths, excluded;
    bool trusted;
  } cases[] = {
      {"no trusted certificates", "", "", "", false},
      {"server CA certificates", ca, "", "", true},
      {"a CA file", "", Cat(PKI().Host("missing.pem"), ";", PKI().Host("ca.pem")), "", true},
      {"the intermediate the server sent excluded", ca, "", thumbprint, false},
      {"another thumbprint excluded", ca, "", std::string(64, 'a'), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The server sends its intermediate: the chain reaches the trusted root through it unless
    // its thumbprint is excluded.
    test::DaemonPeer server("tls-ca-settings");
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ",
                                 PKI().Unix("chained.pem"), " -key ", PKI().Unix("chained.key"),
                                 " -cert_chain ", PKI().Unix("inter.pem"), " -tls1_2 -www")))
        << server.Read("out.txt");
    CertClient c;
    c.SSLServerCACerts.AssignCStr(k.serverCACerts.c_str());
    c.CACertFilePaths.AssignCStr(k.caFilePaths.c_str());
    c.SSLExcludedCACerts.AssignCStr(k.excluded.c_str());
    const int rc = c.Get(URL(server).c_str());
    // The handler runs once whether the chain is trusted or not, so its status can be compared in
    // both branches.
    EXPECT_EQ(1, c.authentications);
    if (k.trusted) {
      EXPECT_EQ(0, rc) << c.Text();
      EXPECT_EQ("OK", c.lastStatus);
    } else {
      EXPECT_EQ(280, rc);
      // rfind with position 0 finds a match only at the very start, so this tests the prefix and
      // leaves the rest of the text free.
      EXPECT_EQ(0, c.lastStatus.rfind("[0x800b0109] ", 0)) << c.lastStatus;
    }
  }
}

// The HTTP client on the own engine against leaves of a CA whose name constraints permit only
// attacker.com (tests/pki/hostile_names.py), made for localhost and served by s_server: names
// that only look like localhost in a text form pass the chain and are refused with the
// host-name status; a common name outside the constraints ends no chain.
TEST(TCPClientCertificates, HostileLeavesOfAConstrainedCAAreRefused) {
  const test::HostileNames names("tcp-client-hostile-names", "localhost");
  const std::string ca = test::ReadWholeFile(names.dir.Host("ca.pem"));
  ASSERT_FALSE(ca.empty());
  const char kMismatch[] = "[0x113] Server name does not match server certificate";
  const struct {
    const char* leaf;
    const char* status;  // its start
  } cases[] = {
      {"nul", kMismatch},    // dNSName "localhost\0.attacker.com"
      {"comma", kMismatch},  // dNSName "localhost,dns:x.attacker.com"
      {"upn", kMismatch},    // otherName UPN "dns:localhost"
      {"cn", "[0x800b0109] "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.leaf);
    test::DaemonPeer server("tls-hostile-names");
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ",
                                 names.dir.Unix(Cat(k.leaf, ".pem")), " -key ",
                                 names.dir.Unix(Cat(k.leaf, ".key")), " -tls1_2 -www")))
        << server.Read("out.txt");
    CertClient c;
    // The issuing CA is trusted here, so a refusal cannot be put down to a root the client does
    // not know.
    c.SSLServerCACerts.AssignCStr(ca.c_str());
    // The result is 280 for both kinds of refusal; the start of the status tells whether the host
    // name or the chain was at fault.
    EXPECT_EQ(280, c.Get(URL(server).c_str())) << c.Text();
    EXPECT_EQ(1, c.authentications);
    EXPECT_EQ(0, c.lastStatus.rfind(k.status, 0)) << c.lastStatus;
  }
}

TEST(TCPClientCertificates, AcceptedServerCertificateSkipsTheChecks) {
  test::DaemonPeer server("tls-accepted");
  ASSERT_TRUE(
      server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", PKI().Unix("self.pem"),
                       " -key ", PKI().Unix("self.key"), " -tls1_2 -www")))
      << server.Read("out.txt");
  const std::string self = test::ReadWholeFile(PKI().Host("self.pem"));
  const std::string other = test::ReadWholeFile(PKI().Host("server.pem"));
  // No CA is set in these cases, so only the accepted certificate can let the connection through.
  // A match skips the handler altogether, hence 0 authentications. server.pem is also issued to
  // localhost and still fails, so the same name is not enough.
  const struct {
    const char* name;
    std::string encoded;  // empty: by subject from the file
    int result;
    int authentications;
  } cases[] = {
      {"the server's certificate, PEM", self, 0, 0},
      {"the server's certificate by subject", "", 0, 0},
      {"another certificate", other, 280, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    CertClient c;
    if (k.encoded.empty()) {
      // The type and store are filled in first because the subject call then looks for
      // CN=localhost in that store.
      c.AcceptServerCertificate.StoreType = 6;
      const std::string file = PKI().Host("self.pem");
      c.AcceptServerCertificate.Store.Assign(file.data(), static_cast<int32_t>(file.size()));
      ASSERT_EQ(0, c.SetAcceptServerCertSubject("CN=localhost")) << c.Text();
    } else {
      ASSERT_EQ(0, c.SetAcceptServerCert(k.encoded.data(), static_cast<int32_t>(k.encoded.size())))
          << c.Text();
    }
    EXPECT_EQ(k.result, c.Get(URL(server).c_str())) << c.Text();
    EXPECT_EQ(k.authentications, c.authentications);
  }
  CertClient c;
  // 17 is the length of the text without its ending zero.
  EXPECT_NE(0, c.SetAcceptServerCert("not a certificate", 17));
  EXPECT_FALSE(c.LastErrorText.IsEmpty());
}

TEST(TCPClientCertificates, RevocationModesReachTheChecks) {
  test::PeerDir dir("tcp-client-revocation");
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/peers/revocation_ca.sh"));
  ASSERT_EQ(0, test::RunPeerCommand(Cat("cd ", dir.unix, " && bash ", script)));
  // The same revoked leaf gives 280 when a check runs and 0 when the setting turns the checks off,
  // so the setting alone makes the difference. A null line marks the cases where no check may run.
  const struct {
    const char* leaf;
    const char* settings;
    int result;
    const char* line;  // the SSLStatus line of the checks; null: none runs
  } cases[] = {
      {"good", "SSLCheckOCSP=2", 0, "OCSP/CRL check OK."},
      {"good", "SSLCheckCRL=2", 0, "OCSP/CRL check OK."},
      {"revoked", "SSLCheckOCSP=2", 280, "OCSP/CRL check failed."},
      {"revoked", "SSLCheckCRL=1", 280, "OCSP/CRL check failed."},
      {"revoked", "SSLCheckCRL=0", 0, nullptr},
      {"revoked", "SSLCheckOCSP=3", 0, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(Cat(k.leaf, " ", k.settings));
    test::DaemonPeer server("tls-revocation");
    // The server sends ca.pem along with the leaf because the client is given only root.pem and
    // needs the certificate in between to build the chain.
    ASSERT_TRUE(server.Start(Cat(
        "openssl s_server -accept 127.0.0.1:@PORT@ -cert ", dir.Unix(Cat(k.leaf, ".pem")), " -key ",
        dir.Unix(Cat(k.leaf, ".key")), " -cert_chain ", dir.Unix("ca.pem"), " -tls1_2 -www")))
        << server.Read("out.txt");
    CertClient c;
    c.SSLServerCACerts.AssignCStr(test::ReadWholeFile(dir.Host("root.pem")).c_str());
    ASSERT_EQ(0, c.ConfigText(k.settings, nullptr));
    EXPECT_EQ(k.result, c.Get(URL(server).c_str())) << c.Text();
    bool any = false;
    // Matches the common start of the OK and the failed line, so any stays false only if no check
    // reported either outcome.
    for (const std::string& line : c.sslLog) any = any || line.rfind("OCSP/CRL check", 0) == 0;
    if (k.line) {
      EXPECT_TRUE(c.Logged(k.line)) << k.line;
    } else {
      EXPECT_FALSE(any);
    }
  }
  // The checks fetched through the library's own HTTP client, which the client supplied.
  EXPECT_EQ(&HTTPFetch, DefaultRevocationFetcher());
  // Runs after the last case because all cases share what the script's first run set up.
  test::RunPeerCommand(Cat("cd ", dir.unix, " && bash ", script, " stop"));
}

}  // namespace
}  // namespace tavrel

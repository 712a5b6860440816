// Issuers of a peer chain fetched by their CA-issuers URLs (openssl made chain: root, an
// intermediate, a leaf; each below the root names its issuer's URL), through an owner that
// serves them, and through the connections' owner that serves nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pki/formats/pem.h"
#include "support/peer_lines.h"
#include "tls/tls_engine.h"
#include "tls/tls_test_support.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// An openssl script run once for the suite makes a small certificate chain, and the tests then
// walk it upward from issuer URL to issuer URL. The extension sections here decide that walk: leaf
// points to mid.pem, mid to root.der, loop to itself, and the root section has no URL, so a walk
// ends there. IssuerServer stands in for the network, handing the engine file contents by URL and
// recording each request. The first test checks the text FetchIssuerChain gathers, the second what
// VerifyPeerCertificateChain concludes with and without those downloads.
const char kConfig[] = R"([req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[mid]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
authorityInfoAccess = caIssuers;URI:http://issuers.test/root.der
[loop]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
authorityInfoAccess = caIssuers;URI:http://issuers.test/loop.pem
[leaf]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:leaf.test
authorityInfoAccess = caIssuers;URI:http://issuers.test/mid.pem
)";

// With set -e the first openssl command that fails ends the script with a non-zero status, which
// SetUpTestSuite asserts on, as stderr is discarded. mid.pem and loop.pem come from the same
// request, so they share subject and key and differ in serial and issuer URL.
const char kScript[] = R"(set -e
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout root.key -out root.pem -subj "/CN=Issuer Test Root" -days 30 -config x.cnf -extensions ca 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout mid.key -out mid.csr -subj "/CN=Issuer Test Mid" -config x.cnf 2>/dev/null
openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -set_serial 2 -out mid.pem -days 30 -extfile x.cnf -extensions mid 2>/dev/null
openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -set_serial 3 -out loop.pem -days 30 -extfile x.cnf -extensions loop 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=leaf.test" -config x.cnf 2>/dev/null
openssl x509 -req -in leaf.csr -CA mid.pem -CAkey mid.key -set_serial 4 -out leaf.pem -days 30 -extfile x.cnf -extensions leaf 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
openssl x509 -in leaf.pem -outform DER -out leaf.der
)";

// An owner that answers each URL from a table and counts its downloads.
class IssuerServer : public test::tls::RecordingTransport {
 public:
  // The URL is recorded before the lookup, so unanswered requests count too. An unknown URL
  // returns 0 and leaves out untouched: the caller sees success without data, not an error.
  int DownloadIssuerCertificate(const char* url, ByteString& out) override {
    urls.emplace_back(url);
    auto found = answers.find(url);
    if (found == answers.end()) return 0;
    return out.Assign(found->second.data(), static_cast<int32_t>(found->second.size()));
  }
  // Full URL to the raw bytes of the answer, PEM or DER.
  std::map<std::string, std::string> answers;
  std::vector<std::string> urls;
};

class IssuerChain : public ::testing::Test {
 protected:
  // The chain is made once and shared through dir_, so tests must only read its files.
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("issuer-chain");
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the shell reads them. Binary mode keeps the line ends as LF, also on Windows.
    std::ofstream(dir_->Host("x.cnf"), std::ios::binary) << kConfig;
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    ASSERT_EQ(test::RunPeerCommand("cd " + dir_->unix + " && sh make.sh"), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const char* name) { return test::ReadWholeFile(dir_->Host(name)); }
  static int Blocks(const ByteString& text) {
    int count = 0;
    // Searching on from at + 1 steps past the marker just found; a negative result ends the count.
    for (int32_t at = text.Find("-----BEGIN CERTIFICATE-----", 0); at >= 0;
         at = text.Find("-----BEGIN CERTIFICATE-----", at + 1))
      ++count;
    return count;
  }
  static test::PeerDir* dir_;
};

test::PeerDir* IssuerChain::dir_ = nullptr;

TEST_F(IssuerChain, EachFetchedCertificateNamesTheNext) {
  IssuerServer owner;
  owner.answers["http://issuers.test/mid.pem"] = File("mid.pem");
  owner.answers["http://issuers.test/root.der"] = File("root.der");
  TLSEngine engine;
  engine.Reset(&owner, 1);
  ByteString text;
  ASSERT_EQ(engine.FetchIssuerChain("http://issuers.test/mid.pem", text), 0);
  // The root is served as DER but counted by its PEM marker, so the walk has to re-encode what it
  // fetches.
  EXPECT_EQ(Blocks(text), 2);
  EXPECT_EQ(owner.urls, (std::vector<std::string>{"http://issuers.test/mid.pem",
                                                  "http://issuers.test/root.der"}));
  ByteString first, midDER;
  ASSERT_EQ(DecodePEM(text.CStr(), "CERTIFICATE", first, nullptr), 0);
  ASSERT_EQ(DecodePEM(File("mid.pem").c_str(), "CERTIFICATE", midDER, nullptr), 0);
  EXPECT_TRUE(first.Equals(midDER));
  // Matches only if a block starts right after a CRLF, not glued to the END line before it.
  EXPECT_GE(text.Find("\r\n-----BEGIN CERTIFICATE-----", 0), 0);

  // A certificate that names its own URL is fetched once.
  IssuerServer looping;
  looping.answers["http://issuers.test/loop.pem"] = File("loop.pem");
  engine.Reset(&looping, 1);
  text.Clear();
  ASSERT_EQ(engine.FetchIssuerChain("http://issuers.test/loop.pem", text), 0);
  EXPECT_EQ(Blocks(text), 1);
  EXPECT_EQ(looping.urls.size(), 1u);

  // Unreadable answers and unknown URLs end the walk with what it has.
  IssuerServer broken;
  // The BEGIN marker is there but the body does not decode; the empty text below shows that such
  // an answer is not passed on.
  broken.answers["http://issuers.test/mid.pem"] = "-----BEGIN CERTIFICATE-----\nnot base64";
  engine.Reset(&broken, 1);
  text.Clear();
  ASSERT_EQ(engine.FetchIssuerChain("http://issuers.test/mid.pem", text), 0);
  EXPECT_TRUE(text.IsEmpty());
  ASSERT_EQ(engine.FetchIssuerChain("http://issuers.test/none", text), 0);
  EXPECT_TRUE(text.IsEmpty());
}

// The server sends its leaf alone: with the issuers fetched the chain reaches the trusted
// root; the connections' owner fetches nothing, so the chain stays untrusted.
TEST_F(IssuerChain, ThePeerCheckBuildsTheChainWithFetchedIssuers) {
  std::vector<ByteString> received(1);
  const std::string leaf = File("leaf.der");
  ASSERT_EQ(received[0].Assign(leaf.data(), static_cast<int32_t>(leaf.size())), 0);
  {
    IssuerServer owner;
    // Only the intermediate is served; the root has to come from serverCACerts.
    owner.answers["http://issuers.test/mid.pem"] = File("mid.pem");
    TLSEngine engine;
    engine.Reset(&owner, 1);
    engine.serverName.AssignCStr("leaf.test");
    engine.serverCACerts.AssignCStr(File("root.pem").c_str());
    EXPECT_EQ(engine.VerifyPeerCertificateChain(received), 1);
    EXPECT_TRUE(owner.failures.empty());
  }
  {
    test::tls::RecordingTransport owner;
    TLSEngine engine;
    engine.Reset(&owner, 1);
    // Same name and trusted root as above, so the missing download alone changes the verdict from
    // 1 to 0.
    engine.serverName.AssignCStr("leaf.test");
    engine.serverCACerts.AssignCStr(File("root.pem").c_str());
    EXPECT_EQ(engine.VerifyPeerCertificateChain(received), 0);
    ASSERT_EQ(owner.failures.size(), 1u);
    EXPECT_EQ(owner.failures[0], "280 Server certificate verification failed. Connection aborted.");
  }
}

}  // namespace
}  // namespace tavrel

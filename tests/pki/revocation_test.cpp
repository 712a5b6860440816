// Revocation checks against a CA run by the OpenSSL command line at test time: CRLs from
// `openssl ca -gencrl` served by python3's http.server, and `openssl ocsp` as the responder, all
// on loopback and reached through the library's own fetch (curl in a build without one); PKITS
// CRLs and the pyca OCSP responses besides.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/text/string_list.h"
#include "pki/formats/pem.h"
#include "pki/revocation/crl_check.h"
#include "pki/revocation/ocsp_client.h"
#include "pki/revocation/revocation_fetch.h"
#include "pki/x509/x509_decode.h"
#include "support/curl_fetch.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

// What the fetch answers: a file for a mapped URL, a file for every POST, or the download of the
// library's default fetch (curl's where the build has none).
std::map<std::string, std::string> mappedURLs;
// Path of the file that answers every request with a body, unless its URL is mapped. Empty turns
// this off.
std::string postAnswer;
// Borrowed from the fixture, which owns the directory and clears this pointer after deleting it.
// Only the curl branch of TestFetch uses it.
PeerDir* fetchDir = nullptr;
int fetchCount = 0;

// Stands in for the network in the fixture's tests. The sources are tried in a fixed order: mapped
// URL, canned POST answer, the library's fetcher, then curl. The first that applies gives the
// answer, and a file or curl download that fails returns 12.
int TestFetch(const char* url, const StringList* headers, const void* body, int32_t length,
              ByteString& out) {
  ++fetchCount;
  std::string file, content;
  // The match is on the whole URL text, scheme and file name included.
  auto mapped = mappedURLs.find(url);
  if (mapped != mappedURLs.end()) {
    file = mapped->second;
  } else if (length > 0 && !postAnswer.empty()) {
    // A body marks the request as a POST. Downloads without one, such as a CRL, still reach their
    // server while postAnswer is set.
    file = postAnswer;
  } else if (RevocationFetcher library = DefaultRevocationFetcher()) {
    return library(url, headers, body, length, out);
  } else {
    // The headers are a flat list of alternating names and values, so item 1 is the value of the
    // first header. DelegatedRespondersMustBeCertifiedByTheCA builds such a list with Content-Type
    // first.
    const char* type = headers && headers->Count() >= 2 ? headers->Item(1) : nullptr;
    if (!test::CurlFetch(fetchDir->host, url, type, body, length, content)) return 12;
    return out.Assign(content.data(), static_cast<int32_t>(content.size()));
  }
  if (!test::ReadFile(file, content)) return 12;
  return out.Assign(content.data(), static_cast<int32_t>(content.size()));
}

// The CA directory and its servers are set up once and shared by all tests of the suite, while the
// fetch tables start empty for each test. A test that changes files in the directory would
// therefore affect the ones after it.
class Revocation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("revocation");
    // TestFetch is a plain function without access to the fixture, so it gets the directory
    // through this global.
    fetchDir = dir_;
    const std::string script =
        test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/revocation_ca.sh");
    ASSERT_EQ(RunPeerCommand("cd " + dir_->unix + " && bash " + script), 0);
  }
  static void TearDownTestSuite() {
    // The script runs inside the directory, so it has to stop the servers before the directory
    // object is deleted.
    RunPeerCommand(
        "cd " + dir_->unix + " && bash " +
        test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/revocation_ca.sh") + " stop");
    delete dir_;
    dir_ = nullptr;
    fetchDir = nullptr;
  }
  // Installs TestFetch and drops what an earlier test left. A postAnswer still set by the
  // stale-answer test, for instance, would also answer the OCSP requests meant for the live
  // responders.
  void SetUp() override {
    SetRevocationFetcher(TestFetch);
    mappedURLs.clear();
    postAnswer.clear();
    fetchCount = 0;
  }
  void TearDown() override { SetRevocationFetcher(nullptr); }

  static std::string File(const std::string& name) { return dir_->Host(name); }
  // The port is the first line of a file in the CA directory. If there is no line break, find
  // gives npos and substr returns the whole text.
  static std::string Port(const char* name) {
    std::string text = test::ReadWholeFile(File(name));
    return text.substr(0, text.find('\n'));
  }
  // Failures are reported but don't stop the caller, which then continues with a certificate that
  // may be incomplete.
  static void Decode(const std::string& pemFile, X509Certificate& certificate) {
    ByteString der;
    EXPECT_EQ(DecodePEM(test::ReadWholeFile(File(pemFile)).c_str(), "CERTIFICATE", der, nullptr),
              0);
    EXPECT_EQ(DecodeCertificateBytes(der, certificate), 0);
  }
  // Keeps the order of the files, which the CRL tests give as leaf, issuer, root. The entries are
  // PEM text; AppendCStr gets no length, so DER with its zero bytes could not go this way.
  static StringList Chain(std::initializer_list<const char*> files) {
    StringList chain;
    for (const char* f : files) chain.AppendCStr(test::ReadWholeFile(File(f)).c_str());
    return chain;
  }

  // Static, because SetUpTestSuite and TearDownTestSuite run without a test object. Owned by the
  // suite from the one to the other.
  static PeerDir* dir_;
};

PeerDir* Revocation::dir_ = nullptr;

// Serials compare as hex numbers: leading zeros and letter case don't count, so 00c39a equals
// C39A, but other leading digits do, so ff80 differs from 80. Null equals empty, and an empty
// serial differs from 01.
TEST(RevocationSerials, SerialNumbersEqual) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const cases[] = {
      {"", "", true},           {nullptr, "", true},     {"01", "", false},
      {"00c39a", "c39a", true},  // a sign byte written or left out
      {"C39A", "c39a", true},   {"c39a", "c39b", false}, {"0", "00", true},
      {"10", "1", false},       {"00ff", "ff", true},    {"ff80", "80", false},
      {"0001", "01", true},     {"000000", "0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialNumbersEqual(c.a, c.b), c.equal) << (c.a ? c.a : "null") << " " << c.b;
  }
}

// Strict and lenient mode differ where the status can't be found out: strict returns 280, lenient
// returns 0, and both give the reason in the message. A revoked serial or a list with a wrong
// signature returns 280 even in lenient mode.
TEST_F(Revocation, CRLChecks) {
  X509Certificate good, revoked;
  Decode("good.pem", good);
  Decode("revoked.pem", revoked);
  const std::string goodPoints = good.GetCRLDistributionPoints();
  const std::string revokedPoints = revoked.GetCRLDistributionPoints();
  // The first case depends on this order: it is strict and still expects 0, so the LDAP point must
  // be skipped without counting as a failure.
  ASSERT_EQ(goodPoints.find("ldap://"), 0u);  // LDAP first: passed over, never fetched
  const std::string http = "http://127.0.0.1:" + Port("http.port") + "/";
  // Nothing is expected to listen on port 1, which makes this the unreachable point.
  const std::string closed = "http://127.0.0.1:1/ca.crl";
  const std::string goodSerial = good.GetSerialHex(), revokedSerial = revoked.GetSerialHex();
  struct Case {
    const char* name;
    std::string points;
    std::string serial;
    std::vector<const char*> chain;
    bool strict;
    int result;
    int32_t status;
    // Compared as a prefix, since some messages go on with a date or other detail. An empty string
    // therefore accepts any message.
    std::string message;
  };
  const std::string revokedText = "The certificate was revoked. The revocation date is: ";
  const std::vector<const char*> full = {"good.pem", "ca.pem", "root.pem"};
  // The two "first unreachable" rows put ca.crl, which lists the revoked serial, in second place.
  // The expected message names the first point in both, and lenient mode returns 0, so the failed
  // first point settles the result.
  const Case cases[] = {
      {"good", goodPoints, goodSerial, full, true, 0, 0, ""},
      {"revoked", revokedPoints, revokedSerial, full, false, 280, 280, revokedText},
      {"https is fetched like http", "https://127.0.0.1:1/x.crl", goodSerial, full, false, 0, 0,
       "Failed to get a valid response from the CRL server: https://127.0.0.1:1/x.crl"},
      {"no point, strict", "", goodSerial, full, true, 280, 280,
       "CRL check failed: CRL is not supported by the certificate."},
      {"no point, lenient", "", goodSerial, full, false, 0, 0,
       "CRL check failed: CRL is not supported by the certificate."},
      {"only LDAP, strict", "ldap://127.0.0.1:1/cn=ca", goodSerial, full, true, 280, 280,
       "CRL check failed: CRL is not supported by the certificate."},
      {"first unreachable, lenient", closed + ", " + http + "ca.crl", revokedSerial, full, false, 0,
       0, "Failed to get a valid response from the CRL server: " + closed},
      {"first unreachable, strict", closed + ", " + http + "ca.crl", revokedSerial, full, true, 280,
       280, "Failed to get a valid response from the CRL server: " + closed},
      {"a list the server does not have", http + "missing.crl", goodSerial, full, true, 280, 280,
       "Failed to get a valid response from the CRL server: " + http + "missing.crl"},
      {"signed by another key", http + "other.crl", revokedSerial, full, false, 280, 280,
       "Server CRL cert check failed: CRL signature doesn't match CA calculated."},
      {"out of date, strict", http + "old.crl", revokedSerial, full, true, 280, 280,
       "CRL check failed: the CRL is out of date: " + http + "old.crl"},
      {"out of date, lenient", http + "old.crl", revokedSerial, full, false, 0, 0,
       "CRL check failed: the CRL is out of date: " + http + "old.crl"},
      {"issuer not in the chain",
       revokedPoints,
       revokedSerial,
       {"revoked.pem"},
       true,
       280,
       280,
       "CRL check failed: no CRL issuer in the chain: " + http + "ca.crl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringList chain;
    for (const char* f : c.chain) chain.AppendCStr(test::ReadWholeFile(File(f)).c_str());
    int32_t status = 0;
    ByteString message;
    // Points and serial are passed separately from the chain, which lets a row pair any list with
    // any serial; the chain supplies the issuer whose key checks the list.
    EXPECT_EQ(CheckCRL(c.points.c_str(), c.serial.c_str(), chain, status, message, c.strict),
              c.result);
    EXPECT_EQ(status, c.status);
    // Cuts the message to the expected length before comparing, for example to the text in front
    // of the revocation date.
    EXPECT_EQ(std::string(message.CStr()).substr(0, c.message.size()), c.message);
  }
}

// Only a complete list of the certificate's own issuer tells its status: the root's valid list
// served at the leaf's point, a delta list, a list with an unknown critical extension (of the
// list or of an entry), and lists
// whose issuing distribution point leaves the leaf out say nothing about it (strict mode fails,
// lenient mode passes with the reason); a list scoped to this point and to end certificates
// does.
TEST_F(Revocation, OnlyACompleteListOfTheCertificatesIssuerCounts) {
  X509Certificate good, revoked;
  Decode("good.pem", good);
  Decode("revoked.pem", revoked);
  const std::string http = "http://127.0.0.1:" + Port("http.port") + "/";
  const std::string revokedText = "The certificate was revoked. The revocation date is: ";
  const std::string notIssuer = "CRL check failed: no CRL issuer in the chain: ";
  const std::string notComplete = "CRL check failed: the CRL is not complete for the certificate: ";
  // A row holds the result for each mode, and the loop runs it twice. Where the list says nothing
  // about the leaf the pair is 280 and 0; where it does, both modes must agree.
  struct Case {
    const char* list;
    const char* leaf;
    int strictResult;
    int lenientResult;
    std::string message;
  } const cases[] = {
      {"root.crl", "revoked.pem", 280, 0, notIssuer + http + "root.crl"},
      {"delta.crl", "revoked.pem", 280, 0, notComplete + http + "delta.crl"},
      {"unknown.crl", "revoked.pem", 280, 0, notComplete + http + "unknown.crl"},
      {"onlyca.crl", "revoked.pem", 280, 0, notComplete + http + "onlyca.crl"},
      {"otherpoint.crl", "revoked.pem", 280, 0, notComplete + http + "otherpoint.crl"},
      {"entry.crl", "revoked.pem", 280, 0, notComplete + http + "entry.crl"},
      {"scoped.crl", "revoked.pem", 280, 280, revokedText},
      {"scoped.crl", "good.pem", 0, 0, ""},
      {"ca.crl", "revoked.pem", 280, 280, revokedText},
  };
  for (const Case& c : cases) {
    for (bool strict : {true, false}) {
      SCOPED_TRACE(std::string(c.list) + " for " + c.leaf + (strict ? ", strict" : ", lenient"));
      X509Certificate leaf;
      Decode(c.leaf, leaf);
      // The root is in the chain on purpose: root.crl has a valid issuer there, but not the one
      // that issued the leaf, and must be turned down as having no CRL issuer.
      StringList chain = Chain({c.leaf, "ca.pem", "root.pem"});
      int32_t status = 0;
      ByteString message;
      // The point is written here and not read from the leaf, so that the same certificate can be
      // tried against each list.
      const std::string points = http + c.list;
      const int expected = strict ? c.strictResult : c.lenientResult;
      EXPECT_EQ(CheckCRL(points.c_str(), leaf.GetSerialHex(), chain, status, message, strict),
                expected);
      // The status must carry the same value as the result, 0 included.
      EXPECT_EQ(status, expected);
      EXPECT_EQ(std::string(message.CStr()).substr(0, c.message.size()), c.message);
    }
  }
}

// The call is strict and the CA and root have empty points. CheckCRL alone gives 280 for an empty
// point in strict mode, so a result of 0 shows that the entries after the leaf are judged
// leniently.
TEST_F(Revocation, CRLChainChecksTheLeafStrictlyAndTheRestLeniently) {
  X509Certificate good, ca;
  Decode("good.pem", good);
  Decode("ca.pem", ca);
  StringList chain = Chain({"good.pem", "ca.pem", "root.pem"});
  // Both lists run parallel to the chain: index 0 is the leaf, 1 the CA, 2 the root. An entry left
  // out would pair a certificate with the wrong point or serial.
  StringList points, serials;
  points.AppendCStr(good.GetCRLDistributionPoints());
  points.AppendCStr("");  // the CA names no list: never a failure
  points.AppendCStr("");
  serials.AppendCStr(good.GetSerialHex());
  serials.AppendCStr(ca.GetSerialHex());
  // The root's point is empty, so there is no list in which this serial could be looked up; the
  // entry keeps the three lists equally long.
  serials.AppendCStr("01");
  int32_t status = 0;
  ByteString message;
  // The leaf's point and serial are passed by themselves and again as item 0 of the lists.
  EXPECT_EQ(
      CheckCRLChain(points.Item(0), serials.Item(0), chain, points, serials, status, message, true),
      0);
  EXPECT_EQ(status, 0);
}

// An answer of revoked or unknown gives 275 even in lenient mode. A certificate without an OCSP
// URL gives 280 when strict and 0 with the reason when lenient.
TEST_F(Revocation, OCSPAgainstTheResponder) {
  struct Case {
    const char* name;
    const char* certificate;
    // Holds the issuer, not the leaf, which goes to CheckOCSP by itself. In the "issuer
    // downloaded" case it is empty, and the check has to fetch the issuer before it can ask about
    // the certificate.
    std::vector<const char*> chain;
    bool strict;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"good", "good.pem", {"ca.pem"}, true, 0, ""},
      {"revoked",
       "revoked.pem",
       {"ca.pem"},
       false,
       275,
       "Certificate is revoked, RevocationTime: "},
      {"unknown", "unknown.pem", {"ca.pem"}, false, 275, "Unknown certificate"},
      {"issuer downloaded", "good.pem", {}, true, 0, ""},
      {"no OCSP URL, strict",
       "ldaponly.pem",
       {"ca.pem"},
       true,
       280,
       "OCSP check failed: OCSP is not supported by the certificate."},
      {"no OCSP URL, lenient",
       "ldaponly.pem",
       {"ca.pem"},
       false,
       0,
       "OCSP check failed: OCSP is not supported by the certificate."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringList chain;
    for (const char* f : c.chain) chain.AppendCStr(test::ReadWholeFile(File(f)).c_str());
    ByteString message;
    const std::string text = test::ReadWholeFile(File(c.certificate));
    EXPECT_EQ(CheckOCSP(ByteString(text.data(), static_cast<int32_t>(text.size())), chain, message,
                        c.strict),
              c.result);
    EXPECT_EQ(std::string(message.CStr()).substr(0, c.message.size()), c.message);
  }
  ByteString message;
  const std::string revoked = test::ReadWholeFile(File("revoked.pem"));
  StringList chain = Chain({"ca.pem"});
  // The result was already covered by the loop, so only the text matters here. Reason 1 is
  // keyCompromise in RFC 5280.
  CheckOCSP(ByteString(revoked.data(), static_cast<int32_t>(revoked.size())), chain, message, true);
  EXPECT_NE(std::string(message.CStr()).find("RevokeReason: 1"), std::string::npos)
      << message.CStr();
}

TEST_F(Revocation, AStaleAnswerReplayedIsNotAcceptedAsGood) {
  // From here on every OCSP request gets this saved response and the live responder is not asked.
  // The issuer is in the chain, so it need not be downloaded.
  postAnswer = File("stale.resp");
  const std::string good = test::ReadWholeFile(File("good.pem"));
  StringList chain = Chain({"ca.pem"});
  ByteString message;
  // Strict mode refuses the old response with 280 and puts the reason at the very start of the
  // message.
  EXPECT_EQ(
      CheckOCSP(ByteString(good.data(), static_cast<int32_t>(good.size())), chain, message, true),
      280);
  EXPECT_EQ(std::string(message.CStr()).find("OCSP check failed: the response is not current: "),
            0u);
  // Lenient mode lets the certificate pass, but the message must still say why, so that a caller
  // can tell this 0 from a confirmed good status.
  EXPECT_EQ(
      CheckOCSP(ByteString(good.data(), static_cast<int32_t>(good.size())), chain, message, false),
      0);
  EXPECT_NE(std::string(message.CStr()).find("not current"), std::string::npos);
}

// Drives OCSPClient directly, step by step, because each case needs a responder of its own port
// and not the one named in the certificate.
TEST_F(Revocation, DelegatedRespondersMustBeCertifiedByTheCA) {
  ByteString caDER, goodDER;
  ASSERT_EQ(DecodePEM(test::ReadWholeFile(File("ca.pem")).c_str(), "CERTIFICATE", caDER, nullptr),
            0);
  ASSERT_EQ(
      DecodePEM(test::ReadWholeFile(File("good.pem")).c_str(), "CERTIFICATE", goodDER, nullptr), 0);
  struct Case {
    const char* port;
    int result;
    const char* error;
  } const cases[] = {
      {"delegate.port", 0, ""},
      {"foreign.port", 275, "Untrusted certificate is used to sign the response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    OCSPClient client;
    // The issuer has to be set before the response is parsed: the signer of the answer is judged
    // against it, and that is what separates the two cases.
    client.issuerCertificate.AssignString(caDER);
    client.certificates.Append(goodDER.CStr(), goodDER.Length());
    // The nonce must be added before BuildRequest so that it becomes part of the request.
    // NonceConfirmed below can only hold if the response brings the same one back.
    ASSERT_EQ(client.AddNonce(), 0);
    ByteString request, response;
    ASSERT_EQ(client.BuildRequest(request), 0);
    StringList headers;
    headers.AppendCStr("Content-Type");
    headers.AppendCStr("application/ocsp-request");
    const std::string url = "http://127.0.0.1:" + Port(c.port);
    // Goes through TestFetch, which SetUp installed. No URL is mapped and postAnswer is empty, so
    // the request reaches the running responder.
    ASSERT_EQ(RevocationFetch(url.c_str(), &headers, request.CStr(), request.Length(), response),
              0);
    // A foreign signer is refused with 275 although the response itself arrived without error.
    EXPECT_EQ(client.ParseResponse(response.CStr(), response.Length()), c.result);
    EXPECT_STREQ(client.errorText.CStr(), c.error);
    if (c.result == 0) {
      EXPECT_TRUE(client.NonceConfirmed());
      // Fatal, because the lines below index the first entry.
      ASSERT_EQ(client.singleResponses.Count(), 1);
      EXPECT_EQ(client.singleResponses[0]->status, 0);
      EXPECT_FALSE(client.singleResponses[0]->nextUpdate.IsEmpty());
    }
  }
}

// Runs without a server: each list is a file mapped to an invented URL. The fixture is needed for
// TestFetch and for clearing the map afterwards.
TEST_F(Revocation, PKITSRevocationLists) {
  const std::string base = test::VectorPath("pyca-vectors/x509/PKITS_data/");
  struct Case {
    const char* certificate;
    const char* ca;
    const char* crl;
    bool strict;
    int result;
    const char* message;
  } const cases[] = {
      {"InvalidRevokedEETest3EE", "GoodCACert", "GoodCACRL", true, 280,
       "The certificate was revoked."},
      {"InvalidBadCRLSignatureTest4EE", "BadCRLSignatureCACert", "BadCRLSignatureCACRL", false, 280,
       "Server CRL cert check failed"},
      {"InvalidBadCRLIssuerNameTest5EE", "BadCRLIssuerNameCACert", "BadCRLIssuerNameCACRL", true,
       280, "CRL check failed: no CRL issuer"},
      {"InvalidWrongCRLTest6EE", "WrongCRLCACert", "WrongCRLCACRL", true, 280,
       "CRL check failed: no CRL issuer"},
      {"InvalidOldCRLnextUpdateTest11EE", "OldCRLnextUpdateCACert", "OldCRLnextUpdateCACRL", true,
       280, "CRL check failed: the CRL is out of date"},
      {"ValidGeneralizedTimeCRLnextUpdateTest13EE", "GeneralizedTimeCRLnextUpdateCACert",
       "GeneralizedTimeCRLnextUpdateCACRL", true, 0, ""},
      // Serials compare as unsigned numbers (a list's sign byte may be written or left out), so
      // the negative serial of this certificate names the positive one its CA revoked. Serials
      // are positive by RFC 5280; the rule favours the CAs that drop the sign byte.
      {"ValidNegativeSerialNumberTest14EE", "NegativeSerialNumberCACert",
       "NegativeSerialNumberCACRL", true, 280, "The certificate was revoked."},
      {"InvalidNegativeSerialNumberTest15EE", "NegativeSerialNumberCACert",
       "NegativeSerialNumberCACRL", true, 280, "The certificate was revoked."},
      {"ValidLongSerialNumberTest16EE", "LongSerialNumberCACert", "LongSerialNumberCACRL", true, 0,
       ""},
      {"InvalidLongSerialNumberTest18EE", "LongSerialNumberCACert", "LongSerialNumberCACRL", true,
       280, "The certificate was revoked."},
      {"ValidCertificatePathTest1EE", "GoodCACert", "GoodCACRL", true, 0, ""},
      // Lists that are not complete for an end certificate: for CA certificates only, for
      // attribute certificates only, for some reasons only, and a delta list.
      {"InvalidonlyContainsCACertsTest12EE", "onlyContainsCACertsCACert",
       "onlyContainsCACertsCACRL", true, 280, "CRL check failed: the CRL is not complete"},
      {"InvalidonlyContainsAttributeCertsTest14EE", "onlyContainsAttributeCertsCACert",
       "onlyContainsAttributeCertsCACRL", true, 280, "CRL check failed: the CRL is not complete"},
      {"InvalidonlySomeReasonsTest15EE", "onlySomeReasonsCA1Cert",
       "onlySomeReasonsCA1compromiseCRL", true, 280, "CRL check failed: the CRL is not complete"},
      {"InvaliddeltaCRLIndicatorNoBaseTest1EE", "deltaCRLIndicatorNoBaseCACert",
       "deltaCRLIndicatorNoBaseCACRL", true, 280, "CRL check failed: the CRL is not complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate);
    std::string leafDER, caDER;
    ASSERT_TRUE(test::ReadFile(base + "certs/" + c.certificate + ".crt", leafDER));
    ASSERT_TRUE(test::ReadFile(base + "certs/" + c.ca + ".crt", caDER));
    X509Certificate leaf;
    ASSERT_EQ(DecodeCertificate(leafDER.data(), static_cast<int32_t>(leafDER.size()), leaf), 0);
    const std::string url = std::string("http://pkits.test/") + c.crl + ".crl";
    // The key must equal the URL given to CheckCRL character for character, or TestFetch would try
    // to download it. Rows that share a list, such as GoodCACRL, just write the same entry again.
    mappedURLs[url] = base + "crls/" + c.crl + ".crl";
    StringList chain;
    // These entries are DER, added with their length because of zero bytes, where the other tests
    // give PEM; CheckCRL has to take both. The leaf comes first and its CA second, with no root.
    chain.Append(leafDER.data(), static_cast<int32_t>(leafDER.size()));
    chain.Append(caDER.data(), static_cast<int32_t>(caDER.size()));
    int32_t status = 0;
    ByteString message;
    EXPECT_EQ(CheckCRL(url.c_str(), leaf.GetSerialHex(), chain, status, message, c.strict),
              c.result);
    EXPECT_EQ(std::string(message.CStr()).substr(0, std::strlen(c.message)), c.message);
  }
}

// A response that can't be used gives 275, and the cause is told apart only by the error text.
// Texts are compared as prefixes, so the rows with an empty text check the code alone.
TEST(OCSPVectors, ResponsesParse) {
  const std::string base = test::VectorPath("pyca-vectors/x509/ocsp/");
  struct Case {
    const char* file;
    int result;
    const char* error;
  } const cases[] = {
      {"resp-unauthorized.der", 275, "Request unauthorized"},
      {"resp-unknown-response-status.der", 275, "Unknown response status: "},
      {"resp-successful-no-response-bytes.der", 275, "ResponseTypes field is missed"},
      {"resp-response-type-unknown-oid.der", 275, "Unknown ResponseType: "},
      // No issuer and no request: a signer from the response or nothing.
      {"resp-sha256.der", 275, ""},
      {"resp-revoked.der", 275, ""},
      {"resp-responder-key-hash.der", 275, ""},
      {"resp-revoked-reason.der", 275, ""},
      {"resp-revoked-no-next-update.der", 275, ""},
      {"resp-single-extension-reason.der", 275, ""},
      {"resp-unknown-extension.der", 275, ""},
      {"resp-sct-extension.der", 275, ""},
      {"resp-delegate-unknown-cert.der", 275, ""},
      {"ocsp-army.deps.mil-resp.der", 275, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string der;
    ASSERT_TRUE(test::ReadFile(base + c.file, der));
    // A new client for each file, so that no single response or error text carries over from the
    // one before.
    OCSPClient client;
    EXPECT_EQ(client.ParseResponse(der.data(), static_cast<int32_t>(der.size())), c.result);
    EXPECT_EQ(std::string(client.errorText.CStr()).substr(0, std::strlen(c.error)), c.error);
  }
}

// The same four files give 275 in ResponsesParse, where there is no issuer either. Their entries
// must be filled in all the same, so the parser has to read them even when it then refuses the
// signer.
TEST(OCSPVectors, SingleResponsesOfTheVectors) {
  // The statuses, times and reasons the responses carry, read by the single-response parser.
  const std::string base = test::VectorPath("pyca-vectors/x509/ocsp/");
  struct Case {
    const char* file;
    int32_t status;
    // Is 0 for a good certificate as well as for a revoked one whose response gives no other
    // reason, so it means something only together with status 1.
    int32_t reason;
    bool nextUpdate;
  } const cases[] = {
      {"resp-sha256.der", 0, 0, true},
      {"resp-revoked.der", 1, 0, true},
      {"resp-revoked-reason.der", 1, 4, true},  // superseded
      {"resp-revoked-no-next-update.der", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string der;
    ASSERT_TRUE(test::ReadFile(base + c.file, der));
    OCSPClient client;
    // The result is ignored because 275 is expected here; what counts is the list the call leaves
    // behind.
    client.ParseResponse(der.data(), static_cast<int32_t>(der.size()));
    // Fatal, since the next line dereferences the entry; the client's error text tells why it is
    // absent.
    ASSERT_EQ(client.singleResponses.Count(), 1) << client.errorText.CStr();
    const OCSPSingleResponse& single = *client.singleResponses[0];
    EXPECT_EQ(single.status, c.status);
    EXPECT_EQ(single.revocationReason, c.reason);
    // A response may leave out its next update, and the field must then stay empty and not receive
    // a made-up time.
    EXPECT_EQ(!single.nextUpdate.IsEmpty(), c.nextUpdate);
    // Year to second without a zone letter, as in 20240131120000.
    EXPECT_EQ(single.thisUpdate.Length(), 14);
  }
}

}  // namespace
}  // namespace tavrel

// The web-PKI and RFC 5280 path-validation cases of x509-limbo through the client's peer check: the
// engine gets the peer's certificate and intermediates as a Certificate message would carry them,
// the case's trusted certificates as SSLServerCACerts and the expected name as the server name, and
// its verdict (accepted or refused with alert 46 and 280) must equal the case's result.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/codec/base64.h"
#include "core/codec/date_time.h"
#include "pki/formats/pem.h"
#include "pki/limbo_cases.h"
#include "pki/x509/x509_decode.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

// Cases whose rule the client's peer check does not define, with the reason. Every other
// web-PKI case must give the expected result.
const std::map<std::string, std::string> kNotDefined = {
    {"webpki::aki::", "authority key identifier contents are not a rule of the peer check"},
    {"webpki::eku::ee-anyeku",
     "anyExtendedKeyUsage allows every usage (RFC 5280 4.2.1.12); refusing it in a leaf is a "
     "CA/Browser profile rule"},
    {"webpki::eku::ee-critical-eku", "the criticality of extendedKeyUsage is not checked"},
    {"webpki::eku::ee-without-eku",
     "a leaf without extendedKeyUsage allows every usage (RFC 5280 4.2.1.12)"},
    {"webpki::eku::root-has-eku", "the trusted certificate's own extensions are not checked"},
    {"webpki::nc::intermediate-permitted-excluded-subtrees-both-",
     "an empty nameConstraints extension is a CA/Browser profile rule"},
    {"webpki::san::public-suffix-wildcard-san", "no public-suffix list"},
    {"webpki::san::san-critical-with-nonempty-subject",
     "the criticality of subjectAltName is a CA/Browser profile rule"},
    {"webpki::malformed-aia", "the authority information access is read only for revocation"},
    {"webpki::forbidden-", "key and signature algorithms are not restricted to a web-PKI list"},
    {"webpki::v1-cert", "certificate versions are not restricted"},
    {"webpki::ee-basicconstraints-ca", "a leaf marked as CA is accepted as a peer certificate"},
    {"rfc5280::aki::", "key identifiers are not used to pick or check issuers"},
    {"rfc5280::ski::", "key identifiers are not used to pick or check issuers"},
    {"rfc5280::serial::", "serial number sizes and signs are not checked"},
    {"rfc5280::leaf-ku-keycertsign", "the leaf's keyUsage is not compared with basicConstraints"},
    {"rfc5280::nc::not-allowed-in-ee-",
     "name constraints in a leaf are not checked (they constrain nothing below it)"},
    {"rfc5280::nc::permitted-dn-match",
     "the case's peer name is in no name of the leaf; the case checks the chain only"},
    {"rfc5280::root-non-critical-basic-constraints",
     "a trusted root with non-critical basicConstraints is accepted, as real roots carry them"},
    {"rfc5280::san::noncritical-with-empty-subject",
     "the criticality of subjectAltName is not checked"},
};

// Cases where the peer check refuses on purpose what the web-PKI profile accepts: the chain
// builder takes name constraints only from a critical extension (a conforming CA marks it
// critical, RFC 5280 4.2.1.10), so a root with non-critical ones ends no chain.
const std::map<std::string, std::string> kRefusedOnPurpose = {
    {"webpki::nc::permitted-dns-match-noncritical",
     "non-critical name constraints: the chain is refused (untrusted root)"},
};

// Cases where the peer check accepts on purpose what the web-PKI profile refuses: a leaf
// without dNSName and iPAddress entries is matched by its common name (the CN=example.com of the
// case); only the issuers' DNS name constraints limit that name.
const std::map<std::string, std::string> kAcceptedOnPurpose = {
    {"webpki::san::no-san", "no alternative names: the common name stands in for the host name"},
};

// The reason a case is not run, or "".
std::string NotDefinedReason(const std::string& id, const std::vector<std::string>& f) {
  for (const auto& [prefix, reason] : kNotDefined) {
    if (id.rfind(prefix, 0) == 0) return reason;
  }
  if (f[5] != "-" && f[5] != "serverAuth")
    return "the client's peer check asks for serverAuth only";
  if (f[7] != "-") return "there is no chain depth setting";
  if (f[2] != "-" && f[2] != "DNS" && f[2] != "IP") return "peer names are DNS names or addresses";
  return "";
}

ByteString Der(const std::string& base64) {
  ByteString der(base64.c_str());
  Base64Decode(der, false, false, true);
  return der;
}

// The validity of each of the certificates at the current time.
bool AllValidNow(const std::vector<std::string>& base64) {
  for (const std::string& b : base64) {
    X509Certificate certificate;
    const ByteString der = Der(b);
    if (DecodeCertificateBytes(der, certificate) != 0) return false;
    if (CheckValidityPeriod(certificate.tbs.notBefore.CStr(), certificate.tbs.notAfter.CStr()))
      return false;
  }
  return true;
}

class PeerCheckOwner : public test::tls::RecordingTransport {
 public:
  int AuthenticatePeerCertificate(const char*, const ByteString&, int statusCode, const char*,
                                  int&) override {
    status = statusCode;
    return 0;
  }
  int status = -1;
};

struct Verdict {
  bool accepted = false;
  int status = 0;
  std::string failure;
};

// Fields: id result peer-kind peer-name time eku key-usage max-depth peer trusted
// intermediates (see tests/pki/limbo_cases.py).
Verdict RunPeerCheck(const std::vector<std::string>& f, int32_t securityFlags) {
  PeerCheckOwner owner;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.securityFlags = securityFlags;
  engine.serverName.AssignCStr(f[3].c_str());
  std::string trusted;
  for (const std::string& b : test::LimboList(f[9])) {
    const ByteString der = Der(b);
    ByteString pem;
    EXPECT_EQ(0, PEMEncode(der.Bytes(), der.Length(), "CERTIFICATE", pem));
    trusted.append(pem.CStr(), static_cast<size_t>(pem.Length()));
    trusted += "\r\n";
  }
  engine.serverCACerts.AssignCStr(trusted.c_str());
  std::vector<ByteString> received = {Der(f[8])};
  for (const std::string& b : test::LimboList(f[10])) received.push_back(Der(b));
  Verdict out;
  out.accepted = engine.VerifyPeerCertificateChain(received) == 1;
  out.status = owner.status;
  if (!owner.failures.empty()) out.failure = owner.failures.back();
  return out;
}

TEST(TLSPeerCheckLimbo, WebPKIAndRFC5280Cases) {
  const std::vector<std::vector<std::string>> cases = test::LimboCases();
  ASSERT_GT(cases.size(), 100u);
  int checked = 0, skipped = 0;
  for (const std::vector<std::string>& f : cases) {
    const std::string& id = f[0];
    if (id.rfind("webpki::", 0) != 0 && id.rfind("rfc5280::", 0) != 0) continue;
    const std::string reason = NotDefinedReason(id, f);
    if (!reason.empty()) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE(id);
    // Without an expected name the host name is not checked (bit 31).
    int32_t flags = f[2] == "-" ? static_cast<int32_t>(0x80000000u) : 0;
    // A case dated in the past whose certificates have expired since is checked at the current
    // time with validity ignored (flag 1): its subject is not the dates (those cases are
    // skipped above).
    std::vector<std::string> all = test::LimboList(f[9]);
    for (const std::string& b : test::LimboList(f[10])) all.push_back(b);
    all.push_back(f[8]);
    if (f[4] != "-" && !AllValidNow(all)) {
      if (id.find("::validity::") != std::string::npos) {
        ++skipped;  // the dates are the subject, and the check runs at the current time
        continue;
      }
      flags |= 1;
    }
    const Verdict verdict = RunPeerCheck(f, flags);
    ++checked;
    const bool refusedOnPurpose = kRefusedOnPurpose.count(id) != 0;
    if ((f[1] == "SUCCESS" && !refusedOnPurpose) || kAcceptedOnPurpose.count(id) != 0) {
      EXPECT_TRUE(verdict.accepted)
          << "status " << std::hex << verdict.status << " " << verdict.failure;
      EXPECT_EQ(0, verdict.status);
    } else {
      EXPECT_FALSE(verdict.accepted) << "accepted a chain the case refuses";
      if (refusedOnPurpose) {
        EXPECT_EQ(static_cast<int>(0x800B0109u), verdict.status);
      }
      EXPECT_NE(0, verdict.status);
      EXPECT_EQ("280 Server certificate verification failed. Connection aborted.", verdict.failure);
    }
  }
  EXPECT_GE(checked, 60);
  EXPECT_GT(skipped, 0);
}

}  // namespace
}  // namespace tavrel

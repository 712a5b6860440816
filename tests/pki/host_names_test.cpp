// Host names against decoded certificates: leaves with hostile names under a CA whose name
// constraints permit only attacker.com, and NUL bytes inside names (as in Python's
// nullbytecert.pem), all made by python3-cryptography at test time.
#include <gtest/gtest.h>

#include <string>

#include "pki/hostile_names.h"
#include "pki/x509/host_match.h"
#include "pki/x509/x509_verify.h"

namespace tavrel {
namespace {

class HostNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { names_ = new test::HostileNames("host-names"); }
  static void TearDownTestSuite() {
    delete names_;
    names_ = nullptr;
  }
  static test::HostileNames* names_;
};

test::HostileNames* HostNames::names_ = nullptr;

TEST_F(HostNames, HostileLeavesOfAConstrainedCANameNoOtherHost) {
  auto ca = names_->Decode("ca");
  ASSERT_TRUE(ca);
  struct Case {
    const char* leaf;
    const char* host;
    bool chain;  // the CA's constraints let it issue the leaf
    int match;
  } const cases[] = {
      {"nul", "bank.com", true, 0},  // dNSName "bank.com\0.attacker.com"
      {"nul", "bank.com.attacker.com", true, 0},
      {"comma", "bank.com", true, 0},  // dNSName "bank.com,dns:x.attacker.com"
      {"comma", "x.attacker.com", true, 0},
      {"upn", "bank.com", true, 0},  // otherName UPN "dns:bank.com" beside x.attacker.com
      {"upn", "x.attacker.com", true, 1},
      {"cn", "bank.com", false, 1},  // no alternative names, CN=bank.com
      {"cnallowed", "x.attacker.com", true, 1},
      {"good", "x.attacker.com", true, 1},
      {"good", "X.ATTACKER.COM", true, 1},
      {"good", "bank.com", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.leaf) + " for " + c.host);
    auto leaf = names_->Decode(c.leaf);
    ASSERT_TRUE(leaf);
    CertificatePool pool;
    ASSERT_EQ(0, pool.SetCount(1));
    ASSERT_EQ(0, pool.Store(0, ca.get()));
    CertificateChain chain;
    ASSERT_EQ(0, BuildChain(leaf.get(), pool, chain));
    EXPECT_EQ(c.chain ? 2 : 1, chain.Count());
    EXPECT_EQ(c.match, MatchCertificateHostName(*leaf, c.host));
  }
}

TEST_F(HostNames, NulBytesInNamesAreKeptInTheTextsAndNeverMatch) {
  auto cert = names_->Decode("nullbyte");
  ASSERT_TRUE(cert);
  const std::string subject = cert->tbs.subjectText.CStr();
  EXPECT_EQ(
      "C=US, O=Python Software Foundation, CN=null.python.org\\00example.org, "
      "E=python-dev@python.org",
      subject);
  const std::string names = cert->GetSubjectAltNames(true);
  EXPECT_EQ(
      "dns:altnull.python.org\\00example.com,email:null@python.org\\00user@example.org,"
      "uri:http://null.python.org\\00http://example.org,ip:192.0.2.1,ip:2001:db8::1",
      names);
  for (const char* host : {"altnull.python.org", "altnull.python.org\\00example.com", "example.com",
                           "null.python.org", "example.org"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(0, MatchCertHostName(subject.c_str(), names.c_str(), host));
    EXPECT_EQ(0, MatchCertAltNames(names.c_str(), host));
    EXPECT_EQ(0, MatchCertCommonName(subject.c_str(), host));
    EXPECT_EQ(0, MatchCertificateHostName(*cert, host));
  }
  // The entries after the NUL are still there and match.
  for (const char* host : {"192.0.2.1", "2001:db8::1", "2001:DB8:0:0::1"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(1, MatchCertHostName(subject.c_str(), names.c_str(), host));
    EXPECT_EQ(1, MatchCertificateHostName(*cert, host));
  }
  EXPECT_EQ(0, MatchCertificateHostName(*cert, "192.0.2.10"));
}

}  // namespace
}  // namespace tavrel

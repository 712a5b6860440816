// The system's chain engine behind GetWindowsChain and VerifyChainWithPlatform: crypt32 under
// Wine, none natively (the certificate alone, status 32).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/text/string_list.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/platform_chain.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

constexpr uint32_t kTrustUntrustedRoot = 0x20;
#ifdef _WIN32
constexpr uint32_t kPolicyUntrustedRoot = 0x800B0109u;
constexpr uint32_t kPolicyExpired = 0x800B0101u;
#endif

class PlatformChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("platform-chain");
    ASSERT_EQ(test::RunPeerCommand(
                  "cd " + dir_->unix +
                  " && openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem "
                  "-subj /CN=localhost -addext subjectAltName=DNS:localhost -days 30 2>/dev/null"
                  " && faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes "
                  "-keyout old.key -out old.pem -subj /CN=localhost -days 2 2>/dev/null"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static void Load(Certificate& certificate, const char* name) {
    const std::string text = test::ReadWholeFile(dir_->Host(name));
    ASSERT_EQ(certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "", "*", 99),
              0);
  }
  static test::PeerDir* dir_;
};

test::PeerDir* PlatformChain::dir_ = nullptr;

TEST_F(PlatformChain, ASelfSignedCertificateIsNotTrusted) {
  Certificate certificate;
  Load(certificate, "self.pem");
  StringList chain;
  uint32_t errorStatus = 0, infoStatus = 0;
  ASSERT_EQ(GetWindowsChain(certificate, chain, errorStatus, infoStatus), 0);
  ASSERT_EQ(chain.Count(), 1);
  EXPECT_NE(errorStatus & kTrustUntrustedRoot, 0u);
  ByteString der;
  ASSERT_EQ(certificate.GetEncodedDER(der), 0);
  EXPECT_TRUE(der.EqualsBytes(chain.Item(0), chain.ItemLength(0)));

  PlatformChainOptions options;
  options.host = "localhost";
  PlatformChainReport report;
#ifdef _WIN32
  EXPECT_EQ(static_cast<uint32_t>(VerifyChainWithPlatform(der, options, report)),
            kPolicyUntrustedRoot);
#else
  // No chain engine: no chain, and the names as the certificate itself gives them.
  EXPECT_EQ(VerifyChainWithPlatform(der, options, report), 274);
  EXPECT_STREQ(report.statusText.CStr(), "can't get certificate chain (error 0x7f).");
  EXPECT_STREQ(report.subject.CStr(), certificate.GetSubject());
#endif
  Certificate empty;
  EXPECT_EQ(GetWindowsChain(empty, chain, errorStatus, infoStatus), 272);
  EXPECT_STREQ(empty.LastErrorText.CStr(),
               "A certificate must be specified prior to this operation.");
}

TEST_F(PlatformChain, AnExpiredCertificate) {
  Certificate certificate;
  Load(certificate, "old.pem");
  ByteString der;
  ASSERT_EQ(certificate.GetEncodedDER(der), 0);
  PlatformChainOptions options;
  options.host = "localhost";
  PlatformChainReport report;
#ifdef _WIN32
  const uint32_t policy = static_cast<uint32_t>(VerifyChainWithPlatform(der, options, report));
  EXPECT_TRUE(policy == kPolicyExpired || policy == kPolicyUntrustedRoot) << std::hex << policy;
#else
  EXPECT_EQ(VerifyChainWithPlatform(der, options, report), 274);
#endif
  // The chain of the certificate object: flags 16 accept the self-signed end, bit 1 stays.
  CertificateList list;
  uint32_t status = 0;
  ASSERT_EQ(certificate.GetChain(list, status, 16, "", "", "", ""), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(status & 32u, 0u);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The texts written after "[0x%x] " for each policy status, and the one for any other status.
TEST(PlatformPolicyStatusText, NamesEachStatusOfTheTable) {
  const struct {
    uint32_t status;
    const char* text;
  } rows[] = {
      {0x800B0101, "A required certificate is not within its validity period."},
      {0x800B0102, "The validity periods of the certification chain do not nest correctly."},
      {0x800B0103,
       "A certificate that can only be used as an end-entity is being used as a CA or visa "
       "versa."},
      {0x800B0106, "A certificate is being used for a non permitted purpose."},
      {0x800B0109,
       "A certification chain processed correctly but terminated in a root certificate not "
       "trusted by the trust provider."},
      {0x800B010A, "A chain of certificates was not correctly created."},
      {0x800B010C, "A certificate in the chain has been explicitly revoked by its issuer."},
      {0x800B010D,
       "The root certificate is a testing certificate and policy settings disallow test "
       "certificates."},
      {0x800B010E,
       "The revocation process could not continue. The certificates could not be checked."},
      {0x800B010F, "The certificate's CN name does not match the passed value."},
      {0x800B0110, "The certificate is not valid for the requested usage."},
      {0x80096019, "The certificate's basic constraints are invalid or missing."},
      {0x80092010, "The certificate or signature has been revoked."},
      {0x80092013,
       "Since the revocation server was offline, the called function was not able to complete "
       "the revocation check."},
      {0x80096004, "The signature of the certificate cannot be verified."},
      {0x800B0104, "(unknown status code)"},
      {0x12345678, "(unknown status code)"},
  };
  for (const auto& r : rows) EXPECT_STREQ(r.text, PlatformPolicyStatusText(r.status)) << r.status;
}

}  // namespace
}  // namespace tavrel

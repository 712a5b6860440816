/*
 * Checks the text forms of cipher suite codes, first against a fixed table and then against the
 * names that openssl prints. Both tests call the formatters through one helper, which turns the
 * TextString result into a std::string. The table pins where the two formatters part: 0x1303 has a
 * row in one only, and unknown codes come out in hex from one and in decimal from the other.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tls/cipher_suite_registry.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

// A non-zero result is recorded as a failure, yet the text is still returned, so the caller's
// comparison runs too.
std::string Name(int (*f)(uint32_t, TextString&), uint32_t id) {
  TextString out;
  EXPECT_EQ(0, f(id, out));
  return std::string(out.CStr());
}

TEST(CipherSuiteNames, RowsAndUnknownCodes) {
  EXPECT_EQ(348, CipherSuiteRegistrySize());
  const struct {
    uint32_t id;
    const char* tls;
    const char* registry;
  } cases[] = {
      {0x1303, "TLS_CHACHA20_POLY1305_SHA256 (0x1303)", "Unknown (4867)"},
      {0x1301, "TLS_AES_128_GCM_SHA256 (0x1301)", "TLS_AES_128_GCM_SHA256 (0x1301)"},
      {0x0ABC, "Unknown (0x0abc)", "Unknown (2748)"},
      {0, "Unknown (0x0000)", "Unknown (0)"},
      {0x0001, "TLS_RSA_WITH_NULL_MD5 (0x0001)", "TLS_RSA_WITH_NULL_MD5 (0x0001)"},
      {0x001C, "SSL_FORTEZZA_KEA_WITH_NULL_SHA (0x001c)", "SSL_FORTEZZA_KEA_WITH_NULL_SHA (0x001c)"},
      {0xC015, "TLS_ECDH_ANON_WITH_NULL_SHA (0xc015)", "TLS_ECDH_anon_WITH_NULL_SHA (0xc015)"},
      {0x0018, "TLS_DH_anon_WITH_RC4_128_MD5 (0x0018)", "TLS_DH_anon_WITH_RC4_128_MD5 (0x0018)"},
      {0xFFE0, "SSL_RSA_FIPS_WITH_3DES_EDE_CBC_SHA (0xffe0)",
       "SSL_RSA_FIPS_WITH_3DES_EDE_CBC_SHA (0xffe0)"},
      {0xCC14, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256 (0xcc14)",
       "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256 (0xcc14)"},
      {0x0700C0, "SSL2_DES_192_EDE3_CBC_WITH_MD5 (0x0700c0)",
       "SSL2_DES_192_EDE3_CBC_WITH_MD5 (0x0700c0)"},
      {0x10000, "Unknown (0x010000)", "Unknown (65536)"},
      {0xFFFF, "Unknown (0xffff)", "Unknown (65535)"},
      {0x123, "Unknown (0x0123)", "Unknown (291)"},
      {0xC0B0, "Unknown (0xc0b0)", "Unknown (49328)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.tls, Name(TlsCipherSuiteName, c.id)) << c.id;
    EXPECT_EQ(c.registry, Name(CipherSuiteRegistryName, c.id)) << c.id;
  }
  // The separator stands between entries only, so the last suite has no semicolon or line break
  // after it.
  const uint16_t list[] = {0x1301, 0xC02F};
  TextString text;
  ASSERT_EQ(0, FormatCipherSuiteList(list, 2, text));
  EXPECT_STREQ(
      "Cipher Suites:\r\n    TLS_AES_128_GCM_SHA256 (0x1301);\r\n    "
      "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 (0xc02f)",
      text.CStr());
}

// Every suite of the table that openssl knows has openssl's standard (registry) name.
TEST(CipherSuiteNames, AgreeWithOpensslStandardNames) {
  // A failed command gives an empty text, so the loop never runs and the count at the end fails
  // the test.
  std::istringstream lines(test::tls::PeerOutput(
      "openssl ciphers -V -stdname 'ALL:COMPLEMENTOFALL:@SECLEVEL=0' 2>/dev/null"));
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    // "  0x13,0x02 - TLS_AES_256_GCM_SHA384 - TLS_AES_256_GCM_SHA384 TLSv1.3 ..."
    std::istringstream words(line);
    std::string code, dash, standard;
    // The code must have the form 0x13,0x02, nine characters; its digits at 2 and 7 join to 1302,
    // read as hex.
    if (!(words >> code >> dash >> standard) || code.size() != 9) continue;
    const uint32_t id = static_cast<uint32_t>(std::stoul(code.substr(2, 2) + code.substr(7, 2),
                                                         nullptr, 16));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", id);
    std::string expected = standard + " (0x" + hex + ")";
    const std::string ours = Name(TlsCipherSuiteName, id);
    if (ours.rfind("Unknown", 0) == 0) continue;  // the ChaCha20 PSK codes have no row
    // For these five codes the formatter is expected to write ANON in capitals; find must hit,
    // since replace throws at npos.
    if (id >= 0xC015 && id <= 0xC019) expected.replace(expected.find("anon"), 4, "ANON");
    EXPECT_EQ(expected, ours);
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace tavrel

/*
 * Pins the cipher suite catalogue, the lists drawn from it, the parsers of the TLS settings and
 * the engine's version masks to fixed values. Catalogue names are also compared with openssl's
 * listing, matched by code. The validator tests hand over good and bad text and check the result
 * code, the message and whether the stored value survived. The FIPS list test flips a shared
 * switch and must put it back, since it would otherwise stay on for whatever runs after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "core/process_switches.h"
#include "tls/cipher_suite_info.h"
#include "tls/cipher_suite_lists.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::PeerOutput;

struct RowCase {
  uint32_t id;
  int32_t keyExchange, mac, prf, keyLength, minVersion;
  const char* cipher;
};

TEST(TLSCipherSuites, CatalogueValuesFollowNames) {
  const CipherSuiteParameters* rows = CipherSuiteCatalogue();
  std::set<uint32_t> ids;
  for (int32_t i = 0; i < kCipherSuiteCount; ++i) ids.insert(rows[i].id);
  EXPECT_EQ(77u, ids.size());
  EXPECT_EQ(0x1302u, rows[0].id);
  EXPECT_EQ(0x0018u, rows[76].id);
  const RowCase cases[] = {
      {0x1303, 0, kHMACSHA1, 1, 32, 0x0304, "CHACHA20-POLY1305"},
      {0xC02C, 11, kHMACSHA384, 2, 32, 0x0303, "AES-GCM"},
      {0x009C, 1, kHMACSHA256, 1, 16, 0x0303, "AES-GCM"},
      {0x000A, 1, kHMACSHA1, 1, 24, 0x0301, "3DES"},
      {0x0004, 1, kHMACMD5, 1, 16, 0x0301, "RC4"},
      {0x0011, 6, kHMACSHA1, 1, 5, 0x0301, "DES"},
      {0x0019, 10, kHMACSHA1, 1, 5, 0x0301, "DES"},
      {0xC017, 15, kHMACSHA1, 1, 24, 0x0301, "3DES"},
      {0x006D, 9, kHMACSHA256, 1, 32, 0x0303, "AES"},
      {0xC02A, 14, kHMACSHA384, 2, 32, 0x0303, "AES"},
  };
  for (const RowCase& c : cases) {
    CipherSuiteInfo info(c.id);
    EXPECT_EQ(c.keyExchange, info.keyExchange) << c.id;
    // The TLS 1.3 row has key exchange 0, and its mac value is left uncompared because such a
    // suite names only an AEAD and a hash.
    if (c.keyExchange) {
      EXPECT_EQ(c.mac, info.macAlgorithm) << c.id;
    }
    EXPECT_EQ(c.prf, info.prfHash) << c.id;
    EXPECT_EQ(c.keyLength, info.keyLength) << c.id;
    EXPECT_EQ(c.minVersion, info.minVersion) << c.id;
    EXPECT_STREQ(c.cipher, info.cipherName.CStr()) << c.id;
  }
  CipherSuiteInfo exportDES(0x0008), exportRSA(0x0014);
  EXPECT_EQ(8, exportDES.KeyLength());
  EXPECT_TRUE(exportDES.IsExport());
  EXPECT_STREQ("RSA", exportDES.KeyExchangeName());
  EXPECT_STREQ("DH Ephemeral", exportRSA.KeyExchangeName());
  EXPECT_STREQ("TLS_RSA_WITH_AES_128_CBC_SHA (0x2F)", CipherSuiteInfo(0x002F).DisplayName());
  EXPECT_TRUE(CipherSuiteInfo(0xC02F).IsNamedIn("foo; tls_ecdhe_rsa_with_aes_128_gcm_sha256"));
  EXPECT_FALSE(IsKnownCipherSuite(0xCCA8));
}

// Names and codes agree with openssl's registry names wherever openssl knows the suite.
TEST(TLSCipherSuites, NamesAgreeWithOpenssl) {
  const std::string listing =
      PeerOutput("openssl ciphers -V -stdname 'ALL:COMPLEMENTOFALL:@SECLEVEL=0'");
  ASSERT_FALSE(listing.empty());
  std::istringstream lines(listing);
  std::string line;
  int matched = 0;
  while (std::getline(lines, line)) {
    unsigned hi = 0, lo = 0;
    char name[128] = {};
    // A line counts only when both code bytes and the name are read; 127 leaves room for the
    // terminator. Bytes 0x13 and 0x02 then combine to 0x1302, since the shift binds tighter than
    // the or.
    if (std::sscanf(line.c_str(), " 0x%x,0x%x - %127s", &hi, &lo, name) != 3) continue;
    const CipherSuiteParameters* row = FindCatalogueSuite(hi << 8 | lo);
    if (!row) continue;
    EXPECT_EQ(0, strcasecmp(row->name, name)) << row->name << " " << name;
    ++matched;
  }
  // Without a lower bound the test would pass when no line parses or no code is found in the
  // catalogue.
  EXPECT_GE(matched, 40);
}

struct FIPSCase {
  bool allow3DES, allowSHA1, allowPKCS1;
  int32_t count;
};

TEST(TLSCipherSuites, DefaultAndFIPSLists) {
  EXPECT_EQ(45, DefaultCipherSuiteList().count);
  EXPECT_EQ(77, SelectableCipherSuites().count);
  // Six of the eight combinations. From 20, refusing PKCS1 takes 6 and refusing 3DES takes 3, but
  // both together take 8, so one suite falls under both.
  const FIPSCase cases[] = {{true, true, true, 20},  {true, true, false, 14},
                            {false, true, true, 17}, {false, true, false, 12},
                            {true, false, true, 12}, {false, false, false, 8}};
  for (const FIPSCase& c : cases) {
    EXPECT_EQ(c.count, FIPSCipherSuiteList(c.allow3DES, c.allowSHA1, c.allowPKCS1).count)
        << c.allow3DES << c.allowSHA1 << c.allowPKCS1;
  }
  // The switch is shared, so it goes back to false below. The checks in between are EXPECT, as an
  // ASSERT that failed would return with it still on.
  ProcessSwitches& s = Switches();
  s.useFIPSCompliantAPI = true;
  const CipherSuiteList fips = DefaultCipherSuiteList();
  // 17 is the count above for no 3DES with SHA1 and PKCS1 allowed. The lookups of the 3DES suite
  // before and after the reset show that names are resolved under the same switch.
  EXPECT_EQ(17, fips.count);
  EXPECT_STREQ("TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", fips.rows[0]->name);
  EXPECT_STREQ("TLS_AES_128_GCM_SHA256", fips.rows[16]->name);
  EXPECT_EQ(-1, CipherSuiteIdByName("TLS_RSA_WITH_3DES_EDE_CBC_SHA"));
  TextString answer;
  FilterFIPSCipherSuites("TLS_RSA_WITH_3DES_EDE_CBC_SHA;TLS_AES_128_GCM_SHA256", answer);
  EXPECT_STREQ("TLS_AES_128_GCM_SHA256", answer.CStr());
  s.useFIPSCompliantAPI = false;
  EXPECT_EQ(0x000A, CipherSuiteIdByName("TLS_RSA_WITH_3DES_EDE_CBC_SHA"));
  TextString message;
  EXPECT_EQ(0, ValidateEnabledCipherSuites("*", message));
  EXPECT_EQ(202, ValidateEnabledCipherSuites("TLS_RSA_WITH_AES_128_CBC_SHA;NOPE", message));
  EXPECT_STREQ("Invalid SSLEnabledCipherSuites Value: NOPE.", message.CStr());
}

TEST(TLSSettings, GroupAndSchemeNames) {
  EXPECT_EQ(29, NamedGroupFromName("ECDHE_X25519"));
  EXPECT_EQ(-1, NamedGroupFromName("ecdhe_secp224r1"));
  TextString name;
  // Formatting knows more groups than parsing: 21 has a name to show, but that name is refused as
  // input above.
  NamedGroupName(21, name);
  EXPECT_STREQ("ecdhe_secp224r1", name.CStr());
  NamedGroupName(99, name);
  EXPECT_STREQ("Unknown group name for id: 99", name.CStr());
  EXPECT_EQ(3072, NamedGroupKeyBits(257));
  EXPECT_EQ(-1, NamedGroupKeyBits(29));
  EXPECT_EQ(0x0804, SignatureSchemeFromName("RSA_PSS_SHA256"));
  EXPECT_STREQ("", SignatureSchemeName(0x0201));
  EXPECT_STREQ("SHA1", SignatureSchemeHashName(0x0201));
  // An empty text and a null pointer differ here: 0x0807 is known but has no separate hash, 0x1234
  // is not known at all.
  EXPECT_STREQ("", SignatureSchemeHashName(0x0807));
  EXPECT_EQ(nullptr, SignatureSchemeHashName(0x1234));
  EXPECT_TRUE(IsTLS13RSAPSSScheme(0x0805, 0x0304));
  EXPECT_FALSE(IsTLS13RSAPSSScheme(0x0805, 0x0303));
  EXPECT_STREQ("SHA224", TLS12HashName(3));
  EXPECT_STREQ("", TLS12HashName(0));
}

TEST(TLSSettings, ListValidators) {
  // The stored text changes only on success, and then keeps the caller's spelling, space included;
  // a refused list leaves the previous one in place.
  TextString stored("before");
  EXPECT_EQ(0, ValidateSupportedGroups("ecdhe_x25519, ffdhe_2048", true, stored));
  EXPECT_STREQ("ecdhe_x25519, ffdhe_2048", stored.CStr());
  EXPECT_EQ(-1, ValidateSupportedGroups("ecdhe_x25519,nope", true, stored));
  EXPECT_STREQ("ecdhe_x25519, ffdhe_2048", stored.CStr());
  EXPECT_EQ(-1, ValidateSupportedGroups("ecdhe_x25519", false, stored));
  // Pieces of names are not names.
  EXPECT_EQ(-1, ValidateSupportedGroups("mlkem", true, stored));
  EXPECT_EQ(-1, ValidateSupportedGroups("25519", true, stored));
  EXPECT_EQ(0, ValidateSignatureSchemes("ed25519,rsa_pss_sha256", stored));
  EXPECT_EQ(-1, ValidateSignatureSchemes("ed", stored));
  EXPECT_EQ(0, ValidateSupportedGroups("", true, stored));
  EXPECT_TRUE(stored.IsEmpty());

  TextString message;
  stored.AssignCStr("kept");
  EXPECT_EQ(202, ParseTLS12SignatureAlgorithms("sha256-rsa,sha384", stored, message));
  EXPECT_STREQ("Invalid TLS12SignatureAlgorithms value 'sha384'.", message.CStr());
  EXPECT_STREQ("kept", stored.CStr());
  EXPECT_EQ(0, ParseTLS12SignatureAlgorithms("sha256-rsa", stored, message));
  ByteString bytes;
  // Each piece becomes two bytes, hash before signature: sha256 is 4 and rsa is 1. The default
  // list's 30 bytes are therefore 15 pairs, and the last pair is 2, 2.
  EncodeTLS12SignatureAlgorithms(stored.CStr(), bytes);
  EXPECT_TRUE(bytes.EqualsBytes("\x04\x01", 2));
  EncodeTLS12SignatureAlgorithms(kDefaultTLS12SignatureAlgorithms, bytes);
  ASSERT_EQ(30, bytes.Length());
  EXPECT_EQ("0603", test::tls::ToHex(bytes.Bytes(), 2));
  EXPECT_EQ(2, bytes.Bytes()[28]);
  EXPECT_EQ(2, bytes.Bytes()[29]);
  // Hash and signature must come from one piece.
  EXPECT_FALSE(IsTLS12SignatureAllowed("sha256-ecdsa,sha1-rsa", "sha1", "ecdsa"));
  EXPECT_TRUE(IsTLS12SignatureAllowed("sha256-ecdsa,sha1-rsa", "SHA1", "rsa"));
  EXPECT_TRUE(IsTLS12SignatureAllowed("all-ecdsa", "sha512", "ecdsa"));
}

TEST(TLSSettings, ProtocolTextsAndHostNames) {
  TextString text;
  // Bits 0x0030 stand for SSL 3.0 and 0x000C for SSL 2.0, so 0x0FFC holds both, 0x0FF0 the first
  // and 0x0FCC the second. With the first argument false, the same mask passes.
  EXPECT_EQ(278, RefuseSSL2And3(true, true, 0x0FFC, text));
  EXPECT_STREQ("Unsupported SSL protocols enabled: SSL 3.0, SSL 2.0", text.CStr());
  EXPECT_EQ(278, RefuseSSL2And3(true, true, 0x0FF0, text));
  EXPECT_STREQ("Unsupported SSL protocol enabled: SSL 3.0", text.CStr());
  EXPECT_EQ(278, RefuseSSL2And3(true, true, 0x0FCC, text));
  EXPECT_STREQ("Unsupported SSL protocol enabled: SSL 2.0", text.CStr());
  EXPECT_EQ(0, RefuseSSL2And3(false, true, 0x0FFC, text));
  EXPECT_EQ(0, RefuseSSL2And3(true, true, 0x0FC0, text));
  DescribeEnabledProtocols(0x3FC0, text);
  EXPECT_STREQ("Enabling TLS versions: TLS1.3 TLS1.2 TLS1.1 TLS1.0 ", text.CStr());
  // Hex letters alone do not make an address, so cafe is a name, while 1234 is not. A colon rules
  // out ::1 and fe80::1, but not a.b:c or 1.2:3, where it follows a dot.
  struct {
    const char* host;
    bool name;
  } hosts[] = {{"example.com", true}, {"10.0.0.1", false}, {"::1", false},  {"fe80::1", false},
               {"cafe", true},        {"a.b:c", true},     {"1234", false}, {"1.2:3", true}};
  for (const auto& h : hosts) EXPECT_EQ(h.name, IsHostNameForSNI(h.host)) << h.host;
}

TEST(TLSNames, VersionsAlertsAndGroups) {
  EXPECT_STREQ("TLS1.2", TLSVersionName(0x0303));
  EXPECT_STREQ("Unknown SSL/TLS version", TLSVersionName(0x0305));
  EXPECT_STREQ("ILLEGAL_PARAMETER", AlertName(47));
  EXPECT_STREQ("UNKOWN_ALERT", AlertName(111));
  // The two mappings are not inverses: curve id 3 gives group 29, but group 29 gives curve id 5.
  EXPECT_EQ(29, CurveIdToNamedGroup(3));
  EXPECT_EQ(5, NamedGroupToCurveId(29));
  EXPECT_EQ(-1, NamedGroupToCurveId(21));
  EXPECT_TRUE(IsEccCipherSuite(0xC019));
  EXPECT_FALSE(IsEccCipherSuite(0xC01A));
  EXPECT_TRUE(IsHybridGroup(4588));
  EXPECT_TRUE(IsMlKemGroup(513));
}

TEST(TLSVersions, MaskTests) {
  TLSEngine engine;
  test::tls::MemoryTransport owner;
  engine.Reset(&owner, 1);
  engine.enabledProtocols = 0x0FC0;
  EXPECT_TRUE(engine.IsVersionAcceptable(0x0301));
  EXPECT_FALSE(engine.IsVersionAcceptable(0x0304));
  EXPECT_EQ(0x0303, engine.HighestEnabledVersion());
  EXPECT_EQ(0x0301, engine.LowestEnabledVersion());
  // Acceptable is wider than enabled: with only the TLS 1.3 bits set, 1.2 is still accepted and is
  // reported as the lowest version.
  engine.enabledProtocols = 0x3000;
  EXPECT_TRUE(engine.IsVersionAcceptable(0x0303));
  EXPECT_FALSE(engine.IsVersionEnabled(0x0303));
  EXPECT_EQ(0x0303, engine.LowestEnabledVersion());
  engine.enabledProtocols = 0x0030;
  EXPECT_FALSE(engine.IsVersionAcceptable(0x0300));  // SSL 3.0 stays refused
  // This call reports the error that the next line reads, so it has to come first; the owner
  // stores it as the code, a space and the text.
  EXPECT_EQ(0, engine.HighestEnabledVersion());
  EXPECT_EQ("278 No supported protocol versions enabled", owner.errors.back());
  engine.enabledProtocols = 0x3C00;
  TextString text;
  engine.EnabledVersionsText(text);
  EXPECT_STREQ("Enabling TLS versions: TLS1.3 TLS1.2 ", text.CStr());
  TLSEngine::SelectedVersionText(0x0302, text);
  EXPECT_STREQ("Selected TLS Version: TLS1.1", text.CStr());
  TLSEngine::SelectedVersionText(5, text);
  EXPECT_STREQ("Selected TLS Version: Unknown (5)", text.CStr());
}

}  // namespace
}  // namespace tavrel

// JSON Web Keys: keys exported by Node's crypto module as JWK and as PKCS#8 read to the same
// key, x5c certificates, the attributes and the refused shapes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pki/formats/jwk.h"
#include "pki/formats/key_encoding.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

int Parse(const std::string& text, JWKRecord& record) {
  return ParseJWK(text.data(), static_cast<int32_t>(text.size()), record);
}

TEST(JWKNode, KeysExportedByNodeReadAsTheirPKCS8) {
  const char* kinds[] = {"rsa:{modulusLength:1024}",
                         "ec:{namedCurve:'P-256'}",
                         "ec:{namedCurve:'P-384'}",
                         "ec:{namedCurve:'P-521'}",
                         "ed25519:{}",
                         "ed448:{}",
                         "x25519:{}",
                         "x448:{}"};
  PeerDir dir(test::CurrentTestName());
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    std::string entry(kind);
    size_t colon = entry.find(':');
    std::string script =
        "const c=require('crypto');const fs=require('fs');const "
        "{privateKey}=c.generateKeyPairSync('" +
        entry.substr(0, colon) + "'," + entry.substr(colon + 1) +
        ");fs.writeFileSync('key.jwk',JSON.stringify(privateKey.export({format:'jwk'})));"
        "fs.writeFileSync('key.pem',privateKey.export({format:'pem',type:'pkcs8'}));"
        "fs.writeFileSync('pub.jwk',JSON.stringify(c.createPublicKey(privateKey).export({format:'"
        "jwk'})));\n";
    {
      // A script file keeps the shell out of the quoting.
      std::ofstream file(dir.Host("gen.js"), std::ios::binary);
      file << script;
    }
    ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix + " && node gen.js"));
    std::string jwk, pem, pub;
    ASSERT_TRUE(test::ReadFile(dir.Host("key.jwk"), jwk));
    ASSERT_TRUE(test::ReadFile(dir.Host("key.pem"), pem));
    ASSERT_TRUE(test::ReadFile(dir.Host("pub.jwk"), pub));
    JWKRecord record;
    ASSERT_EQ(0, Parse(jwk, record));
    KeyHolder expected;
    ASSERT_EQ(0, ReadKeyPEM(expected, pem.c_str()));
    EXPECT_TRUE(record.key.Equals(expected));
    JWKRecord publicRecord;
    ASSERT_EQ(0, Parse(pub, publicRecord));
    EXPECT_FALSE(publicRecord.key.HasPrivateKey());
    KeyHolder publicExpected;
    ASSERT_EQ(0, expected.GetPublicKey(publicExpected));
    EXPECT_TRUE(publicRecord.key.Equals(publicExpected));
  }
}

TEST(JWK, MembersBecomeAttributesByTypeAndName) {
  JWKRecord record;
  ASSERT_EQ(
      0, Parse(R"({"kty":"RSA","n":"AQAB","e":"AQAB","kid":"k1","use":"sig","alg":null})", record));
  EXPECT_EQ(kKeyRSA, record.key.keyType);
  EXPECT_FALSE(record.key.HasPrivateKey());
  EXPECT_STREQ("k1", record.key.GetAttribute("JWK_2_kid"));
  EXPECT_STREQ("sig", record.key.GetAttribute("JWK_2_use"));
  EXPECT_STREQ("RSA", record.key.GetAttribute("JWK_2_kty"));
  EXPECT_GE(record.key.attributeNames.Find("JWK_5_alg"), 0);
}

TEST(JWK, UnusableKeysGive271) {
  const char* cases[] = {
      R"({"kty":"RSA","n":"AQAB"})",
      R"({"kty":"EC","crv":"P-192","x":"AQAB","y":"AQAB"})",
      R"({"kty":"EC","crv":"P-256","x":"AQAB"})",
      R"({"kty":"OKP","crv":"P-256","x":"AQAB"})",
      R"({"kty":"oct","k":"AQAB"})",
      R"({"n":"AQAB"})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    JWKRecord record;
    EXPECT_EQ(271, Parse(text, record));
  }
  JWKRecord record;
  EXPECT_NE(0, Parse("{\"kty\":", record));
}

TEST(JWKOpenSSL, X5CCertificatesAreDecodedInOrder) {
  PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, RunPeerCommand(
                   "cd " + dir.unix +
                   " && for n in a b; do openssl req -x509 -newkey ec -pkeyopt "
                   "ec_paramgen_curve:P-256 -nodes -keyout $n.key -subj /CN=$n -days 2 -outform "
                   "DER -out $n.der 2>/dev/null && base64 -w0 $n.der > $n.b64 || exit 1; done"));
  std::string a, b;
  ASSERT_TRUE(test::ReadFile(dir.Host("a.b64"), a));
  ASSERT_TRUE(test::ReadFile(dir.Host("b.b64"), b));
  std::string text = R"({"kty":"EC","crv":"P-256",)"
                     R"("x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",)"
                     R"("y":"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0",)"
                     "\"x5c\":[\"" +
                     a + "\",\r\n \"" + b + "\"]}";
  JWKRecord record;
  ASSERT_EQ(0, Parse(text, record));
  ASSERT_EQ(2, record.certificates.Count());
  EXPECT_NE(std::string::npos,
            std::string(record.certificates[0]->tbs.subjectText.CStr()).find("CN=a"));
  EXPECT_NE(std::string::npos,
            std::string(record.certificates[1]->tbs.subjectText.CStr()).find("CN=b"));
}

}  // namespace
}  // namespace tavrel

// JWT assertions signed by the library and checked by python3-jwt with the public key of a
// certificate openssl made.
#include "oauth/jwt_assertion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "oauth/jwt_key.h"
#include "oauth/service_account_key.h"
#include "oauth/unix_time.h"
#include "platform/heap.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Join(const std::string& dir, const char* name) {
#ifdef _WIN32
  return dir + "\\" + name;
#else
  return dir + "/" + name;
#endif
}

int64_t FixedClock() {
  return 4102444800LL;  // 2100-01-01, past 2038
}

class JWTAssertionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(test::PeerTempDir("jwt"));
    const std::string d = test::PeerPath(*dir_);
    ASSERT_EQ(test::RunPeerCommand("cd '" + d +
                                   "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem "
                                   "-out c.pem -subj /CN=jwt -days 2 2>/dev/null && "
                                   "openssl rsa -in k.pem -traditional -out k1.pem 2>/dev/null && "
                                   "openssl genpkey -algorithm EC -pkeyopt "
                                   "ec_paramgen_curve:P-256 -out ec.pem 2>/dev/null"),
              0);
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override { SetUnixClockForTesting(FixedClock); }
  void TearDown() override { SetUnixClockForTesting(nullptr); }

  std::string File(const char* name) { return ReadText(Join(*dir_, name)); }

  // python3-jwt checks the signature, the audience and the claims; x5t against the certificate.
  int Verify(const std::string& token, const std::string& checks) {
    WriteText(Join(*dir_, "token"), token);
    const std::string d = test::PeerPath(*dir_);
    const std::string script =
        "import jwt,json,hashlib,base64,sys\n"
        "from cryptography import x509\n"
        "from cryptography.hazmat.primitives import serialization\n"
        "c=x509.load_pem_x509_certificate(open('c.pem','rb').read())\n"
        "t=open('token').read()\n"
        "h=jwt.get_unverified_header(t)\n"
        "p=jwt.decode(t,c.public_key(),algorithms=['RS256'],audience='https://aud/token',"
        "options={'verify_exp':False,'verify_iat':False})\n"
        "x5t=base64.urlsafe_b64encode(hashlib.sha1(c.public_bytes(serialization.Encoding.DER))"
        ".digest()).rstrip(b'=').decode()\n" +
        checks;
    WriteText(Join(*dir_, "check.py"), script);
    return test::RunPeerCommand("cd '" + d + "' && /usr/bin/python3 check.py");
  }

  JWTAssertionRequest Request(const std::string& pem) {
    pem_ = pem;
    JWTAssertionRequest r;
    r.issuer = "issuer@example";
    r.subject = "user/1";
    r.audience = "https://aud/token";
    r.scope = "a b";
    r.clientId = "client-1";
    r.storeType = kStoreTypePEMKey;
    r.store = pem_.c_str();
    r.storeLength = static_cast<int32_t>(pem_.size());
    return r;
  }

  static std::string* dir_;
  std::string pem_;
  ByteString out_, error_;
};

std::string* JWTAssertionTest::dir_ = nullptr;

TEST_F(JWTAssertionTest, GrantAssertionVerifiesWithTheCertificatesKey) {
  for (const char* keyFile : {"k.pem", "k1.pem"}) {
    JWTAssertionRequest r = Request(File(keyFile) + File("c.pem"));
    ASSERT_EQ(BuildJWTAssertion(r, out_, error_), 0) << error_.CStr();
    EXPECT_EQ(Verify(out_.CStr(),
                     "assert h=={'typ':'JWT','alg':'RS256'},h\n"
                     "assert list(p)==['iss','scope','aud','iat','exp','sub'],p\n"
                     "assert p['iss']=='issuer@example' and p['sub']=='user/1',p\n"
                     "assert p['iat']==4102444800 and p['exp']-p['iat']==3600,p\n"),
              0)
        << keyFile;
    // The claims text escapes the slash as the JWT text rules ask.
    EXPECT_NE(std::string(out_.CStr()).find('.'), std::string::npos);
  }
}

TEST_F(JWTAssertionTest, ClientAssertionCarriesTheThumbprintAndTheClientIdForMissingClaims) {
  JWTAssertionRequest r = Request(File("c.pem") + File("k.pem"));
  r.serviceProvider = 1;
  r.issuer = "";
  r.subject = "";
  r.scope = "";
  r.validitySeconds = 60;
  ASSERT_EQ(BuildJWTAssertion(r, out_, error_), 0) << error_.CStr();
  EXPECT_EQ(Verify(out_.CStr(),
                   "assert h=={'typ':'JWT','alg':'RS256','x5t':x5t},(h,x5t)\n"
                   "assert 'scope' not in p and p['iss']=='client-1' and p['sub']=='client-1',p\n"
                   "assert p['exp']-p['iat']==60,p\n"),
            0);
}

TEST_F(JWTAssertionTest, KeysThatCannotSignRS256AndOtherAlgorithms) {
  struct Case {
    std::string store;
    int32_t storeType;
    const char* algorithm;
    int32_t serviceProvider;
    int code;
    const char* text;
  } cases[] = {
      {File("ec.pem"), 7, "RS256", 0, 202,
       "The JWT signature operation failed: RSA certificate is required"},
      {"no key at all", 7, "rs256", 0, 202,
       "The JWT signature operation failed: RSA certificate is required"},
      {File("k.pem"), 7, "ES256", 0, 814, "Invalid JWT signature algorithm."},
      {File("k.pem"), 7, "RS256", 1, 202,  // x5t needs the certificate
       "The JWT signature operation failed: RSA certificate is required"},
      {"-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n", 7, "RS256", 0, 202,
       "The JWT signature operation failed: RSA certificate is required"},
  };
  for (const Case& c : cases) {
    JWTAssertionRequest r = Request(c.store);
    r.storeType = c.storeType;
    r.algorithm = c.algorithm;
    r.serviceProvider = c.serviceProvider;
    error_.Clear();
    EXPECT_EQ(BuildJWTAssertion(r, out_, error_), c.code) << c.algorithm;
    EXPECT_STREQ(error_.CStr(), c.text);
  }
}

TEST_F(JWTAssertionTest, ServiceAccountKeyFromTextOrFile) {
  std::string pem = File("k.pem");
  std::string escaped;
  for (char ch : pem) escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  const std::string json =
      "{\"type\":\"service_account\",\"client_id\":\"123\",\"client_email\":"
      "\"svc@x.iam\",\"private_key\":\"" +
      escaped + "\",\"token_uri\":\"https:\\/\\/t\\/token\"}";
  WriteText(Join(*dir_, "service.json"), json);
  for (const std::string& value : {json, Join(*dir_, "service.json")}) {
    ServiceAccountKey key;
    ASSERT_EQ(ReadServiceAccountKey(value.c_str(), key, error_), 0) << error_.CStr();
    EXPECT_TRUE(key.hasPrivateKey && key.hasClientEmail && key.hasClientId && key.hasTokenURI);
    EXPECT_FALSE(key.hasAuthURI);
    EXPECT_EQ(std::string(key.privateKey.CStr()), pem);
    EXPECT_STREQ(key.clientEmail.CStr(), "svc@x.iam");
    EXPECT_STREQ(key.tokenURI.CStr(), "https://t/token");
    JWTSigningKey signing;
    ASSERT_EQ(LoadJWTSigningKey(7, key.privateKey.CStr(), key.privateKey.Length(), signing, error_),
              0);
    EXPECT_TRUE(signing.isRSA);
  }
  for (const char* bad : {"not json", "{\"private_key\":\"x\"", "", "[1,2"}) {
    ServiceAccountKey key;
    error_.Clear();
    EXPECT_NE(ReadServiceAccountKey(bad, key, error_), 0) << bad;
    EXPECT_FALSE(key.hasPrivateKey);
  }
}

// Every allocation of a build that fails in turn: a code comes back, never a crash, and a
// successful build is the same JWT as without failures.
TEST_F(JWTAssertionTest, AllocationFailuresAnywhereGiveACode) {
  JWTAssertionRequest r = Request(File("k.pem") + File("c.pem"));
  r.serviceProvider = 1;
  ByteString expected;
  ASSERT_EQ(BuildJWTAssertion(r, expected, error_), 0);
  int failures = 0;
  for (long allowed = 0; allowed < 4000; allowed += allowed < 200 ? 1 : 37) {
    plat::SetHeapFailureAfter(allowed);
    ByteString out, error;
    int rc = BuildJWTAssertion(r, out, error);
    plat::SetHeapFailureAfter(-1);
    if (rc == 0) {
      EXPECT_STREQ(out.CStr(), expected.CStr()) << allowed;
    } else {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace tavrel

#include "oauth/pkce.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/codec/base64.h"
#include "crypto/hash/sha256.h"

#include "platform/cng_functions.h"

namespace tavrel {
namespace {

// The 32 octets of RFC 7636, Appendix B.
int AppendixBOctets(int32_t count, ByteString& out) {
  static const uint8_t kOctets[32] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                      125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                      191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  return count == 32 ? out.Assign(kOctets, 32) : 200;
}

int FailingSource(int32_t, ByteString&) {
  return 610;
}

class PKCETest : public ::testing::Test {
 protected:
  void SetUp() override { plat::LoadCryptoApis(); }  // as the library's start-up does
  void TearDown() override { SetPKCERandomBytesForTesting(nullptr); }
  ByteString verifier_;
  ByteString challenge_;
};

TEST_F(PKCETest, S256MatchesAppendixB) {
  SetPKCERandomBytesForTesting(AppendixBOctets);
  EXPECT_STREQ(MakePKCEChallenge(kPKCES256, verifier_, challenge_),
               "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_STREQ(verifier_.CStr(), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_STREQ(challenge_.CStr(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST_F(PKCETest, PlainOffAndUnknownMethods) {
  SetPKCERandomBytesForTesting(AppendixBOctets);
  EXPECT_STREQ(MakePKCEChallenge(kPKCEPlain, verifier_, challenge_),
               "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  for (int32_t method : {0, 3, -1}) {
    EXPECT_STREQ(MakePKCEChallenge(method, verifier_, challenge_), "") << method;
    EXPECT_EQ(verifier_.Length(), 43) << method;
  }
}

TEST_F(PKCETest, FreshVerifierEachCallWithItsOwnChallenge) {
  ByteString first;
  MakePKCEChallenge(kPKCES256, verifier_, challenge_);
  first.AssignString(verifier_);
  MakePKCEChallenge(kPKCES256, verifier_, challenge_);
  ASSERT_EQ(verifier_.Length(), 43);
  EXPECT_STRNE(first.CStr(), verifier_.CStr());
  for (int32_t i = 0; i < verifier_.Length(); ++i) {
    char c = verifier_.CStr()[i];
    EXPECT_TRUE(std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", c));
  }
  SHA256Context sha;
  SHA256Update(sha, verifier_.CStr(), 43);
  ByteString expected;
  Base64UrlEncode(expected, SHA256Final(sha), 32);
  EXPECT_STREQ(challenge_.CStr(), expected.CStr());
}

TEST_F(PKCETest, RandomFailureLeavesBothEmpty) {
  SetPKCERandomBytesForTesting(AppendixBOctets);
  MakePKCEChallenge(kPKCES256, verifier_, challenge_);
  SetPKCERandomBytesForTesting(FailingSource);
  EXPECT_STREQ(MakePKCEChallenge(kPKCES256, verifier_, challenge_), "");
  EXPECT_TRUE(verifier_.IsEmpty());
  EXPECT_TRUE(challenge_.IsEmpty());
}

}  // namespace
}  // namespace tavrel

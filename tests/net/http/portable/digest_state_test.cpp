/*
 * Checks how challenge text is turned into DigestState fields, how one qop is chosen from a list,
 * and which fields the two resets clear. A client nonce is drawn during parsing when a qop was
 * given, so the tests check its form and not its value. Scheme names and the text form of a
 * negotiate token are covered as well.
 */
#include "net/http/portable/digest_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrel {
namespace {

int Parse(DigestState& d, const char* text) {
  return d.ParseChallenge(text, static_cast<int32_t>(std::strlen(text)));
}

bool IsLowerHex8(const ShortString& s) {
  // The length is checked first so that the loop reads no index past the end.
  if (s.Length() != 8) return false;
  for (int32_t i = 0; i < 8; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  return true;
}

TEST(DigestState, SchemeNames) {
  // The position in this array is the scheme number, so the order matters.
  const char* names[] = {"Basic",     "Digest", "Proprietary", "None",  "NTLM",
                         "Negotiate", "OAuth",  "Automatic",   "Values"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(HTTPAuthSchemeName(i), names[i]);
  EXPECT_STREQ(HTTPAuthSchemeName(9), "");
  EXPECT_STREQ(HTTPAuthSchemeName(-1), "");
}

TEST(DigestState, ParsesAChallengeWithQopList) {
  DigestState d;
  ASSERT_EQ(Parse(d,
                  "realm=\"r1\", qop=\"auth,auth-int\", nonce=\"n1\", opaque=\"o1\", "
                  "stale=FALSE"),
            0);
  EXPECT_STREQ(d.realm.CStr(), "r1");
  EXPECT_STREQ(d.qop.CStr(), "auth");
  EXPECT_STREQ(d.nonce.CStr(), "n1");
  EXPECT_STREQ(d.opaque.CStr(), "o1");
  EXPECT_STREQ(d.algorithm.CStr(), "md5");
  EXPECT_TRUE(IsLowerHex8(d.cnonce));
  EXPECT_EQ(d.nonceCount, 0u);
  ShortString first(d.cnonce);
  // The cnonce is random, not a counter: a fresh challenge gives another one.
  bool differs = false;
  // Two random draws may be equal by chance, so up to four new ones are compared with the first
  // before the test fails.
  for (int i = 0; i < 4 && !differs; ++i) {
    ASSERT_EQ(Parse(d, "qop=auth, nonce=x"), 0);
    differs = !d.cnonce.Equals(first);
  }
  EXPECT_TRUE(differs);
}

TEST(DigestState, QopRulesAndUnquotedValues) {
  const struct {
    // The first entry of a list wins, whichever it is, and an unknown token is kept for the header
    // builder to judge.
    const char* challenge;
    const char* qop;
  } cases[] = {{"qop=\"auth-int\"", "auth-int"},
               {"qop=\"auth-int,auth\"", "auth-int"},
               {"qop=auth", "auth"},
               {"qop=\"token\"", "token"},
               {"realm=r", ""}};
  for (const auto& c : cases) {
    DigestState d;
    ASSERT_EQ(Parse(d, c.challenge), 0);
    EXPECT_STREQ(d.qop.CStr(), c.qop) << c.challenge;
    // The cnonce is empty exactly when the qop is.
    EXPECT_EQ(d.cnonce.IsEmpty(), *c.qop == 0) << c.challenge;
  }
  DigestState d;
  // Parameter names ignore case, blanks around the equals sign and before a comma are skipped, and
  // a comma inside quotes does not split. The algorithm value keeps its case.
  ASSERT_EQ(Parse(d, "Realm = \"a, b\" ,ALGORITHM=MD5-sess,nonce=\"abc\""), 0);
  EXPECT_STREQ(d.realm.CStr(), "a, b");
  EXPECT_STREQ(d.algorithm.CStr(), "MD5-sess");
  EXPECT_STREQ(d.nonce.CStr(), "abc");
}

TEST(DigestState, ResetKeepsNothingAndChallengeResetKeepsCredentials) {
  DigestState d;
  d.user.AssignCStr("u");
  ASSERT_EQ(d.SetRequest("GET", "/p", "body", 4), 0);
  ASSERT_EQ(Parse(d, "realm=r, qop=auth, nonce=n"), 0);
  // Set by hand to show that the reset brings the count back to 0.
  d.nonceCount = 3;
  d.ResetChallenge();
  EXPECT_TRUE(d.realm.IsEmpty() && d.cnonce.IsEmpty());
  EXPECT_EQ(d.nonceCount, 0u);
  EXPECT_STREQ(d.user.CStr(), "u");
  EXPECT_STREQ(d.entityBody.CStr(), "body");
  d.Reset();
  EXPECT_TRUE(d.user.IsEmpty() && d.requestURI.IsEmpty() && d.method.IsEmpty());
  // The default returns here, not an empty string.
  EXPECT_STREQ(d.algorithm.CStr(), "md5");
}

TEST(DigestState, UnterminatedQuoteKeepsWhatWasRead) {
  DigestState d;
  // The text ends inside the quotes; that is no error, and the value runs to the end.
  ASSERT_EQ(Parse(d, "realm=\"r\", nonce=\"open"), 0);
  EXPECT_STREQ(d.realm.CStr(), "r");
  EXPECT_STREQ(d.nonce.CStr(), "open");
}

TEST(DigestState, NegotiateTokenText) {
  const uint8_t raw[] = {0x60, 0x82, 0x01, 0xff};
  ByteString out;
  // The flag asks for Base64: 4 bytes give 8 characters, two of them padding.
  ASSERT_EQ(NegotiateTokenText(raw, 4, true, out), 0);
  EXPECT_STREQ(out.CStr(), "YIIB/w==");
  // Without the flag the raw bytes replace the text left in out by the previous call.
  ASSERT_EQ(NegotiateTokenText(raw, 4, false, out), 0);
  EXPECT_TRUE(out.EqualsBytes(raw, 4));
}

}  // namespace
}  // namespace tavrel

/*
 * Checks the digest Authorization text built from a parsed challenge against published examples, a
 * separate Python calculation and refusal cases. Challenge fills a DigestState by parsing first
 * and then adding credentials and request data, and Build turns that state into the header.
 * Parsing draws a random client nonce when a qop is offered, so tests that compare a response hash
 * overwrite cnonce between the two steps. Building also changes the state, because it moves the
 * nonce count on.
 */
#include "net/http/portable/digest_response.h"

#include <gtest/gtest.h>

#include <string>

#include "support/peer_lines.h"

namespace tavrel {
namespace {

// Takes the challenge parameters without the leading scheme name. A parse failure is recorded by
// the non-fatal EXPECT_EQ, and the state is still filled and returned.
DigestState Challenge(const std::string& text, const char* user, const char* password,
                      const char* method, const char* uri, const std::string& body = "") {
  DigestState d;
  EXPECT_EQ(0, d.ParseChallenge(text.data(), static_cast<int32_t>(text.size())));
  d.user.AssignCStr(user);
  d.password.AssignCStr(password);
  d.SetRequest(method, uri, body.data(), static_cast<int32_t>(body.size()));
  return d;
}

// The state is passed by reference so that the nonce count advanced by one build is seen by the
// next. Result 0 does not promise text: without a nonce or a user the returned string is empty.
std::string Build(DigestState& d, bool withAlgorithm) {
  ByteString out;
  EXPECT_EQ(0, BuildDigestAuthorization(d, out, withAlgorithm)) << d.errorText.CStr();
  return std::string(out.CStr(), out.Length());
}

TEST(DigestResponse, RFC2617Example) {
  DigestState d = Challenge(
      "realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
      "Mufasa", "Circle Of Life", "GET", "/dir/index.html");
  // The response hash covers the cnonce, so the random one drawn by the parser has to be replaced
  // before building.
  d.cnonce.AssignCStr("0a4f113b");
  // Comparing the whole string also fixes the order of the items and the quoting: qop is quoted,
  // nc is not. This is the first build after parsing, so the count goes from 0 to 00000001.
  EXPECT_EQ(
      "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=\"auth\", "
      "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
      Build(d, false));
}

TEST(DigestResponse, RFC7616ExamplesForMD5AndSHA256) {
  struct Case {
    const char* algorithm;
    const char* response;
  } cases[] = {{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
               {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}};
  for (const Case& c : cases) {
    DigestState d = Challenge(std::string("realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                                          "algorithm=") +
                                  c.algorithm +
                                  ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                                  "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"",
                              "Mufasa", "Circle of Life", "GET", "/dir/index.html");
    // The list has a blank after its comma, and the first entry is still picked without stray
    // spaces.
    EXPECT_EQ("auth", std::string(d.qop.CStr()));
    d.cnonce.AssignCStr("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    const std::string header = Build(d, true);
    EXPECT_NE(std::string::npos, header.find(std::string("response=\"") + c.response + "\""))
        << header;
    // The algorithm item repeats the spelling used by the challenge, inside quotes.
    EXPECT_NE(std::string::npos, header.find(std::string("algorithm=\"") + c.algorithm + "\""));
  }
}

TEST(DigestResponse, SessionAndIntegrityFormsMatchPythonHashlib) {
  struct Case {
    const char* algorithm;
    const char* qop;
    // A std::string with an explicit length, because one body begins with a NUL byte that would
    // end a C string at once.
    std::string body;
  } cases[] = {{"MD5-sess", "auth", ""},
               {"MD5", "auth-int", "a=1&b=2"},
               {"MD5-sess", "auth-int", std::string("\0\xff\r\n", 4)},
               {"SHA-256-sess", "auth", ""},
               {"SHA-256", "auth-int", "{\"x\":1}"},
               {"md5", "", ""}};
  test::PeerDir dir("digest");
  for (const Case& c : cases) {
    std::string challenge = std::string("realm=\"r@h\", nonce=\"n0nce\", algorithm=") + c.algorithm;
    // An empty qop leaves the parameter out altogether, which selects the older form of the
    // response without nc and cnonce.
    if (*c.qop) challenge += std::string(", qop=\"") + c.qop + "\"";
    DigestState d = Challenge(challenge, "user", "pa ss", "POST", "/p?q=1", c.body);
    // Without a qop the parser leaves cnonce empty, and it must stay so for this form.
    if (*c.qop) d.cnonce.AssignCStr("0123abcd");
    const std::string header = Build(d, true);
    ByteString hex;
    // The body travels as hex digits, since NUL, CR and LF would not survive as a command-line
    // argument.
    hex.AppendHexBytes(c.body.data(), static_cast<int32_t>(c.body.size()));
    // The script has to get the same user, realm, password, method, URI and nonces as the state
    // above. The count is 00000001 because each case builds once from a fresh state. Single quotes
    // keep the blank in the password and the question mark in the URI away from the shell.
    const std::vector<std::string> lines = test::PeerLines(
        dir, "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                 "/tests/net/http/portable/digest_reference.py " + c.algorithm +
                 " user r@h 'pa ss' POST '/p?q=1' n0nce 00000001 0123abcd '" + c.qop + "' '" +
                 hex.CStr() + "'");
    // Fatal on purpose: the next check reads lines[0], which needs one line to exist.
    ASSERT_EQ(1u, lines.size()) << c.algorithm;
    EXPECT_NE(std::string::npos, header.find("response=\"" + lines[0] + "\""))
        << c.algorithm << " " << c.qop << ": " << header;
  }
}

TEST(DigestResponse, NonceCountGoesOnWhileTheChallengeIsReused) {
  DigestState d =
      Challenge("realm=\"r\", nonce=\"n\", qop=auth", "u", "p", "GET", "/");
  // Its text is dropped; the call is here to use up count 1, so the second build without a new
  // parse must send 2.
  Build(d, true);
  const std::string second = Build(d, true);
  EXPECT_NE(std::string::npos, second.find("nc=00000002"));
}

TEST(DigestResponse, QopForms) {
  struct Case {
    // An offer of auth-conf is answered with auth. An unknown value passes the parser and is
    // refused when the header is built.
    const char* qop;
    const char* sent;  // nullptr: refused
  } cases[] = {{"auth,auth-int", "auth"}, {"auth-int", "auth-int"}, {"auth-conf", "auth"},
               {"token", nullptr}};
  for (const Case& c : cases) {
    DigestState d = Challenge(std::string("realm=\"r\", nonce=\"n\", qop=\"") + c.qop + "\"", "u",
                              "p", "GET", "/");
    ByteString out;
    const int result = BuildDigestAuthorization(d, out, false);
    if (c.sent) {
      EXPECT_EQ(0, result);
      EXPECT_NE(-1, out.Find((std::string("qop=\"") + c.sent + "\"").c_str(), 0)) << c.qop;
    } else {
      EXPECT_EQ(1, result);
      EXPECT_STREQ("Digest authentication error: unknown qop value.", d.errorText.CStr());
      EXPECT_TRUE(out.IsEmpty());
    }
  }
}

TEST(DigestResponse, UnsupportedAlgorithmGivesNoResponse) {
  // An algorithm that is present but empty is refused, unlike a missing one, which falls back to
  // md5. MD5x shows that a matching prefix is not enough.
  for (const char* algorithm : {"SHA-512-256", "", "MD5x"}) {
    DigestState d = Challenge(std::string("realm=\"r\", nonce=\"n\", algorithm=\"") + algorithm +
                                  "\"",
                              "u", "p", "GET", "/");
    ByteString out;
    EXPECT_EQ(1, BuildDigestAuthorization(d, out, true)) << algorithm;
    EXPECT_STREQ("Digest authentication error: unsupported algorithm.", d.errorText.CStr());
    EXPECT_TRUE(out.IsEmpty());
  }
}

TEST(DigestResponse, QuotedValuesAreEscapedAndTheAlgorithmItemIsOptional) {
  // The backslash in the realm does not escape the quote after it, so the realm ends there and the
  // nonce is still found. Were the quote escaped, the realm would run on into the nonce parameter.
  DigestState d = Challenge("realm=\"a\\\", nonce=\"n\"", "us\"er\\", "p", "GET", "/x");
  const std::string withAlgorithm = Build(d, true);
  // Position 0 means the header starts with this text. The user's quote and backslash each gain a
  // backslash on the way out.
  EXPECT_EQ(0u, withAlgorithm.find("Digest username=\"us\\\"er\\\\\""));
  EXPECT_NE(std::string::npos, withAlgorithm.find("algorithm=\"md5\""));
  EXPECT_EQ(std::string::npos, Build(d, false).find("algorithm"));
}

TEST(DigestResponse, NothingWithoutANonceOrAUser) {
  DigestState d = Challenge("realm=\"r\"", "u", "p", "GET", "/");
  // Build also expects result 0, so a missing nonce gives empty text and not an error.
  EXPECT_EQ("", Build(d, true));
  DigestState e = Challenge("realm=\"r\", nonce=\"n\"", "", "p", "GET", "/");
  EXPECT_EQ("", Build(e, true));
}

}  // namespace
}  // namespace tavrel

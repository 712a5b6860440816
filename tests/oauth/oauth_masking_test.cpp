#include "oauth/oauth_masking.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

std::string Masked(const char* text, const char* tag) {
  ByteString s(text);
  EXPECT_EQ(MaskLogText(s, tag), 0);
  return std::string(s.CStr(), s.Length());
}

TEST(OAuthMasking, FormSecretsInRequestBodies) {
  struct Case {
    const char* in;
    const char* out;
  } const kCases[] = {
      // The secret is masked, the '&' kept, and the code after it masked too.
      {"client_id=app&client_secret=s3cr3t&code=abc123",
       "client_id=app&client_secret=******&code=******"},
      // Every occurrence of the value anywhere in the text.
      {"password=hunter2 echo hunter2", "password=****** echo ******"},
      // A delimiter that ends the text is taken into the value.
      {"refresh_token=rt,", "refresh_token=******"},
      // A copy of the value before its field shortens the text; the next field is still found.
      {"x=LONGSECRETVALUE&client_secret=LONGSECRETVALUE&client_secret=short2",
       "x=******&client_secret=******&client_secret=******"},
      // Every occurrence of each name, not only the first.
      {"access_token=one&x=1&access_token=two", "access_token=******&x=1&access_token=******"},
      {"code_verifier=V3r-1f_x&assertion=jwt.a.b&device_code=DC9",
       "code_verifier=******&assertion=******&device_code=******"},
      {"client_assertion=ca\r\nid_token=it\tz", "client_assertion=******\r\nid_token=******\tz"},
      // Empty values and absent names change nothing.
      {"client_secret=&scope=mail", "client_secret=&scope=mail"},
      {"grant_type=client_credentials", "grant_type=client_credentials"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Masked(c.in, "RequestBody"), c.out) << c.in;
    EXPECT_EQ(Masked(c.in, "Info"), c.out) << c.in;
    EXPECT_EQ(Masked(c.in, "RequestHeaders"), c.out) << c.in;
  }
  EXPECT_EQ(Masked("client_secret=s3cr3t", "Other"), "client_secret=s3cr3t");
}

TEST(OAuthMasking, JSONSecretsInResponseBodies) {
  struct Case {
    const char* in;
    const char* out;
  } const kCases[] = {
      {R"({"access_token":"at","token_type":"Bearer","refresh_token":"rt"})",
       R"({"access_token":"******","token_type":"Bearer","refresh_token":"******"})"},
      {R"({"id_token": "a.b.c", "device_code":"dc", "user_code":"UC"})",
       R"({"id_token": "******", "device_code":"******", "user_code":"UC"})"},
      {R"([{"access_token":"one"},{"access_token":"two"}])",
       R"([{"access_token":"******"},{"access_token":"******"}])"},
      // Blanks around the colon, as pretty printers write; an escaped quote inside the value.
      {"{\n  \"access_token\" : \"ya29.a\",\n  \"refresh_token\"\t:\"1//r\"\n}",
       "{\n  \"access_token\" : \"******\",\n  \"refresh_token\"\t:\"******\"\n}"},
      {R"({"access_token":"a\"b","x":1})", R"({"access_token":"******","x":1})"},
      // A value cut short (a body logged in pieces) is masked to the end of the piece.
      {R"({"access_token":"trunc)", R"({"access_token":"******)"},
      {R"({"access_token":)", R"({"access_token":)"},
      // A token endpoint that answers form-encoded.
      {"access_token=at&refresh_token=rt", "access_token=******&refresh_token=******"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Masked(c.in, "ResponseBody"), c.out) << c.in;
}

TEST(OAuthMasking, SecretNeverSurvivesAnyTag) {
  const char* kSecrets[] = {"S3cr3t+/=", "tok.en.value", "pa ss"};
  for (const char* secret : kSecrets) {
    std::string body = std::string("client_secret=") + secret + "&password=" + secret;
    std::string out = Masked(body.c_str(), "RequestBody");
    std::string firstPiece = std::string(secret).substr(0, std::string(secret).find(' '));
    EXPECT_EQ(out.find(firstPiece), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tavrel

#include "net/http/portable/secret_masking.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

std::string Form(const std::string& in) {
  ByteString text(in.data(), static_cast<int32_t>(in.size()));
  EXPECT_EQ(0, MaskFormFields(text, 0, false));
  return std::string(text.Data(), text.Length());
}

std::string JSON(const std::string& in, const char* name = nullptr) {
  ByteString text(in.data(), static_cast<int32_t>(in.size()));
  EXPECT_EQ(0, MaskJSONMembers(text, name ? &name : nullptr, name ? 1 : 0));
  return std::string(text.Data(), text.Length());
}

TEST(SecretMasking, FormFieldsOfTokenRequests) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"grant_type=refresh_token&refresh_token=rt1&client_id=app&client_secret=cs2",
       "grant_type=refresh_token&refresh_token=******&client_id=app&client_secret=******"},
      {"grant_type=password&username=u&password=p+w%26x",
       "grant_type=password&username=u&password=******"},
      {"grant_type=urn%3Aietf&assertion=a.b.c&scope=s",
       "grant_type=urn%3Aietf&assertion=******&scope=s"},
      {"code=C0de&redirect_uri=http%3A%2F%2Flocalhost&code_verifier=V",
       "code=******&redirect_uri=http%3A%2F%2Flocalhost&code_verifier=******"},
      // Names as the server decodes them, in any case.
      {"client%5Fsecret=cs&Password=pw", "client%5Fsecret=******&Password=******"},
      // A name that only ends in a secret's name is another field.
      {"zipcode=12345&mycode=1", "zipcode=12345&mycode=1"},
      {"", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(k.out, Form(k.in)) << k.in;
}

TEST(SecretMasking, JSONMembersByTheirStructure) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"access_token":"at","token_type":"Bearer","expires_in":3599,"refresh_token":"rt"})",
       R"({"access_token":"******","token_type":"Bearer","expires_in":3599,"refresh_token":"******"})"},
      // Pretty printers put blanks and line breaks around the colon.
      {"{\n  \"access_token\" : \"ya29.x\",\n  \"id_token\"\t:\n\"e.y.z\"\n}",
       "{\n  \"access_token\" : \"******\",\n  \"id_token\"\t:\n\"******\"\n}"},
      // An escaped quote is part of the value, not its end.
      {R"({"access_token":"a\"b\\\"c","x":"y"})", R"({"access_token":"******","x":"y"})"},
      // An escaped name is the same name.
      {R"({"access\u005ftoken":"at"})", R"({"access\u005ftoken":"******"})"},
      // A quoted name that is a value is no member; a member named like a value is.
      {R"({"note":"access_token","code":"c"})", R"({"note":"access_token","code":"******"})"},
      // A scalar; a value the text cuts short is masked to its end.
      {R"({"code":12345, "password":"cut)", R"({"code":******, "password":"******)"},
      // Members inside nested structures.
      {R"({"a":{"refresh_token":"r"},"b":[{"client_secret":"s"}]})",
       R"({"a":{"refresh_token":"******"},"b":[{"client_secret":"******"}]})"},
      {R"({"token_type":"Bearer"})", R"({"token_type":"Bearer"})"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.out, JSON(k.in)) << k.in;
  // With a list of names, only those.
  EXPECT_EQ(R"({"code":"c","id_token":"******"})",
            JSON(R"({"code":"c","id_token":"i"})", "id_token"));
}

}  // namespace
}  // namespace tavrel

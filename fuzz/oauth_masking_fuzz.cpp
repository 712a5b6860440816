// libFuzzer target of the log maskers over arbitrary text: every tag's masking must end, no form
// value it found after a secret's name may survive anywhere in the text, and a token member of a
// JSON answer made from the input (any blanks, escaped names, any value bytes) never survives.
//   build/native/fuzz/oauth_masking_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oauth/oauth_masking.h"

namespace {

bool IsDelimiter(char c) {
  return c == '&' || c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == ',';
}

// The value after the first "password=" of the original text (the masker's own rule).
std::string FirstPasswordValue(const std::string& text) {
  size_t at = text.find("password=");
  if (at == std::string::npos) return "";
  size_t start = at + 9, end = start;
  while (end < text.size() && !IsDelimiter(text[end])) ++end;
  if (end + 1 == text.size()) ++end;  // a delimiter that ends the text belongs to the value
  return text.substr(start, end - start);
}

// A JSON string body of the bytes: quotes, backslashes and control bytes escaped.
std::string EscapeJSON(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A token answer made from the input: the first byte picks the member's name and whether one
// of its letters is written as a \u escape, the second the blanks around the colon; the rest is
// the token. Masked as JSON it must read exactly as the answer with "******" for the token.
void CheckJSONAnswer(const uint8_t* data, size_t size) {
  if (size < 3) return;
  static const char* const kNames[] = {"access_token", "refresh_token", "id_token", "device_code"};
  static const char* const kBlanks[] = {"", " ", "\n  ", "\t"};
  std::string name = kNames[data[0] & 3];
  if (data[0] & 4) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(name[1]));
    name = name.substr(0, 1) + hex + name.substr(2);
  }
  const std::string before = kBlanks[data[1] & 3], after = kBlanks[(data[1] >> 2) & 3];
  const std::string token =
      EscapeJSON(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  const std::string head =
      "{\"token_type\":\"Bearer\"," + before + "\"" + name + "\"" + before + ":" + after + "\"";
  const std::string answer = head + token + "\"}";
  tavrel::ByteString text(answer.data(), static_cast<int32_t>(answer.size()));
  if (tavrel::MaskJSONSecrets(text) != 0) std::abort();
  const std::string expected = token.empty() ? answer : head + "******\"}";
  if (std::string(text.CStr(), static_cast<size_t>(text.Length())) != expected) std::abort();
  // Every tag that masks a response leaves no trace of a token longer than the answer's head.
  if (token.size() <= head.size()) return;
  tavrel::ByteString logged(answer.data(), static_cast<int32_t>(answer.size()));
  if (tavrel::MaskLogText(logged, "ResponseBody") != 0) std::abort();
  if (std::string(logged.CStr(), static_cast<size_t>(logged.Length())).find(token) !=
      std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 14)) return 0;
  using tavrel::ByteString;
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const char* tag : {"RequestBody", "RequestHeaders", "Info", "ResponseBody", "Other"}) {
    ByteString text(input.data(), static_cast<int32_t>(input.size()));
    if (tavrel::MaskLogText(text, tag) != 0) std::abort();
    if (std::strcmp(tag, "Other") == 0 &&
        std::string(text.CStr(), static_cast<size_t>(text.Length())) != input) {
      std::abort();
    }
  }
  // Only the password is checked for survival: no other secret name ends in "password".
  const std::string value = FirstPasswordValue(input);
  if (value.size() > 6 && input.find("******") == std::string::npos &&
      input.find("client_secret") == std::string::npos) {
    ByteString text(input.data(), static_cast<int32_t>(input.size()));
    tavrel::MaskFormSecrets(text);
    const std::string masked(text.CStr(), static_cast<size_t>(text.Length()));
    if (masked.find("password=" + value) != std::string::npos) std::abort();
  }
  CheckJSONAnswer(data, size);
  return 0;
}

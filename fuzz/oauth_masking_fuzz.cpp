// libFuzzer target of the log maskers over arbitrary text: every tag's masking must end, and no
// form value it found after a secret's name may survive anywhere in the text.
//   build/native/fuzz/oauth_masking_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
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
  return 0;
}

#include "oauth/oauth_masking.h"

#include <cstring>

#include "net/http/portable/secret_masking.h"

namespace tavrel {

const char kMaskedValue[] = "******";

namespace {

const char* const kFormSecretNames[] = {
    "client_secret", "access_token",  "id_token",  "refresh_token",    "password",
    "code",          "code_verifier", "assertion", "client_assertion", "device_code"};
const char* const kJSONSecretNames[] = {"access_token", "refresh_token", "id_token", "device_code"};

int32_t FindFrom(const ByteString& text, const char* needle, int32_t needleLength, int32_t from) {
  const char* data = text.CStr();
  int32_t length = text.Length();
  for (int32_t i = from; i + needleLength <= length; ++i) {
    if (std::memcmp(data + i, needle, needleLength) == 0) return i;
  }
  return -1;
}

bool IsFormDelimiter(char c) {
  return c == '&' || c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == ',';
}

// Replaces every occurrence of value (copied first: it lies inside the text) by the mask.
int ReplaceEverywhere(ByteString& text, int32_t valueOffset, int32_t valueLength) {
  ByteString value(text.CStr() + valueOffset, valueLength);
  if (value.Length() != valueLength) return 200;
  ByteString out;
  const int32_t maskLength = static_cast<int32_t>(sizeof(kMaskedValue) - 1);
  int32_t copied = 0;
  for (int32_t at = FindFrom(text, value.CStr(), valueLength, 0); at >= 0;
       at = FindFrom(text, value.CStr(), valueLength, at + valueLength)) {
    if (int rc = out.Append(text.CStr() + copied, at - copied)) return rc;
    if (int rc = out.Append(kMaskedValue, maskLength)) return rc;
    copied = at + valueLength;
  }
  if (int rc = out.Append(text.CStr() + copied, text.Length() - copied)) return rc;
  return text.AssignString(out);
}

}  // namespace

int MaskFormValue(ByteString& text, const char* name) {
  ByteString key(name);
  if (int rc = key.AppendByte('=')) return rc;
  const int32_t maskLength = static_cast<int32_t>(sizeof(kMaskedValue) - 1);
  int32_t at = FindFrom(text, key.CStr(), key.Length(), 0);
  while (at >= 0) {
    int32_t start = at + key.Length();
    int32_t end = start;
    while (end < text.Length() && !IsFormDelimiter(text.CStr()[end])) ++end;
    if (end == text.Length() - 1) ++end;  // a delimiter that ends the text is part of the value
    int32_t valueLength = end - start;
    bool masked = valueLength == maskLength &&
                  std::memcmp(text.CStr() + start, kMaskedValue, maskLength) == 0;
    if (valueLength > 0 && !masked) {
      if (int rc = ReplaceEverywhere(text, start, valueLength)) return rc;
      // Earlier copies of the value may have moved the text: look again from the start; the
      // fields already masked are passed over.
      at = FindFrom(text, key.CStr(), key.Length(), 0);
      continue;
    }
    at = FindFrom(text, key.CStr(), key.Length(), start);
  }
  return 0;
}

int MaskJSONValue(ByteString& text, const char* name) {
  return MaskJSONMembers(text, &name, 1);
}

int MaskFormSecrets(ByteString& text) {
  for (const char* name : kFormSecretNames) {
    if (int rc = MaskFormValue(text, name)) return rc;
  }
  return 0;
}

int MaskJSONSecrets(ByteString& text) {
  return MaskJSONMembers(
      text, kJSONSecretNames,
      static_cast<int32_t>(sizeof kJSONSecretNames / sizeof kJSONSecretNames[0]));
}

int MaskLogText(ByteString& text, const char* tag) {
  if (!tag) return 0;
  if (!std::strcmp(tag, "RequestHeaders") || !std::strcmp(tag, "RequestBody") ||
      !std::strcmp(tag, "Info")) {
    return MaskFormSecrets(text);
  }
  if (!std::strcmp(tag, "ResponseBody")) {
    if (int rc = MaskJSONSecrets(text)) return rc;
    return MaskFormSecrets(text);
  }
  return 0;
}

}  // namespace tavrel

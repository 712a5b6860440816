#include "net/http/portable/secret_masking.h"

#include <cstring>

#include "net/http/portable/http_text.h"

namespace tavrel {

const char kSecretMask[] = "******";

namespace {

constexpr int32_t kMaskLength = sizeof kSecretMask - 1;
// Longer than any secret's name: a longer name is compared no further.
constexpr int32_t kNameLimit = 40;

const char* const kSecretParameters[] = {
    "access_token",  "id_token",         "refresh_token", "code",        "code_verifier",
    "client_secret", "client_assertion", "assertion",     "device_code", "password"};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsJSONBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A form name as the server reads it ('+' a blank, %XX its byte); false when it is too long.
bool DecodeFormName(const char* data, int32_t length, char* out, int32_t* outLength) {
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (n == kNameLimit) return false;
    char c = data[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < length && HexValue(data[i + 1]) >= 0 &&
               HexValue(data[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(data[i + 1]) * 16 + HexValue(data[i + 2]));
      i += 2;
    }
    out[n++] = c;
  }
  *outLength = n;
  return true;
}

// The index of the closing quote of the JSON string opened at open, or the text's length.
int32_t StringEnd(const char* data, int32_t length, int32_t open) {
  for (int32_t i = open + 1; i < length; ++i) {
    if (data[i] == '\\') {
      ++i;
    } else if (data[i] == '"') {
      return i;
    }
  }
  return length;
}

// A JSON name as the parser reads it (its escapes resolved; \u escapes of one byte only, which
// is all a secret's name holds); false when it is too long or holds another escape.
bool DecodeJSONName(const char* data, int32_t length, char* out, int32_t* outLength) {
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (n == kNameLimit) return false;
    char c = data[i];
    if (c == '\\' && i + 1 < length) {
      const char e = data[++i];
      if (e == 'u') {
        if (i + 4 >= length) return false;
        int value = 0;
        for (int k = 1; k <= 4; ++k) {
          const int h = HexValue(data[i + k]);
          if (h < 0) return false;
          value = value * 16 + h;
        }
        if (value > 0x7f) return false;
        c = static_cast<char>(value);
        i += 4;
      } else {
        c = e;  // \" \\ \/ and the control escapes, none of which a secret's name holds
      }
    }
    out[n++] = c;
  }
  *outLength = n;
  return true;
}

bool NameIsSecret(const char* name, int32_t length, const char* const* names, int32_t count) {
  if (!names) return IsSecretParameter(name, length);
  for (int32_t i = 0; i < count; ++i)
    if (http::EqualsNoCase(name, length, names[i], static_cast<int32_t>(std::strlen(names[i]))))
      return true;
  return false;
}

}  // namespace

bool IsSecretParameter(const char* name, int32_t length) {
  for (const char* secret : kSecretParameters)
    if (http::EqualsNoCase(name, length, secret, static_cast<int32_t>(std::strlen(secret))))
      return true;
  return false;
}

int MaskFormFields(ByteString& text, int32_t from, bool stopAtHash) {
  // One pass into a copy: a body of many secret fields costs no more than its length.
  const char* data = text.Data();
  const int32_t length = text.Length();
  ByteString out;
  int32_t copied = 0;
  int32_t i = from;
  while (i < length) {
    int32_t end = i;
    while (end < length && data[end] != '&' && !(stopAtHash && data[end] == '#')) ++end;
    int32_t equals = i;
    while (equals < end && data[equals] != '=') ++equals;
    char name[kNameLimit];
    int32_t nameLength = 0;
    if (equals < end && DecodeFormName(data + i, equals - i, name, &nameLength) &&
        IsSecretParameter(name, nameLength)) {
      if (int result = out.Append(data + copied, equals + 1 - copied)) return result;
      if (int result = out.Append(kSecretMask, kMaskLength)) return result;
      copied = end;
    }
    if (stopAtHash && end < length && data[end] == '#') break;
    i = end + 1;
  }
  if (copied == 0) return 0;
  if (int result = out.Append(data + copied, length - copied)) return result;
  return text.AssignString(out);
}

int MaskJSONMembers(ByteString& text, const char* const* names, int32_t count) {
  const char* data = text.Data();
  const int32_t length = text.Length();
  ByteString out;
  int32_t copied = 0;
  int32_t i = 0;
  while (i < length) {
    if (data[i] != '"') {
      ++i;
      continue;
    }
    const int32_t close = StringEnd(data, length, i);
    if (close == length) break;
    int32_t k = close + 1;
    while (k < length && IsJSONBlank(data[k])) ++k;
    char name[kNameLimit];
    int32_t nameLength = 0;
    if (k == length || data[k] != ':' ||
        !DecodeJSONName(data + i + 1, close - i - 1, name, &nameLength) ||
        !NameIsSecret(name, nameLength, names, count)) {
      i = close + 1;
      continue;
    }
    ++k;
    while (k < length && IsJSONBlank(data[k])) ++k;
    if (k == length || data[k] == '{' || data[k] == '[') {
      // Nothing yet, or a structure whose own members are looked at in turn.
      i = k;
      continue;
    }
    int32_t valueStart = k, valueEnd = k;
    if (data[k] == '"') {
      valueStart = k + 1;
      valueEnd = StringEnd(data, length, k);
    } else {
      while (valueEnd < length && !IsJSONBlank(data[valueEnd]) && data[valueEnd] != ',' &&
             data[valueEnd] != '}' && data[valueEnd] != ']')
        ++valueEnd;
    }
    if (valueEnd > valueStart) {
      if (int result = out.Append(data + copied, valueStart - copied)) return result;
      if (int result = out.Append(kSecretMask, kMaskLength)) return result;
      copied = valueEnd;
    }
    i = data[k] == '"' ? valueEnd + 1 : valueEnd;
  }
  if (copied == 0) return 0;
  if (int result = out.Append(data + copied, length - copied)) return result;
  return text.AssignString(out);
}

}  // namespace tavrel

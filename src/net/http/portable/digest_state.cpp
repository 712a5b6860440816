#include "net/http/portable/digest_state.h"

#include "crypto/random_source.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

const char* HTTPAuthSchemeName(int32_t scheme) {
  static const char* const kNames[] = {"Basic",     "Digest", "Proprietary", "None",  "NTLM",
                                       "Negotiate", "OAuth",  "Automatic",   "Values"};
  return scheme >= 0 && scheme < 9 ? kNames[scheme] : "";
}

void DigestState::ResetChallenge() {
  realm.Clear();
  qop.Clear();
  nonce.Clear();
  cnonce.Clear();
  opaque.Clear();
  algorithm.AssignCStr("md5");
  nonceCount = 0;
}

void DigestState::Reset() {
  ResetChallenge();
  user.Clear();
  password.Clear();
  requestURI.Clear();
  method.Clear();
  entityBody.Clear();
  errorText.Clear();
}

int DigestState::SetRequest(const char* methodText, const char* uri, const void* body,
                            int32_t bodyLength) {
  int result = method.AssignCStr(methodText ? methodText : "");
  if (!result) result = requestURI.AssignCStr(uri ? uri : "");
  return result ? result : entityBody.Assign(body, body ? bodyLength : 0);
}

int DigestState::ParseChallenge(const char* text, int32_t length) {
  ResetChallenge();
  int32_t i = 0;
  while (i < length) {
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    if (i >= length) break;
    int32_t nameStart = i;
    while (i < length && text[i] != '=') ++i;
    int32_t nameEnd = i;
    while (nameEnd > nameStart && (text[nameEnd - 1] == ' ' || text[nameEnd - 1] == '\t'))
      --nameEnd;
    if (i < length) ++i;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    int32_t valueStart = i;
    int32_t valueEnd = i;
    if (i < length && text[i] == '"') {
      valueStart = ++i;
      while (i < length && text[i] != '"') ++i;
      valueEnd = i;
      if (i < length) ++i;
      while (i < length && text[i] != ',') ++i;
    } else {
      while (i < length && text[i] != ',') ++i;
      valueEnd = i;
      while (valueEnd > valueStart && text[valueEnd - 1] == ' ') --valueEnd;
    }
    if (i < length) ++i;  // the comma
    const char* name = text + nameStart;
    int32_t nameLength = nameEnd - nameStart;
    ShortString* field = nullptr;
    if (http::EqualsNoCase(name, nameLength, "realm", 5)) field = &realm;
    if (http::EqualsNoCase(name, nameLength, "qop", 3)) field = &qop;
    if (http::EqualsNoCase(name, nameLength, "algorithm", 9)) field = &algorithm;
    if (http::EqualsNoCase(name, nameLength, "nonce", 5)) field = &nonce;
    if (http::EqualsNoCase(name, nameLength, "opaque", 6)) field = &opaque;
    if (field) {
      int result = field->Assign(text + valueStart, valueEnd - valueStart);
      if (result) return result;
    }
  }
  if (qop.StartsWith("auth,"))
    qop.AssignCStr("auth");
  else if (qop.Contains("auth-int"))
    qop.AssignCStr("auth-int");
  else if (qop.Contains("auth"))
    qop.AssignCStr("auth");
  nonceCount = 0;
  if (qop.IsEmpty()) return 0;
  uint8_t random[4];
  int result = FillRandom(random, 0, 4);
  if (result) return result;
  static const char kHex[] = "0123456789abcdef";
  char digits[8];
  for (int k = 0; k < 4; ++k) {
    digits[2 * k] = kHex[random[k] >> 4];
    digits[2 * k + 1] = kHex[random[k] & 15];
  }
  return cnonce.Assign(digits, 8);
}

int NegotiateTokenText(const void* token, int32_t length, bool asText, ByteString& out) {
  out.Clear();
  if (!asText) return out.Assign(token, length);
  return out.AppendBase64(token, length, false, 0, false);
}

}  // namespace tavrel

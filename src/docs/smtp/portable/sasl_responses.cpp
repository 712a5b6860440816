#include "docs/smtp/portable/sasl_responses.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "crypto/crypto_provider.h"

namespace tavrel {

namespace {

int Encode(ByteString& out, const ByteString& plain) {
  out.Clear();
  const int r = Base64Encode(out, plain.Data(), plain.Length(), false, 0, false);
  return r != 0 ? 200 : 0;
}

int Length(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}

}  // namespace

int SASLPlainResponse(ByteString& out, const char* authorizationIdentity, const char* user,
                      const char* password) {
  ByteString plain;
  plain.Append(authorizationIdentity ? authorizationIdentity : "", Length(authorizationIdentity));
  plain.AppendByte(0);
  plain.Append(user ? user : "", Length(user));
  plain.AppendByte(0);
  if (plain.Append(password ? password : "", Length(password)) != 0) return 200;
  const int r = Encode(out, plain);
  plain.Clear();
  return r;
}

int SASLXOAuth2Response(ByteString& out, const char* user, const char* token) {
  ByteString plain;
  plain.AppendCStr("user=");
  plain.AppendCStr(user ? user : "");
  plain.AppendByte(1);
  plain.AppendCStr("auth=");
  if (!token || !std::strstr(token, "Bearer ")) plain.AppendCStr("Bearer ");
  plain.AppendCStr(token ? token : "");
  plain.AppendByte(1);
  if (plain.AppendByte(1) != 0) return 200;
  const int r = Encode(out, plain);
  plain.Clear();
  return r;
}

int DecodeSASLChallenge(ByteString& out, const char* text, int32_t length) {
  while (length > 0 && (*text == ' ' || *text == '\t')) ++text, --length;
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
  if (out.Assign(text, length) != 0) return 200;
  return Base64Decode(out, false, true, false) == 0 ? 0 : -1;
}

int CramMD5Response(ByteString& out, const char* user, const char* password,
                    const char* challengeBase64, int32_t challengeLength) {
  ByteString challenge;
  if (int r = DecodeSASLChallenge(challenge, challengeBase64, challengeLength)) return r;
  ByteString mac;
  if (int r = ComputeHMACByName("HMAC-MD5", password ? password : "", Length(password),
                                challenge.Data(), challenge.Length(), mac))
    return r;
  ByteString plain;
  plain.AppendCStr(user ? user : "");
  plain.AppendByte(' ');
  if (HexEncode(plain, mac.Data(), mac.Length()) != 0) return 200;
  return Encode(out, plain);
}

}  // namespace tavrel

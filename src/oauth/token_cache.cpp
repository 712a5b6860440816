#include "oauth/token_cache.h"

#include <cstdio>
#include <cstring>

#include "core/text/text_utils.h"
#include "crypto/crypto_provider.h"

namespace tavrel {

int AppendNameValueLine(ByteString& out, const char* name, const char* value) {
  int rc = out.AppendCStr(name);
  if (!rc) rc = out.AppendByte('=');
  if (!rc) rc = out.AppendCStr(value ? value : "");
  if (!rc) rc = out.AppendCStr("\r\n");
  return rc;
}

namespace {

int AppendIntLine(ByteString& out, const char* name, int32_t value) {
  char line[64];
  std::snprintf(line, sizeof(line), "%s=%d\r\n", name, static_cast<int>(value));
  return out.AppendCStr(line);
}

}  // namespace

int FormatCacheKey(const TokenCacheSettings& s, ByteString& out) {
  out.Clear();
  // The certificate store may hold a private key: the key carries its digest only.
  ByteString storeDigest, storeHex;
  if (s.jwtCertStoreLength > 0) {
    if (int rc = ComputeHashByName("SHA256", s.jwtCertStore, s.jwtCertStoreLength, storeDigest)) {
      return rc;
    }
    if (int rc = storeHex.AppendHexBytes(storeDigest.CStr(), storeDigest.Length())) return rc;
  }
  int rc = AppendIntLine(out, "OauthGrantType", s.grantType);
  if (!rc) rc = AppendNameValueLine(out, "OauthClientID", s.clientId);
  if (!rc) rc = AppendNameValueLine(out, "OauthClientSecret", s.clientSecret);
  if (!rc) rc = AppendNameValueLine(out, "OauthServerAuthURL", s.serverAuthURL);
  if (!rc) rc = AppendNameValueLine(out, "OauthServerTokenURL", s.serverTokenURL);
  if (!rc) rc = AppendNameValueLine(out, "OauthAuthorizationScope", s.scope);
  if (!rc) rc = AppendIntLine(out, "OauthClientProfile", s.clientProfile);
  if (!rc) rc = AppendNameValueLine(out, "OauthUsername", s.username);
  if (!rc) rc = AppendNameValueLine(out, "OauthJWTIssuer", s.jwtIssuer);
  if (!rc) rc = AppendNameValueLine(out, "OauthJWTSubject", s.jwtSubject);
  if (!rc) rc = AppendNameValueLine(out, "OauthJWTAudience", s.jwtAudience);
  if (!rc) rc = AppendIntLine(out, "OauthJWTServiceProvider", s.jwtServiceProvider);
  if (!rc) rc = AppendIntLine(out, "OauthJWTCertStoreType", s.jwtCertStoreType);
  if (!rc) rc = AppendNameValueLine(out, "OauthJWTCertSubject", s.jwtCertSubject);
  if (!rc) rc = AppendNameValueLine(out, "OauthJWTCertStoreSHA256", storeHex.CStr());
  return rc;
}

bool IsTokenFresh(int64_t timestamp, int64_t lifetime, int64_t now) {
  return static_cast<double>(timestamp) + 0.9 * static_cast<double>(lifetime) >
         static_cast<double>(now);
}

int32_t TokenCache::IndexOf(const ByteString& key) const {
  for (int32_t i = 0; i < keys_.Count(); ++i) {
    if (keys_.ItemLength(i) == key.Length() &&
        std::memcmp(keys_.Item(i), key.CStr(), key.Length()) == 0) {
      return i;
    }
  }
  return -1;
}

int TokenCache::Find(const ByteString& key, CachedToken& out) const {
  out.token.Clear();
  out.refreshToken.Clear();
  out.timestamp = out.lifetime = 0;
  int32_t at = IndexOf(key);
  if (at < 0) return 0;
  int rc = out.token.AssignCStr(values_.Item(4 * at));
  if (!rc) rc = out.refreshToken.AssignCStr(values_.Item(4 * at + 1));
  out.timestamp = StrToInt64(values_.Item(4 * at + 2));
  out.lifetime = StrToInt64(values_.Item(4 * at + 3));
  return rc;
}

int TokenCache::Store(const ByteString& key, const char* token, const char* refreshToken,
                      int64_t timestamp, int64_t lifetime) {
  int32_t at = IndexOf(key);
  if (at >= 0) {
    if (int rc = keys_.RemoveAt(at)) return rc;
    for (int i = 0; i < 4; ++i) {
      if (int rc = values_.RemoveAt(4 * at)) return rc;
    }
  }
  int rc = keys_.Append(key.CStr(), key.Length());
  if (!rc) rc = values_.AppendCStr(token ? token : "");
  if (!rc) rc = values_.AppendCStr(refreshToken ? refreshToken : "");
  if (!rc) rc = values_.AppendInt64(timestamp);
  if (!rc) rc = values_.AppendInt64(lifetime);
  return rc;
}

int TokenCache::Clear() {
  int rc = keys_.SetCount(0);
  if (!rc) rc = values_.SetCount(0);
  return rc;
}

}  // namespace tavrel

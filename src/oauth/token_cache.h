// The token cache of an OAuth client: per set of client settings, the last token, its refresh
// token, when it was received and its lifetime. In memory only.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// The settings that select a cache entry. A secret or key never goes into the key as text.
struct TokenCacheSettings {
  int32_t grantType = 0;
  const char* clientId = "";
  const char* clientSecret = "";
  const char* serverAuthURL = "";
  const char* serverTokenURL = "";
  const char* scope = "";
  int32_t clientProfile = 0;
  const char* username = "";
  const char* jwtIssuer = "";
  const char* jwtSubject = "";
  const char* jwtAudience = "";
  int32_t jwtServiceProvider = 0;
  int32_t jwtCertStoreType = 0;
  const char* jwtCertSubject = "";
  const char* jwtCertStore = "";
  int32_t jwtCertStoreLength = 0;
};

// "name=value\r\n".
int AppendNameValueLine(ByteString& out, const char* name, const char* value);
int FormatCacheKey(const TokenCacheSettings& settings, ByteString& out);

struct CachedToken {
  WipingString token;
  WipingString refreshToken;
  int64_t timestamp = 0;
  int64_t lifetime = 0;
};

// timestamp + 0.9 * lifetime > now, in double precision.
bool IsTokenFresh(int64_t timestamp, int64_t lifetime, int64_t now);

class TokenCache {
 public:
  // The entry of the key (exact comparison), or empty texts and zeros.
  int Find(const ByteString& key, CachedToken& out) const;
  // Replaces the entry of the key, or appends one.
  int Store(const ByteString& key, const char* token, const char* refreshToken, int64_t timestamp,
            int64_t lifetime);
  int Clear();
  int32_t Count() const { return keys_.Count(); }

 private:
  int32_t IndexOf(const ByteString& key) const;

  StringList keys_;
  StringList values_;  // four per key: token, refresh token, timestamp, lifetime
};

}  // namespace tavrel

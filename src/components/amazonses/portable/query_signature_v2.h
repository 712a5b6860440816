// The AWS query signature version 2: the request's parameters, sorted and encoded, signed with
// HMAC-SHA1 over the verb, host and path of the endpoint, and appended to the request URL with
// the signature.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

class QuerySignatureParams {
 public:
  void Clear();
  int Add(const char* name, const char* value);
  int AddCounted(const char* name, int32_t nameLength, const char* value, int32_t valueLength);
  // "Timestamp" with the minute time stamp of the instant.
  int AddTimestamp(int64_t unixMs);
  int SetSigningKey(const char* key);

  // Sorts the pairs (names, then values, in byte order) and joins name=value pairs, both
  // encoded with the unreserved set, by "&".
  int CanonicalString(ByteString& out);
  // The sorted pairs as they are sent: the same encoded form as the canonical string, so what
  // the receiver rebuilds from the request equals what was signed.
  int QueryString(ByteString& out) const;
  // verb LF host LF path LF canonical, the host and path taken from endpointURL ("/" when it has
  // no path).
  static int StringToSign(const char* endpointURL, const ByteString& canonical, const char* verb,
                          ByteString& out);
  // Base64 of HMAC-SHA1 over the string to sign.
  int Sign(const char* endpointURL, const ByteString& canonical, ByteString& signature,
           const char* verb);
  // Appends the sorted query and "&Signature=" with the encoded signature to requestURL.
  int AppendSignedQuery(const char* endpointURL, ByteString& requestURL, const char* verb);

  const StringList& Names() const { return names_; }
  const StringList& Values() const { return values_; }

 private:
  StringList names_;
  StringList values_;
  WipingString key_;
  int32_t spare_ = 0;
};

}  // namespace tavrel

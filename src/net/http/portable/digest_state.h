// DigestState: the Digest authentication state of one target (server, proxy or CONNECT
// tunnel): the challenge's parameters and the request parts the response is computed over.
// Also the authentication scheme numbers with their names and the token text of Negotiate.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

enum HTTPAuthScheme : uint8_t {
  kAuthBasic = 0,
  kAuthDigest = 1,
  kAuthProprietary = 2,
  kAuthNone = 3,
  kAuthNTLM = 4,
  kAuthNegotiate = 5,
  kAuthOAuth = 6,
  kAuthAutomatic = 7,
  kAuthValues = 8,
};

// "Basic", "Digest", ..., "Values"; the empty text for any other number.
const char* HTTPAuthSchemeName(int32_t scheme);

class DigestState {
 public:
  DigestState() { Reset(); }

  // Challenge parameters emptied, algorithm "md5", nonce count 0.
  void ResetChallenge();
  // ResetChallenge, then the user, password, request parts and error text emptied.
  void Reset();
  int SetRequest(const char* method, const char* uri, const void* body, int32_t bodyLength);
  // Reads the parameters of a challenge (the text after "Digest "). With a qop, the cnonce
  // becomes eight lower-case hexadecimal digits from the random source. Returns 0 or the first
  // failure (the fields read so far stay).
  int ParseChallenge(const char* text, int32_t length);

  ShortString realm;
  ShortString qop;
  ShortString algorithm;
  ShortString nonce;
  ShortString cnonce;
  ShortString opaque;
  uint32_t nonceCount = 0;
  ShortString user;
  ShortString password;
  ByteString requestURI;
  ShortString method;
  ByteString entityBody;
  ByteString errorText;
};

// A Negotiate token as it goes into headers: base64 without line breaks when text tokens are
// asked for, else the raw bytes.
int NegotiateTokenText(const void* token, int32_t length, bool asText, ByteString& out);

}  // namespace tavrel

// The client's payloads of the SASL mechanisms the SMTP client speaks, each base64 encoded as
// it goes after "AUTH <mechanism> " or on a line of its own.
#pragma once

#include "core/text/byte_string.h"

namespace tavrel {

// PLAIN (RFC 4616): authorization identity, NUL, user, NUL, password.
int SASLPlainResponse(ByteString& out, const char* authorizationIdentity, const char* user,
                      const char* password);
// XOAUTH2: "user=" user 0x01 "auth=Bearer " token 0x01 0x01; "Bearer " is left out when the
// token already holds it.
int SASLXOAuth2Response(ByteString& out, const char* user, const char* token);
// CRAM-MD5 (RFC 2195): user, a space and the lower-case hex HMAC-MD5 of the challenge (base64 as
// the server sent it) keyed with the password. 0, 200, or -1 for a challenge that is not base64.
int CramMD5Response(ByteString& out, const char* user, const char* password,
                    const char* challengeBase64, int32_t challengeLength);
// The text of a base64 server challenge ("334 " and spaces already taken off); -1 when it is
// not base64.
int DecodeSASLChallenge(ByteString& out, const char* text, int32_t length);

}  // namespace tavrel

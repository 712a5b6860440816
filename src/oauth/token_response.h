// The answer of a token endpoint: a JSON object whose members become received parameters, and
// the token fields read from them. A JWT access token's payload is decoded and parsed too.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/json/json_document.h"
#include "oauth/oauth_params.h"

namespace tavrel {

constexpr int kResultTokenEndpointError = 811;
extern const char kUnexpectedResponsePrefix[];  // "Unexpected response: "

enum OAuthTokenType : int32_t { kTokenBearer = 0, kTokenMAC = 1 };

struct OAuthTokenFields {
  ByteString accessToken;
  ByteString refreshToken;
  ByteString jwtPayload;
  int32_t tokenType = kTokenBearer;
  int32_t accessTokenExpiration = 1000;
};

// "Bearer" or "MAC" without case; any other text leaves the type.
void SetTokenType(OAuthTokenFields& fields, const char* name);
// "Bearer", "MAC" or "Unknown".
const char* TokenTypeName(int32_t type);
// An empty text leaves the lifetime; otherwise its decimal value, held within 0..2^31-1.
void SetAccessTokenExpiration(OAuthTokenFields& fields, const char* text);

// Resets the document for an answer: BuildDOM on, StringProcessingOptions 3.
int PrepareAnswerDocument(JSONDocument& document);
// "Unexpected response: " and the body, its secrets masked, into errorText.
int UnexpectedResponseText(const char* body, int32_t length, ByteString& errorText);

// Empties params, then reads the body. A body that is not a JSON object sets errorText to
// "Unexpected response: " and the body with its secrets masked, and returns 811. A body that
// does not parse whole returns the parser's code with its text in errorText, and nothing of it
// is read. A JWT access token whose payload does not parse returns the payload document's code.
int ReadTokenResponse(const char* body, int32_t length, JSONDocument& response, JSONDocument& jwt,
                      OAuthParams& params, OAuthTokenFields& fields, ByteString& errorText);

// After a response that was read: 0 without a received "error", else 811 with "Error: " and the
// error (and ", description: " and the description when withDescription is set and one came).
int TokenErrorResult(const OAuthParams& params, bool withDescription, ByteString& errorText);

}  // namespace tavrel

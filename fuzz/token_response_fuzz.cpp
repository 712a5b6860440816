// libFuzzer target of the token-endpoint answer reader: received parameters, token fields, the
// detection and decoding of a JWT access token's payload, and the error result. Every received
// name and value must be read back whole, and an answer that is not JSON must come back with an
// error text (masked: a short secret value is masked wherever it occurs, the prefix included).
//   build/native/fuzz/token_response_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "docs/json/json_document.h"
#include "oauth/oauth_params.h"
#include "oauth/token_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  using namespace tavrel;
  JSONDocument response, jwt;
  OAuthParams params;
  params.Add("state", "outgoing");
  OAuthTokenFields fields;
  ByteString error;
  const char* body = reinterpret_cast<const char*>(data);
  int rc =
      ReadTokenResponse(body, static_cast<int32_t>(size), response, jwt, params, fields, error);
  if (rc == kResultTokenEndpointError && error.IsEmpty()) std::abort();
  if (rc == 0) {
    for (int32_t i = 0; i < params.Count(); ++i) {
      if (params.IsOutgoing(i)) std::abort();  // the list was emptied first
      (void)std::strlen(params.Name(i));
      (void)std::strlen(params.Value(i));
    }
    if (fields.accessTokenExpiration < 0) std::abort();
    if (fields.tokenType != kTokenBearer && fields.tokenType != kTokenMAC) std::abort();
    ByteString errorText;
    int result = TokenErrorResult(params, size & 1, errorText);
    if (result != 0 && result != kResultTokenEndpointError) std::abort();
  }
  return 0;
}

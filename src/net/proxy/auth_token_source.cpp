#include "net/proxy/auth_token_source.h"

namespace tavrel {

const char kNoAuthPackageText[] =
    "No security package is available for NTLM or Negotiate authentication.";

namespace {
constinit UnavailableAuthTokens gNoAuthTokens;
}  // namespace

AuthTokenSource& NoAuthTokens() {
  return gNoAuthTokens;
}

}  // namespace tavrel

/*
 * Holds the two error texts and the single fallback token source, built at compile time, that
 * NoAuthTokens hands out by reference.
 */
#include "net/proxy/auth_token_source.h"

namespace tavrel {

const char kNoKerberosText[] = "No Kerberos client is available for Negotiate authentication.";

const char kNoAuthPackageText[] =
    "No security package is available for NTLM or Negotiate authentication.";

namespace {
constinit UnavailableAuthTokens gNoAuthTokens;
}  // namespace

AuthTokenSource& NoAuthTokens() {
  return gNoAuthTokens;
}

}  // namespace tavrel

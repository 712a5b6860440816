// PKCE (RFC 7636): a fresh code verifier of 32 random bytes and its challenge.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

enum PKCEMethod : int32_t { kPKCEOff = 0, kPKCEPlain = 1, kPKCES256 = 2 };

// The source of the verifier's bytes; tests replace it to feed known octets. Null restores
// the process random source.
using PKCERandomBytes = int (*)(int32_t count, ByteString& out);
void SetPKCERandomBytesForTesting(PKCERandomBytes source);

// Empties both texts, makes a new verifier and returns the challenge for the method: the
// verifier itself (plain), base64url(SHA-256(verifier)) (S256), or an empty text for any other
// method or any failure.
const char* MakePKCEChallenge(int32_t method, ByteString& verifier, ByteString& challenge);

}  // namespace tavrel

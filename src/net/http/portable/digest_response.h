// The Digest authorization value (RFC 2617, RFC 7616) of a DigestState whose challenge has been
// read: MD5, MD5-sess, SHA-256 and SHA-256-sess, qop auth and auth-int.
#pragma once

#include "core/text/byte_string.h"
#include "net/http/portable/digest_state.h"

namespace tavrel {

constexpr int kResultDigestFailed = 151;

// out := "Digest username=..., response=..." (empty without a nonce or a user). Each call counts
// the nonce once more. withAlgorithm adds the algorithm item (the server's header; the proxy's
// leaves it out). Returns 0, or 1 with the failure in record.errorText.
int BuildDigestAuthorization(DigestState& record, ByteString& out, bool withAlgorithm);

}  // namespace tavrel

// The HkdfLabel structure of TLS 1.3 (RFC 8446 7.1) and the expansion through it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// 2-byte length, 1-byte length of prefix and label, prefix, label, 1-byte context length,
// context; into out (replaced).
int BuildHkdfLabel(int32_t length, const char* prefix, const char* label, const ByteString& context,
                   ByteString& out);

// HKDF-Expand-Label(secret, label, context, length) with the "tls13 " prefix, over the HMAC
// of the PRF hash (1 SHA-256, 2 SHA-384).
int HKDFExpandLabel(int32_t prfHash, const ByteString& secret, const char* label,
                    const ByteString& context, int32_t length, ByteString& out);

}  // namespace tavrel

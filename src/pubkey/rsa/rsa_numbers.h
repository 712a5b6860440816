// Key parts as numbers.
#pragma once

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"

namespace tavrel {

// The unsigned big-endian bytes as a number (empty: zero).
int LoadNumber(const ByteString& bytes, BigInteger& out);

// True when every byte is zero (also for an empty part).
bool IsZeroNumber(const ByteString& part);

// Appends the bytes of a text of lower-case hexadecimal digit pairs.
int AppendHexBytes(const char* hex, ByteString& out);

}  // namespace tavrel

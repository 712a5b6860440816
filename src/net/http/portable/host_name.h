// The ASCII form of an international host name: every label with a byte above 127 (read as
// UTF-8) becomes "xn--" and its Punycode; ASCII labels stay as they are.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Returns 0, 200, 434 for text that is not UTF-8, or -1 when Punycode overflows.
int HostNameToASCII(const char* name, int32_t length, ByteString& out);

}  // namespace tavrel

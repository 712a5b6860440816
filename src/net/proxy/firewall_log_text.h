// The text of a firewall request or reply as the log shows it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Bytes 32 to 127, CR and LF stay; every other byte becomes "0x%x" of its value. With mask, the
// value of a Proxy-Authorization line keeps its scheme word and the rest becomes "******", and
// the password of a SOCKS 5 user and password request (with its length) becomes "******".
int FirewallLogText(const void* data, uint32_t n, bool mask, ByteString& out);

}  // namespace tavrel

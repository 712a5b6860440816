// Whether a host bypasses the proxy: the exception list of a connection (ProxyExceptionsList)
// or of the system (ProxyOverride), entries separated by ';'.
#pragma once

#include <cstdint>

namespace tavrel {

// An entry "scheme://" bypasses every host reached with that scheme, a decimal number every
// host on that port, a name that host exactly, a pattern with '*' the hosts it matches (ASCII
// case-insensitive). An empty host bypasses whenever the list has an entry.
bool MatchProxyExceptions(const char* list, const char* host, int32_t port, const char* scheme);

}  // namespace tavrel

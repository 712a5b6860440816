// The tables of the WinINet request path: the texts of WinINet's status callback, the mapping
// of SSLSecurityFlags to WinINet's security flags, and the texts of WinINet's error codes.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr uint32_t kWinINetIgnoreCertDateInvalid = 0x2000;
constexpr uint32_t kWinINetIgnoreUnknownCA = 0x100;
constexpr uint32_t kWinINetIgnoreWrongUsage = 0x200;
constexpr uint32_t kWinINetIgnoreRevocation = 0x80;
constexpr uint32_t kWinINetIgnoreCertCNInvalid = 0x1000;

// The text of a status code (for 200 by the state value that info points to; info may be null);
// null for the codes that give no text and no event (43, 60, 70).
const char* WinINetStatusText(uint32_t status, const void* info);

struct WinINetSecurity {
  uint32_t flags = 0;         // SECURITY_FLAG_IGNORE_* for INTERNET_OPTION_SECURITY_FLAGS
  bool ignoreRevocationOption = false;  // option 47 with the bit 1
};
WinINetSecurity MapSecurityFlags(uint32_t sslSecurityFlags);

// The names of the checks that security flags turn off, joined by ", " into out (empty when
// every check stays on).
int DescribeIgnoredChecks(const WinINetSecurity& security, TextString& out);

// The text of a WinINet error code; null when the table has none.
const char* WinINetErrorDescription(uint32_t code);
// The text, or "[" code "] (no description available)".
int WinINetErrorTextOf(uint32_t code, TextString& out);

}  // namespace tavrel

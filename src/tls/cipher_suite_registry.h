// Display names of cipher-suite codes for logs and reports.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// "NAME (0xhhhh)" (six digits for the SSL 2.0 kinds) for the 348 known codes, else
// "Unknown (0x...)" with an even number of hex digits.
int TlsCipherSuiteName(uint32_t id, TextString& out);
// The same names for the 345 codes of the platform report table ("ECDH_anon" spelled as in
// the registry), else "Unknown (<decimal>)".
int CipherSuiteRegistryName(uint32_t id, TextString& out);
// "Cipher Suites:\r\n    " and the names of the list, separated by ";\r\n    ".
int FormatCipherSuiteList(const uint16_t* ids, int32_t count, TextString& out);
// Rows of the name table.
int32_t CipherSuiteRegistrySize();

}  // namespace tavrel

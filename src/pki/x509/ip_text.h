// Address texts of certificate names: dotted IPv4 and RFC 5952 IPv6 (lower case, the longest
// run of two or more zero groups shortened to "::").
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

int FormatIPAddress(const uint8_t* bytes, int32_t length, ByteString& out);
// Four decimal numbers 0..255 separated by ".".
bool ParseIPv4Text(const char* text, uint8_t out[4]);
// An IPv6 text (with "::" and an optional dotted IPv4 tail); false when malformed.
bool ParseIPv6Text(const char* text, uint8_t out[16]);
// The canonical text of an address text, or false when the text is no address.
bool NormalizeIPText(const char* text, ByteString& out);

}  // namespace tavrel

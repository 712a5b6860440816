// Distinguished names as text: "CN=example, O=Org" in encoding order, the attributes of one
// multi-valued RDN separated by a single space. A pair list holds 2n items: an attribute OID and
// its value (from an encoding: the complete value element; from text: the value text).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "pki/asn1/der_buffer.h"

namespace tavrel {

// True when the value holds , + = # < > or a double quote, or starts or ends with a space;
// wrapped: the first and last character are left out of the test.
bool DNValueNeedsQuoting(const char* value, int32_t length, bool wrapped);
// Pairs (OID, value text) from a distinguished-name text; 0 or 200.
int ParseDNText(const char* text, StringList& pairs);
// Pairs (OID, encoded value element) to "NAME=value, ..."; -1 for an odd count.
int FormatDNPairs(const StringList& pairs, ByteString& out);
// The text of an encoded Name (a complete SEQUENCE); 446/447 for a malformed one.
int NameToText(const void* der, int32_t length, ByteString& out);
// Appends the encoded Name of a text, one RDN per attribute; -1 for an odd pair list.
int TextToName(const char* text, DERBuffer& out);
// Writes each NUL byte of a value as "\00", so that a reader taking the text as a C string
// neither loses what follows it nor sees a shorter name; SplitQuotedList reads it back as NUL.
int EscapeNulBytes(ByteString& value);
// Cuts a comma-separated list with quotes and backslash escapes into trimmed items.
int SplitQuotedList(const char* text, StringList& items);

}  // namespace tavrel

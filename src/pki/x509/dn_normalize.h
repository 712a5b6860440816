// The canonical text of a distinguished-name text, which every name comparison uses: pairs
// NAME=value joined by "," without blanks, names upper-cased (OIDs of known attributes by their
// short names; S, EMAIL, EMAILADDRESS and TITLE as ST, E, E and T), sorted by name, then value.
// An unquoted "+" separates pairs like ",". A text that cannot be read normalises to itself,
// so two different unreadable texts never compare equal.
#pragma once

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

int NormalizeDNText(const char* text, ByteString& out);
// The normalised pairs as NAME and value items (2n items); false when the text cannot be read.
bool NormalizedDNPairs(const char* text, StringList& pairs, int& result);

}  // namespace tavrel

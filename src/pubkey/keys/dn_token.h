// The tokenizer of distinguished-name texts ("CN=a, O=b"): attribute types, the separators
// "=" and ",", and values, plain or in double quotes.
#pragma once

#include "core/text/byte_string.h"

namespace tavrel {

// Empties token, reads the next token at position and moves position past what it consumed
// (to the separator that ends a plain value). An empty text, or an unclosed quote, gives an
// empty token and leaves position. 0, or 200 when memory runs out.
int NextDNToken(const char*& position, ByteString& token);

}  // namespace tavrel

// HTTPFetch: one request on a temporary client, following redirects, for downloads such as
// certificate revocation lists.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// GET, or POST of body when bodyLength is above 0. Of headerPairs (names and values
// alternating; may be null) only Content-Type is used. Returns 0 with the final response's
// body in out, or an error code.
int HTTPFetch(const char* url, const StringList* headerPairs, const void* body, int32_t bodyLength,
              ByteString& out);

}  // namespace tavrel

// The one way the revocation checks reach the network: a GET (no body) or a POST, answering
// the response body. The library's HTTP client where there is one; tests aim it elsewhere.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultFetchUnavailable = 306;

using RevocationFetcher = int (*)(const char* url, const StringList* headerPairs, const void* body,
                                  int32_t bodyLength, ByteString& out);

// Null restores the default.
void SetRevocationFetcher(RevocationFetcher fetcher);
// The default: the library's HTTP client; null in a build without one.
RevocationFetcher DefaultRevocationFetcher();
int RevocationFetch(const char* url, const StringList* headerPairs, const void* body,
                    int32_t bodyLength, ByteString& out);

// The current UTC time moved by the seconds given, as YYYYMMDDhhmmss.
void RevocationTimeText(int64_t offsetSeconds, char (&out)[16]);
// Whether a period holds now, with five minutes of clock skew either way; an empty end never
// passes.
bool PeriodIsCurrent(const char* start, const char* end);

}  // namespace tavrel

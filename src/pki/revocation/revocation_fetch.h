// The one way the revocation checks reach the network: a GET (no body) or a POST, answering
// the response body. The layer that owns an HTTP client supplies it (the TLS client of the
// Windows build supplies its own before its first check), as the TLS engine is given its
// transport; tests aim it elsewhere.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultFetchUnavailable = 306;

using RevocationFetcher = int (*)(const char* url, const StringList* headerPairs, const void* body,
                                  int32_t bodyLength, ByteString& out);

// A replacement of the default; null restores the default.
void SetRevocationFetcher(RevocationFetcher fetcher);
// The default, as supplied; null until a layer with an HTTP client supplies one (the checks
// then answer kResultFetchUnavailable).
RevocationFetcher DefaultRevocationFetcher();
void SupplyDefaultRevocationFetcher(RevocationFetcher fetcher);
int RevocationFetch(const char* url, const StringList* headerPairs, const void* body,
                    int32_t bodyLength, ByteString& out);

// The current UTC time moved by the seconds given, as YYYYMMDDhhmmss.
void RevocationTimeText(int64_t offsetSeconds, char (&out)[16]);
// Whether a period holds now, with five minutes of clock skew either way; an empty end never
// passes.
bool PeriodIsCurrent(const char* start, const char* end);

}  // namespace tavrel

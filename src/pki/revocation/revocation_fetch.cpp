// The fetch behind the revocation checks and their clock.
#include "pki/revocation/revocation_fetch.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/codec/date_time.h"

namespace tavrel {
namespace {

constexpr int64_t kSkewSeconds = 300;

// The default comes from the layer that owns an HTTP client; a replacement set by a test or a
// host wins over it.
std::atomic<RevocationFetcher> defaultFetcher{nullptr};
std::atomic<RevocationFetcher> replacementFetcher{nullptr};

// The first fourteen digits of a time text; the zone letter is not part of the comparison.
bool Before(const char* a, const char* b) {
  return std::strncmp(a, b, 14) < 0;
}

}  // namespace

RevocationFetcher DefaultRevocationFetcher() {
  return defaultFetcher.load();
}

void SupplyDefaultRevocationFetcher(RevocationFetcher fetcher) {
  defaultFetcher.store(fetcher);
}

void SetRevocationFetcher(RevocationFetcher replacement) {
  replacementFetcher.store(replacement);
}

int RevocationFetch(const char* url, const StringList* headerPairs, const void* body,
                    int32_t bodyLength, ByteString& out) {
  out.Clear();
  RevocationFetcher fetcher = replacementFetcher.load();
  if (!fetcher) fetcher = defaultFetcher.load();
  if (!fetcher) return kResultFetchUnavailable;
  return fetcher(url, headerPairs, body, bodyLength, out);
}

void RevocationTimeText(int64_t offsetSeconds, char (&out)[16]) {
  int32_t year, month, day, hour, minute, second, ms, weekday;
  SplitUnixMs(NowUnixMs() + offsetSeconds * 1000, &year, &month, &day, &hour, &minute, &second, &ms,
              &weekday);
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", static_cast<int>(year),
                static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                static_cast<int>(minute), static_cast<int>(second));
}

bool PeriodIsCurrent(const char* start, const char* end) {
  if (!start || std::strlen(start) < 14 || !end || std::strlen(end) < 14) return false;
  char ahead[16], behind[16];
  RevocationTimeText(kSkewSeconds, ahead);
  RevocationTimeText(-kSkewSeconds, behind);
  return !Before(ahead, start) && !Before(end, behind);
}

}  // namespace tavrel

// The iterative wildcard matcher against the matching rules applied by plain recursion (kept to
// inputs small enough for it), in both forms and both case modes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/support/wildcard_reference.h"
#include "core/text/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool noCase = data[0] & 1;
  size_t split = data[1] % (size - 1);
  std::string pattern(reinterpret_cast<const char*>(data + 2), split > size - 2 ? 0 : split);
  std::string text(reinterpret_cast<const char*>(data + 2 + pattern.size()),
                   size - 2 - pattern.size());
  size_t stars = 0;
  for (char c : pattern) stars += c == '*';
  if (pattern.size() > 24 || text.size() > 24 || stars > 4) return 0;

  bool expected = tavrel::test::ReferenceWildcardMatch(text, 0, pattern, 0, noCase);
  bool got =
      tavrel::WildcardMatchNoCase(text.data(), static_cast<int32_t>(text.size()), pattern.data(),
                                  static_cast<int32_t>(pattern.size()), noCase);
  if (got != expected) std::abort();
  // The zero-terminated form sees the texts up to their first zero byte.
  std::string t0(text.c_str()), p0(pattern.c_str());
  if (tavrel::WildcardMatchCStr(t0.c_str(), p0.c_str(), noCase) !=
      tavrel::test::ReferenceWildcardMatch(t0, 0, p0, 0, noCase))
    std::abort();
  return 0;
}

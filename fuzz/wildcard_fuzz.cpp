// The iterative wildcard matcher against the matching rules applied by plain recursion (kept to
// inputs small enough for it), in both forms and both case modes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text/wildcard.h"

namespace {

char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool Reference(const std::string& t, size_t ti, const std::string& p, size_t pi, bool noCase) {
  for (;;) {
    if (pi == p.size()) return ti == t.size();
    if (ti == t.size() && p[pi] != '*') return false;
    char c = p[pi];
    if (c == '*') {
      if (pi + 1 == p.size()) return true;
      for (size_t k = ti; k <= t.size(); ++k)
        if (Reference(t, k, p, pi + 1, noCase)) return true;
      return false;
    }
    if (c == '[') {
      size_t j = pi + 1;
      for (bool hit = false; !hit;) {
        if (j >= p.size() || p[j] == ']') return false;
        if (j + 1 < p.size() && p[j + 1] == '-') {
          if (j + 2 >= p.size()) return false;
          signed char lo = static_cast<signed char>(p[j]), hi = static_cast<signed char>(p[j + 2]);
          signed char x = static_cast<signed char>(t[ti]);
          hit = (lo <= x && x <= hi) || (hi <= x && x <= lo);
          j += 3;
        } else {
          hit = p[j] == t[ti];
          ++j;
        }
      }
      while (j < p.size() && p[j] != ']') ++j;
      if (j == p.size()) return ti + 1 == t.size();
      pi = j;
    } else if (c == '\\') {
      if (pi + 1 == p.size()) return false;
      ++pi;
      if (noCase ? Fold(p[pi]) != Fold(t[ti]) : p[pi] != t[ti]) return false;
    } else if (c != '?' && (noCase ? Fold(c) != Fold(t[ti]) : c != t[ti])) {
      return false;
    }
    ++pi;
    ++ti;
  }
}

}  // namespace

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

  bool expected = Reference(text, 0, pattern, 0, noCase);
  bool got =
      tavrel::WildcardMatchNoCase(text.data(), static_cast<int32_t>(text.size()), pattern.data(),
                                  static_cast<int32_t>(pattern.size()), noCase);
  if (got != expected) std::abort();
  // The zero-terminated form sees the texts up to their first zero byte.
  std::string t0(text.c_str()), p0(pattern.c_str());
  if (tavrel::WildcardMatchCStr(t0.c_str(), p0.c_str(), noCase) != Reference(t0, 0, p0, 0, noCase))
    std::abort();
  return 0;
}

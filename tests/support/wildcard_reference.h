// The wildcard rules applied by plain recursion at every '*': the reference that the tests and
// the fuzz target hold the library's matcher to (exponential in the number of '*', so only for
// small inputs).
#pragma once

#include <cstddef>
#include <string>

namespace tavrel::test {

inline bool ReferenceWildcardMatch(const std::string& t, size_t ti, const std::string& p, size_t pi,
                                   bool noCase) {
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  for (;;) {
    if (pi == p.size()) return ti == t.size();
    if (ti == t.size() && p[pi] != '*') return false;
    char c = p[pi];
    if (c == '*') {
      if (pi + 1 == p.size()) return true;
      for (size_t k = ti; k <= t.size(); ++k)
        if (ReferenceWildcardMatch(t, k, p, pi + 1, noCase)) return true;
      return false;
    }
    if (c == '[') {
      size_t j = pi + 1;
      for (bool hit = false; !hit;) {
        if (j >= p.size() || p[j] == ']') return false;
        if (j + 1 < p.size() && p[j + 1] == '-') {
          if (j + 2 >= p.size()) return false;
          signed char lo = static_cast<signed char>(p[j]);
          signed char hi = static_cast<signed char>(p[j + 2]);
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
      pi = j;  // at ']': the common advance below passes it
    } else if (c == '\\') {
      if (pi + 1 == p.size()) return false;
      ++pi;
      if (noCase ? fold(p[pi]) != fold(t[ti]) : p[pi] != t[ti]) return false;
    } else if (c != '?' && (noCase ? fold(c) != fold(t[ti]) : c != t[ti])) {
      return false;
    }
    ++pi;
    ++ti;
  }
}

}  // namespace tavrel::test

#include "core/text/wildcard.h"

#include <cstring>

namespace tavrel {
namespace {

char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

enum class Step { kMatch, kMismatch };

// Matches the one pattern element at p[*pi] (not a '*') against the byte t and moves *pi past
// it. A final backslash, or a set whose entries run into the end of the pattern without a hit,
// does not match.
Step MatchElement(const char* p, int32_t plen, int32_t* pi, char t, bool noCase) {
  int32_t i = *pi;
  char c = p[i];
  if (c == '?') {
    *pi = i + 1;
    return Step::kMatch;
  }
  if (c == '\\') {
    if (i + 1 >= plen) return Step::kMismatch;
    *pi = i + 2;
    char literal = p[i + 1];
    return (noCase ? FoldAscii(literal) == FoldAscii(t) : literal == t) ? Step::kMatch
                                                                        : Step::kMismatch;
  }
  if (c == '[') {
    const signed char st = static_cast<signed char>(t);
    int32_t j = i + 1;
    for (;;) {
      if (j >= plen) return Step::kMismatch;
      if (p[j] == ']') return Step::kMismatch;
      bool hit;
      if (j + 1 < plen && p[j + 1] == '-') {
        if (j + 2 >= plen) return Step::kMismatch;
        const signed char lo = static_cast<signed char>(p[j]);
        const signed char hi = static_cast<signed char>(p[j + 2]);
        hit = (lo <= st && st <= hi) || (hi <= st && st <= lo);
        j += 3;
      } else {
        hit = p[j] == t;
        j += 1;
      }
      if (hit) {
        while (j < plen && p[j] != ']') ++j;
        *pi = j < plen ? j + 1 : plen;
        return Step::kMatch;
      }
    }
  }
  *pi = i + 1;
  return (noCase ? FoldAscii(c) == FoldAscii(t) : c == t) ? Step::kMatch : Step::kMismatch;
}

// The classic single-backtrack matcher: every element but '*' consumes exactly one byte, so
// retrying from the latest '*' with one more byte gives the results of full recursion.
bool Match(const char* t, int32_t tlen, const char* p, int32_t plen, bool noCase) {
  int32_t ti = 0;
  int32_t pi = 0;
  int32_t starPattern = -1;  // pattern index just after the latest '*'
  int32_t starText = 0;      // text index that '*' is taken to end at
  for (;;) {
    if (pi < plen && p[pi] == '*') {
      while (pi < plen && p[pi] == '*') ++pi;
      if (pi == plen) return true;
      starPattern = pi;
      starText = ti;
      continue;
    }
    if (pi == plen && ti == tlen) return true;
    if (pi < plen && ti < tlen) {
      int32_t next = pi;
      Step step = MatchElement(p, plen, &next, t[ti], noCase);
      if (step == Step::kMatch) {
        pi = next;
        ++ti;
        continue;
      }
    }
    // Mismatch, or one side ended first: let the latest '*' take one more byte.
    if (starPattern < 0 || starText >= tlen) return false;
    ++starText;
    ti = starText;
    pi = starPattern;
  }
}

}  // namespace

bool WildcardMatch(const char* text, int32_t textStart, const char* pattern, int32_t patternStart,
                   bool noCase) {
  if (!text || !pattern) return false;
  int32_t tlen = static_cast<int32_t>(std::strlen(text));
  int32_t plen = static_cast<int32_t>(std::strlen(pattern));
  if (textStart < 0 || patternStart < 0 || textStart > tlen || patternStart > plen) return false;
  return Match(text + textStart, tlen - textStart, pattern + patternStart, plen - patternStart,
               noCase);
}

bool WildcardMatchNoCase(const char* text, int32_t textLength, const char* pattern,
                         int32_t patternLength, bool noCase) {
  if (textLength < 0 || !text) textLength = 0;
  if (patternLength < 0 || !pattern) patternLength = 0;
  return Match(text ? text : "", textLength, pattern ? pattern : "", patternLength, noCase);
}

bool WildcardMatchCStr(const char* text, const char* pattern, bool noCase) {
  return WildcardMatchNoCase(text, text ? static_cast<int32_t>(std::strlen(text)) : 0, pattern,
                             pattern ? static_cast<int32_t>(std::strlen(pattern)) : 0, noCase);
}

}  // namespace tavrel

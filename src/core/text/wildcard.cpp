#include "core/text/wildcard.h"

#include <cstring>
#include <utility>

#include "platform/heap.h"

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

// The pattern positions still alive after each text byte, kept as one flag per position (a
// set of states, not a backtracking search). A plain single-backtrack matcher would not do: where
// a set's range takes its closing bracket as a bound, the elements that follow the set depend on
// the byte it matched.
class States {
 public:
  explicit States(int32_t count) {
    flags_ = count <= kInline
                 ? inline_
                 : static_cast<uint8_t*>(plat::HeapAlloc(static_cast<std::size_t>(count)));
    if (flags_) std::memset(flags_, 0, static_cast<std::size_t>(count));
  }
  ~States() {
    if (flags_ && flags_ != inline_) plat::HeapFree(flags_);
  }
  States(const States&) = delete;
  States& operator=(const States&) = delete;
  bool ok() const { return flags_ != nullptr; }
  uint8_t* flags() { return flags_; }

 private:
  static constexpr int32_t kInline = 256;
  uint8_t inline_[kInline];
  uint8_t* flags_;
};

// Marks position i and, through any run of '*' there, the positions after it.
void Reach(uint8_t* states, const char* p, int32_t plen, int32_t i) {
  while (i < plen && p[i] == '*') states[i++] = 1;
  states[i] = 1;
}

bool Match(const char* t, int32_t tlen, const char* p, int32_t plen, bool noCase) {
  States a(plen + 1);
  States b(plen + 1);
  if (!a.ok() || !b.ok()) return false;
  uint8_t* current = a.flags();
  uint8_t* next = b.flags();
  Reach(current, p, plen, 0);
  for (int32_t ti = 0; ti < tlen; ++ti) {
    std::memset(next, 0, static_cast<std::size_t>(plen) + 1);
    bool alive = false;
    for (int32_t pi = 0; pi < plen; ++pi) {
      if (!current[pi]) continue;
      if (p[pi] == '*') {
        Reach(next, p, plen, pi);  // the '*' takes this byte too
        alive = true;
        continue;
      }
      int32_t after = pi;
      if (MatchElement(p, plen, &after, t[ti], noCase) == Step::kMatch) {
        Reach(next, p, plen, after);
        alive = true;
      }
    }
    if (!alive) return false;
    std::swap(current, next);
  }
  return current[plen] != 0;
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

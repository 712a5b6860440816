#include "core/text/wildcard.h"

#include <cstdint>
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

// The pattern positions still alive after each text byte (a set of states, not a backtracking
// search). A plain single-backtrack matcher would not do: where a set's range takes its closing
// bracket as a bound, the elements that follow the set depend on the byte it matched.
//
// A run of '*' is one state: every star of a run stands for the same rest of the pattern, so a
// run is entered through the end of the run and kept alive by its last star. With the live
// positions held as a list, each text byte costs the live states alone, never the pattern length
// or the length of a run.
class StateSets {
 public:
  // One entry per pattern position, the end of the pattern included.
  explicit StateSets(int32_t patternLength) {
    const std::size_t n = static_cast<std::size_t>(patternLength) + 1;
    if (n > SIZE_MAX / kBytesPerPosition) return;
    const std::size_t bytes = n * kBytesPerPosition;
    void* block = bytes <= sizeof inline_ ? inline_ : plat::HeapAlloc(bytes);
    if (!block) return;
    block_ = block;
    // Four-byte arrays first, then the flags, so every array is aligned.
    runEnd = static_cast<int32_t*>(block);
    current = runEnd + n;
    next = current + n;
    inNext = reinterpret_cast<uint8_t*>(next + n);
    std::memset(inNext, 0, n);
  }
  ~StateSets() {
    if (block_ && block_ != inline_) plat::HeapFree(block_);
  }
  StateSets(const StateSets&) = delete;
  StateSets& operator=(const StateSets&) = delete;
  bool ok() const { return block_ != nullptr; }

  int32_t* runEnd = nullptr;  // for each position, the first position after the '*' run there
  int32_t* current = nullptr;
  int32_t* next = nullptr;
  uint8_t* inNext = nullptr;  // whether a position is already in next

 private:
  static constexpr std::size_t kBytesPerPosition = 3 * sizeof(int32_t) + 1;
  static constexpr std::size_t kInlinePositions = 64;
  alignas(int32_t) uint8_t inline_[kInlinePositions * kBytesPerPosition];
  void* block_ = nullptr;
};

class Matcher {
 public:
  Matcher(const char* p, int32_t plen, bool noCase, StateSets& s)
      : p_(p), plen_(plen), noCase_(noCase), s_(s) {
    s_.runEnd[plen] = plen;
    for (int32_t i = plen - 1; i >= 0; --i) s_.runEnd[i] = p[i] == '*' ? s_.runEnd[i + 1] : i;
  }

  bool Run(const char* t, int32_t tlen) {
    Reach(0);
    if (accepted_) return true;
    Swap();
    for (int32_t ti = 0; ti < tlen; ++ti) {
      if (currentCount_ == 0) return false;
      for (int32_t k = 0; k < currentCount_; ++k) {
        int32_t pi = s_.current[k];
        if (pi == plen_) continue;  // the pattern is used up but the text goes on
        if (p_[pi] == '*') {
          Reach(pi);  // the '*' takes this byte too
          continue;
        }
        int32_t after = pi;
        if (MatchElement(p_, plen_, &after, t[ti], noCase_) == Step::kMatch) Reach(after);
      }
      if (accepted_) return true;
      Swap();
    }
    for (int32_t k = 0; k < currentCount_; ++k)
      if (s_.current[k] == plen_) return true;
    return false;
  }

 private:
  // Position i becomes live; a run of '*' there through its last star, together with the
  // position after the run. A run that ends the pattern matches whatever text is left.
  void Reach(int32_t i) {
    const int32_t end = s_.runEnd[i];
    if (end > i) {
      if (end == plen_) {
        accepted_ = true;
        return;
      }
      Add(end - 1);
    }
    Add(end);
  }
  void Add(int32_t i) {
    if (s_.inNext[i]) return;
    s_.inNext[i] = 1;
    s_.next[nextCount_++] = i;
  }
  // The states reached become the current ones; the list of the next byte starts empty.
  void Swap() {
    for (int32_t k = 0; k < nextCount_; ++k) s_.inNext[s_.next[k]] = 0;
    std::swap(s_.current, s_.next);
    currentCount_ = nextCount_;
    nextCount_ = 0;
  }

  const char* p_;
  const int32_t plen_;
  const bool noCase_;
  StateSets& s_;
  int32_t currentCount_ = 0;
  int32_t nextCount_ = 0;
  bool accepted_ = false;
};

// Without a set, every element after a '*' takes one byte and leaves the same rest of the
// pattern whatever byte it took, so the leftmost match after the last '*' is as good as any:
// the two-pointer match, which on a mismatch lets that '*' take one more byte, finds a match
// whenever one exists, in time bounded by text length times pattern length, and moves over a
// run of '*' once.
//
// After the last '*' the rest takes exactly as many bytes as it has elements, so it can only
// match the end of the text: it is tried there once.
bool MatchTail(const char* t, int32_t tlen, int32_t ti, const char* p, int32_t plen, int32_t pi,
               bool noCase) {
  int32_t elements = 0;
  for (int32_t i = pi; i < plen; ++i, ++elements) {
    if (p[i] == '*') return false;  // not the last run; the caller knows
    if (p[i] == '\\') ++i;
  }
  if (tlen - ti < elements) return false;
  for (int32_t k = tlen - elements; k < tlen; ++k) {
    const char c = p[pi];
    if (c != '?' && c != '\\') {
      // A literal, the usual element of a host-name tail.
      if (noCase ? FoldAscii(c) != FoldAscii(t[k]) : c != t[k]) return false;
      ++pi;
    } else if (MatchElement(p, plen, &pi, t[k], noCase) != Step::kMatch) {
      return false;
    }
  }
  return pi == plen;
}

// lastRunEnd: the position after the pattern's last '*' (-1 without one).
bool MatchWithoutSets(const char* t, int32_t tlen, const char* p, int32_t plen, bool noCase,
                      int32_t lastRunEnd) {
  int32_t ti = 0, pi = 0, starP = -1, starT = 0;
  while (ti < tlen) {
    if (pi < plen && p[pi] == '*') {
      while (pi < plen && p[pi] == '*') ++pi;
      if (pi == plen) return true;  // a run that ends the pattern takes the rest
      if (pi == lastRunEnd) return MatchTail(t, tlen, ti, p, plen, pi, noCase);
      starP = pi;
      starT = ti;
      continue;
    }
    int32_t after = pi;
    if (pi < plen && MatchElement(p, plen, &after, t[ti], noCase) == Step::kMatch) {
      pi = after;
      ++ti;
      continue;
    }
    if (starP < 0) return false;
    pi = starP;
    ti = ++starT;
  }
  while (pi < plen && p[pi] == '*') ++pi;
  return pi == plen;
}

bool Match(const char* t, int32_t tlen, const char* p, int32_t plen, bool noCase) {
  // A '[' anywhere (escaped ones too) takes the state sets.
  const bool hasSet = std::memchr(p, '[', static_cast<std::size_t>(plen)) != nullptr;
  // The last '*' that an odd run of backslashes does not escape, found from the end.
  int32_t lastRunEnd = -1;
  for (int32_t i = plen - 1; i >= 0 && !hasSet; --i) {
    if (p[i] != '*') continue;
    int32_t slashes = 0;
    while (i - 1 - slashes >= 0 && p[i - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) {
      lastRunEnd = i + 1;
      break;
    }
  }
  if (!hasSet) return MatchWithoutSets(t, tlen, p, plen, noCase, lastRunEnd);
  StateSets sets(plen);
  if (!sets.ok()) return false;
  return Matcher(p, plen, noCase, sets).Run(t, tlen);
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

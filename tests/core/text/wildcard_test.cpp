/*
 * Tests the wildcard matcher in three ways: by fixed cases, by agreement with a recursive
 * reference matcher, and by time limits on patterns that make simple backtracking explode. The
 * agreement tests build their inputs, one set exhaustively and one from a repeatable pseudo-random
 * sequence, and demand zero mismatches. The timing tests check the results as well as the total
 * elapsed time, so a loaded machine can affect them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/wildcard.h"
#include "support/wildcard_reference.h"

namespace tavrel {
namespace {

TEST(Wildcard, DocumentedCases) {
  struct Case {
    const char* text;
    const char* pattern;
    bool noCase;
    bool match;
  };
  // A reversed range such as [z-a] works like [a-z]. Ignoring case does not widen a set's range:
  // 'b' fails against [A-Z]. An unclosed "[abc" still matches its members, but a pattern ending in
  // a lone backslash matches nothing here, and "*.example.com" needs the dot to be present.
  const std::vector<Case> cases = {
      {"ABCD", "a*D", true, true},
      {"ABCD", "a*D", false, false},
      {"mb", "[z-a]b", true, true},
      {"bx", "[A-Z]x", true, false},
      {"a*", "a\\*", false, true},
      {"ab", "a\\*", false, false},
      {"", "", false, true},
      {"x", "", false, false},
      {"", "*", false, true},
      {"abc", "a?c", false, true},
      {"ac", "a?c", false, false},
      {"a-z", "a[-]z", false, true},
      {"q", "[abc", false, false},
      {"b", "[abc", false, true},
      {"b", "[a-", false, false},
      {"a", "a\\", false, false},
      {"www.example.com", "*.example.com", true, true},
      {"example.com", "*.example.com", true, false},
      {"f.a.txt", "*.txt", false, true},
      // A range may take the set's closing bracket as its bound: what follows the set then
      // depends on the byte it matched.
      {"*^[a3\x19,]", "**[az-]**[az-^", false, true},
      {"a]", "[az-]]", false, true},
      {"]", "[az-]]", false, true},
      {"0]", "[az-]]", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, WildcardMatchCStr(c.text, c.pattern, c.noCase))
        << c.text << " " << c.pattern;
    EXPECT_EQ(c.match, WildcardMatch(c.text, 0, c.pattern, 0, c.noCase))
        << c.text << " " << c.pattern;
  }
  // The offsets skip "xx" and "yy", so "abc" is matched against "a*".
  EXPECT_TRUE(WildcardMatch("xxabc", 2, "yya*", 2, false));
  // With explicit lengths a zero byte is one ordinary byte that '?' can match, and it does not end
  // the text early, as the next check shows.
  EXPECT_TRUE(WildcardMatchNoCase("a\0b", 3, "a?b", 3, false));
  EXPECT_FALSE(WildcardMatchNoCase("a\0b", 3, "a", 1, false));
  EXPECT_TRUE(WildcardMatchCStr(nullptr, nullptr, false));
}

TEST(Wildcard, AgreesWithTheRecursiveRulesOnEveryShortInput) {
  // Every pattern of up to three elements over a small alphabet against every text of up to
  // four bytes over the same letters.
  const std::vector<std::string> elements = {"a",     "b",   "A", "*", "**",  "?",  "[ab]",
                                             "[b-a]", "\\*", "[", "]", "[a-", "-*]"};
  const std::vector<std::string> letters = {"a", "b", "A", "*"};
  std::vector<std::string> texts = {""};
  // Each pass extends only the strings added by the pass before, and end is fixed before push_back
  // grows the vector. The result is 1 + 4 + 16 + 64 + 256 = 341 distinct texts.
  for (size_t begin = 0, len = 0; len < 4; ++len) {
    size_t end = texts.size();
    for (size_t i = begin; i < end; ++i)
      for (const std::string& l : letters) texts.push_back(texts[i] + l);
    begin = end;
  }
  std::vector<std::string> patterns = {""};
  // Grows the same way from 13 elements to 1 + 13 + 169 + 2197 = 2380 patterns. Some repeat, since
  // "*" twice equals "**", and the bare "[", "[a-" and "-*]" pieces produce unfinished and oddly
  // joined sets.
  for (size_t begin = 0, len = 0; len < 3; ++len) {
    size_t end = patterns.size();
    for (size_t i = begin; i < end; ++i)
      for (const std::string& e : elements) patterns.push_back(patterns[i] + e);
    begin = end;
  }
  int mismatches = 0;
  for (const std::string& p : patterns) {
    for (const std::string& t : texts) {
      for (bool noCase : {false, true}) {
        bool expected = test::ReferenceWildcardMatch(t, 0, p, 0, noCase);
        bool got = WildcardMatchNoCase(t.data(), static_cast<int32_t>(t.size()), p.data(),
                                       static_cast<int32_t>(p.size()), noCase);
        // The counter advances on mismatches alone, because && stops first when the results agree.
        // Nine failures are printed at most, while the final check sees the full count.
        if (expected != got && ++mismatches < 10)
          ADD_FAILURE() << "text '" << t << "' pattern '" << p << "' noCase " << noCase;
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

// Longer random patterns, with and without sets (which take different matchers), against the
// recursive rules.
TEST(Wildcard, AgreesWithTheRecursiveRulesOnRandomLongerInputs) {
  // The order matters: the three sets must stay last, because rounds without sets draw from
  // elements.size() - 3 = 8 entries. The star is listed twice to be drawn twice as often.
  const std::vector<std::string> elements = {"a",   "b",   "A",    "*",    "*",    "?",
                                             "\\*", "\\a", "[ab]", "[a-]", "[b-a]"};
  const std::string letters = "abA*";
  // A fixed seed makes each run test the same inputs. It must not be 0, because the shifts and
  // XORs in next would then yield 0 forever.
  uint32_t seed = 0x6C8E9CF5u;
  auto next = [&](uint32_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed % bound;
  };
  int mismatches = 0;
  for (int round = 0; round < 20000; ++round) {
    const bool sets = round % 2 == 1;
    std::string p, t;
    // Draws 1 to 8 elements; the text below gets 0 to 12 bytes, so the empty text is covered too.
    const uint32_t count = 1 + next(8);
    for (uint32_t i = 0; i < count; ++i)
      p += elements[next(static_cast<uint32_t>(sets ? elements.size() : elements.size() - 3))];
    const uint32_t length = next(13);
    for (uint32_t i = 0; i < length; ++i) t += letters[next(4)];
    const bool noCase = next(2) == 1;
    const bool expected = test::ReferenceWildcardMatch(t, 0, p, 0, noCase);
    const bool got = WildcardMatchNoCase(t.data(), static_cast<int32_t>(t.size()), p.data(),
                                         static_cast<int32_t>(p.size()), noCase);
    if (expected != got && ++mismatches < 10)
      ADD_FAILURE() << "text '" << t << "' pattern '" << p << "' noCase " << noCase;
  }
  EXPECT_EQ(0, mismatches);
}

TEST(Wildcard, PathologicalPatternsTakeBoundedTime) {
  // The text has no b, so the first two patterns must fail. A matcher that retries every star at
  // every position would try a vast number of splits of the 5000 letters before giving up.
  std::string text(5000, 'a');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WildcardMatchCStr(text.c_str(), "*a*a*a*a*a*a*a*a*b", false));
  EXPECT_FALSE(WildcardMatchCStr(text.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", true));
  EXPECT_TRUE(WildcardMatchCStr(text.c_str(), "*a*a*a*a*a*a*a*a*a", false));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

TEST(Wildcard, RunsOfStarsCostNoMoreThanOneStar) {
  const std::string text(20000, 'a');
  const std::string run(5001, '*');
  struct Case {
    std::string pattern;
    bool match;
  };
  // Runs are placed first, between letters and around '?', with both matching and failing ends.
  // The last row puts a run before a set, since patterns with sets take a different matcher.
  const std::vector<Case> cases = {
      {run, true},
      {run + "b", false},
      {run + "a", true},
      {"a" + run + "a" + run + "a", true},
      {"a" + run + "a" + run + "b", false},
      {run + "?" + run + "?" + run + "b", false},
      {"\\" + run + "a", false},  // the first star is a literal one
      {std::string(801, '*') + "[b-c]", false},
  };
  auto start = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    // Lengths are passed explicitly, and the message shows just the first 8 bytes and the size, as
    // some patterns exceed 5000 bytes.
    EXPECT_EQ(c.match,
              WildcardMatchNoCase(text.data(), static_cast<int32_t>(text.size()), c.pattern.data(),
                                  static_cast<int32_t>(c.pattern.size()), false))
        << c.pattern.substr(0, 8) << "... (" << c.pattern.size() << " bytes)";
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
}

}  // namespace
}  // namespace tavrel

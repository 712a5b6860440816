// The word sort of lstrcmpA / lstrcmpiA for code page 1252 texts, on every build (our own
// lstrcmpA on Linux, and the tests that check it against the system's on Windows).
#include <cstdint>

#include "platform/text.h"

namespace plat {
namespace {

// Weights of a byte: primary (0: counts only in the last, "special" pass), accent, tertiary
// (bit 0: upper case, bit 1: superscript form) and the rank among the special bytes (the
// controls, apostrophe, hyphen, en and em dash). The soft hyphen has no weight at all.
struct Weight {
  uint8_t primary;
  uint8_t accent;
  uint8_t tertiary;
  uint8_t special;
};

// clang-format off
constexpr Weight kWeights[256] = {
    {0,0,0,0}, {0,0,0,1}, {0,0,0,2}, {0,0,0,3}, {0,0,0,4}, {0,0,0,5}, {0,0,0,6}, {0,0,0,7},  // 00
    {0,0,0,8}, {3,0,0,0}, {4,0,0,0}, {5,0,0,0}, {6,0,0,0}, {7,0,0,0}, {0,0,0,9}, {0,0,0,10},  // 08
    {0,0,0,11}, {0,0,0,12}, {0,0,0,13}, {0,0,0,14}, {0,0,0,15}, {0,0,0,16}, {0,0,0,17}, {0,0,0,18},  // 10
    {0,0,0,19}, {0,0,0,20}, {0,0,0,21}, {0,0,0,22}, {0,0,0,23}, {0,0,0,24}, {0,0,0,25}, {0,0,0,26},  // 18
    {1,0,0,0}, {8,0,0,0}, {9,0,0,0}, {10,0,0,0}, {11,0,0,0}, {12,0,0,0}, {13,0,0,0}, {0,0,0,28},  // 20
    {14,0,0,0}, {15,0,0,0}, {16,0,0,0}, {55,0,0,0}, {17,0,0,0}, {0,0,0,29}, {18,0,0,0}, {19,0,0,0},  // 28
    {78,0,0,0}, {82,0,0,0}, {83,0,0,0}, {84,0,0,0}, {85,0,0,0}, {86,0,0,0}, {87,0,0,0}, {88,0,0,0},  // 30
    {89,0,0,0}, {90,0,0,0}, {20,0,0,0}, {21,0,0,0}, {56,0,0,0}, {57,0,0,0}, {58,0,0,0}, {22,0,0,0},  // 38
    {23,0,0,0}, {91,0,1,0}, {93,0,1,0}, {94,0,1,0}, {95,0,1,0}, {96,0,1,0}, {97,0,1,0}, {98,0,1,0},  // 40
    {99,0,1,0}, {100,0,1,0}, {101,0,1,0}, {102,0,1,0}, {103,0,1,0}, {104,0,1,0}, {105,0,1,0}, {106,0,1,0},  // 48
    {108,0,1,0}, {109,0,1,0}, {110,0,1,0}, {111,0,1,0}, {113,0,1,0}, {116,0,1,0}, {117,0,1,0}, {118,0,1,0},  // 50
    {119,0,1,0}, {120,0,1,0}, {121,0,1,0}, {24,0,0,0}, {25,0,0,0}, {26,0,0,0}, {27,0,0,0}, {28,0,0,0},  // 58
    {29,0,0,0}, {91,0,0,0}, {93,0,0,0}, {94,0,0,0}, {95,0,0,0}, {96,0,0,0}, {97,0,0,0}, {98,0,0,0},  // 60
    {99,0,0,0}, {100,0,0,0}, {101,0,0,0}, {102,0,0,0}, {103,0,0,0}, {104,0,0,0}, {105,0,0,0}, {106,0,0,0},  // 68
    {108,0,0,0}, {109,0,0,0}, {110,0,0,0}, {111,0,0,0}, {113,0,0,0}, {116,0,0,0}, {117,0,0,0}, {118,0,0,0},  // 70
    {119,0,0,0}, {120,0,0,0}, {121,0,0,0}, {30,0,0,0}, {31,0,0,0}, {32,0,0,0}, {33,0,0,0}, {0,0,0,27},  // 78
    {54,0,0,0}, {77,0,0,0}, {44,0,0,0}, {97,1,0,0}, {47,0,0,0}, {72,0,0,0}, {73,0,0,0}, {74,0,0,0},  // 80
    {27,0,0,0}, {76,0,0,0}, {111,1,1,0}, {48,0,0,0}, {107,0,1,0}, {77,1,0,0}, {121,1,1,0}, {77,2,0,0},  // 88
    {77,3,0,0}, {42,0,0,0}, {43,0,0,0}, {45,0,0,0}, {46,0,0,0}, {75,0,0,0}, {0,0,0,30}, {0,0,0,31},  // 90
    {41,0,0,0}, {115,0,0,0}, {111,1,0,0}, {49,0,0,0}, {107,0,0,0}, {77,4,0,0}, {121,1,0,0}, {120,2,1,0},  // 98
    {2,0,0,0}, {34,0,0,0}, {50,0,0,0}, {51,0,0,0}, {52,0,0,0}, {53,0,0,0}, {35,0,0,0}, {64,0,0,0},  // A0
    {36,0,0,0}, {65,0,0,0}, {91,1,0,0}, {60,0,0,0}, {66,0,0,0}, {0,0,0,0}, {67,0,0,0}, {37,0,0,0},  // A8
    {68,0,0,0}, {59,0,0,0}, {83,0,2,0}, {84,0,2,0}, {38,0,0,0}, {69,0,0,0}, {70,0,0,0}, {71,0,0,0},  // B0
    {39,0,0,0}, {82,0,2,0}, {106,1,0,0}, {61,0,0,0}, {79,0,0,0}, {80,0,0,0}, {81,0,0,0}, {40,0,0,0},  // B8
    {91,3,1,0}, {91,2,1,0}, {91,4,1,0}, {91,6,1,0}, {91,5,1,0}, {91,7,1,0}, {92,0,1,0}, {94,1,1,0},  // C0
    {96,2,1,0}, {96,1,1,0}, {96,3,1,0}, {96,4,1,0}, {100,2,1,0}, {100,1,1,0}, {100,3,1,0}, {100,4,1,0},  // C8
    {95,1,1,0}, {105,1,1,0}, {106,3,1,0}, {106,2,1,0}, {106,4,1,0}, {106,6,1,0}, {106,5,1,0}, {62,0,0,0},  // D0
    {106,7,1,0}, {116,2,1,0}, {116,1,1,0}, {116,3,1,0}, {116,4,1,0}, {120,1,1,0}, {114,0,1,0}, {112,0,0,0},  // D8
    {91,3,0,0}, {91,2,0,0}, {91,4,0,0}, {91,6,0,0}, {91,5,0,0}, {91,7,0,0}, {92,0,0,0}, {94,1,0,0},  // E0
    {96,2,0,0}, {96,1,0,0}, {96,3,0,0}, {96,4,0,0}, {100,2,0,0}, {100,1,0,0}, {100,3,0,0}, {100,4,0,0},  // E8
    {95,1,0,0}, {105,1,0,0}, {106,3,0,0}, {106,2,0,0}, {106,4,0,0}, {106,6,0,0}, {106,5,0,0}, {63,0,0,0},  // F0
    {106,7,0,0}, {116,2,0,0}, {116,1,0,0}, {116,3,0,0}, {116,4,0,0}, {120,1,0,0}, {114,0,0,0}, {120,2,0,0},  // F8
};
// clang-format on

// Ligatures and letters that sort as two letters: the byte stands for the pair.
struct Expansion {
  uint8_t byte;
  char first;
  char second;
};
constexpr Expansion kExpansions[] = {{0xE6, 'a', 'e'}, {0xC6, 'A', 'E'}, {0x9C, 'o', 'e'},
                                     {0x8C, 'O', 'E'}, {0xFE, 't', 'h'}, {0xDE, 'T', 'H'},
                                     {0xDF, 's', 's'}};

// Walks a text byte by byte with the expansions applied.
class Reader {
 public:
  explicit Reader(const char* text) : p_(reinterpret_cast<const uint8_t*>(text ? text : "")) {}
  // The next byte, or 0 at the end.
  uint8_t Next() {
    if (pending_) {
      uint8_t b = pending_;
      pending_ = 0;
      return b;
    }
    uint8_t b = *p_;
    if (!b) return 0;
    ++p_;
    for (const Expansion& e : kExpansions) {
      if (e.byte == b) {
        pending_ = static_cast<uint8_t>(e.second);
        return static_cast<uint8_t>(e.first);
      }
    }
    return b;
  }

 private:
  const uint8_t* p_;
  uint8_t pending_ = 0;
};

// Compares the weights of one level over the bytes that have a primary weight.
template <class Level>
int CompareLevel(const char* a, const char* b, Level level) {
  Reader ra(a);
  Reader rb(b);
  for (;;) {
    uint8_t x;
    uint8_t y;
    do x = ra.Next();
    while (x && !kWeights[x].primary);
    do y = rb.Next();
    while (y && !kWeights[y].primary);
    if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
    int d = level(kWeights[x]) - level(kWeights[y]);
    if (d) return d < 0 ? -1 : 1;
  }
}

// The special bytes: an earlier position weighs more, then the rank; more of them weigh more.
int CompareSpecials(const char* a, const char* b) {
  Reader ra(a);
  Reader rb(b);
  int pa = 0;
  int pb = 0;
  for (;;) {
    uint8_t x;
    uint8_t y;
    while ((x = ra.Next()) && !kWeights[x].special) ++pa;
    while ((y = rb.Next()) && !kWeights[y].special) ++pb;
    if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
    if (pa != pb) return pa < pb ? 1 : -1;
    if (kWeights[x].special != kWeights[y].special)
      return kWeights[x].special < kWeights[y].special ? -1 : 1;
    ++pa;
    ++pb;
  }
}

}  // namespace

int CompareTextWordSort(const char* a, const char* b, bool ignoreCase) {
  if (int d = CompareLevel(a, b, [](const Weight& w) { return w.primary; })) return d;
  if (int d = CompareLevel(a, b, [](const Weight& w) { return w.accent; })) return d;
  const int caseMask = ignoreCase ? ~1 : ~0;
  if (int d = CompareLevel(a, b, [caseMask](const Weight& w) { return w.tertiary & caseMask; }))
    return d;
  return CompareSpecials(a, b);
}

}  // namespace plat

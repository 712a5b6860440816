// lstrcmpA, lstrcmpiA and wsprintfA: the same table of cases passes in both builds (the
// system's functions under Wine, ours natively), and on Windows our own word sort and formatter
// are compared with the system's over many generated inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"

namespace plat {
namespace {

// Reduces a comparison result to -1, 0 or 1, so that tests compare its direction and not its size:
// 7 becomes 1, -3 becomes -1.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

// One pair of texts with the signs expected from lstrcmpA (cmp) and lstrcmpiA (cmpi). Only a is
// ever null in the table.
struct CompareCase {
  const char* a;
  const char* b;
  int cmp;
  int cmpi;
};

// Hyphens and apostrophes count only when the rest of the text is equal: x-a sorts before x-b by
// its letters, while co-op sorts after coop because of the hyphen alone. Case is a tie-breaker
// too, lower case first, so ab sorts before Ab but Zeta still sorts after alpha. Some literals are
// split in two because a hexadecimal escape swallows every hexadecimal digit after it, and the b
// that follows would become part of the number.
const std::vector<CompareCase>& CompareCases() {
  static const std::vector<CompareCase> cases = {
      {"a", "a", 0, 0},
      {"a", "A", -1, 0},
      {"A", "b", -1, -1},
      {"ab", "Ab", -1, 0},
      {"", "a", -1, -1},
      {nullptr, "", 0, 0},
      {"co-op", "coop", 1, 1},
      {"coop-", "co-op", -1, -1},
      {"a'b", "a-b", -1, -1},
      {"-ab", "a-b", 1, 1},
      {"a b", "ab", -1, -1},
      {"\xDF", "ss", 0, 0},
      {"\xDF", "SS", -1, 0},
      {"\xE6", "ae", 0, 0},
      {"\xC6", "Ae", 1, 0},
      {"\xFE", "th", 0, 0},
      {"\x9C", "oe", 0, 0},
      {"a\xAD"
       "b",
       "ab", 0, 0},
      {"^", "\x88", 0, 0},
      {"\xE9", "\xC9", -1, 0},
      {"A", "\xE0", -1, -1},
      {"1", "\xB9", -1, -1},
      {"Zeta", "alpha", 1, 1},
      {"10", "9", -1, -1},
      {"!", "0", -1, -1},
      {"0", "a", -1, -1},
      {"\xFF", "\x9F", -1, 0},
      {"a\x01", "a", 1, 1},
      {"\x01", "'", -1, -1},
      {"\x80", "0", -1, -1},
      {"\x99", "tm", 1, 1},
      {"\x85", "...", 1, 1},
      {"ZeroMemory", "zeromemory", 1, 0},
      {"Content-Type", "content-type", 1, 0},
      {"x-a", "x-b", -1, -1},
  };
  return cases;
}

TEST(PlatformText, WordSortComparison) {
  for (const CompareCase& c : CompareCases()) {
    EXPECT_EQ(c.cmp, Sign(lstrcmpA(c.a, c.b))) << (c.a ? c.a : "(null)") << " / " << c.b;
    EXPECT_EQ(c.cmpi, Sign(lstrcmpiA(c.a, c.b))) << (c.a ? c.a : "(null)") << " / " << c.b;
    // Swapped operands must give the opposite sign: a before A also means A after a. Equal pairs
    // stay at 0.
    EXPECT_EQ(-c.cmp, Sign(lstrcmpA(c.b, c.a))) << c.b << " / " << (c.a ? c.a : "(null)");
  }
}

// Formats through wvsprintfA and checks that the returned length is that of the text. Arguments
// pass through the ellipsis unconverted, so each must have exactly the type its conversion reads,
// such as a long long for %I64d.
std::string Format(const char* format, ...) {
  char buffer[1100];
  va_list args;
  va_start(args, format);
  int length = wvsprintfA(buffer, format, args);
  va_end(args);
  std::string text(buffer);
  EXPECT_EQ(static_cast<int>(text.size()), length) << format;
  return text;
}

TEST(PlatformText, FormatterConversions) {
  EXPECT_EQ("-1234567890123", Format("%I64d", -1234567890123LL));
  EXPECT_EQ("18446744073709551615|abcdef123|ABCDEF",
            Format("%I64u|%I64x|%I64X", 18446744073709551615ULL, 0xabcdef123ULL, 0xABCDEFULL));
  // The sign counts towards the width and stands before the zeros, so -42 in five places becomes
  // -0042.
  EXPECT_EQ("   42|42   |00042|-0042", Format("%5d|%-5d|%05d|%05d", 42, 42, 42, -42));
  EXPECT_EQ("ff|FF|0xff|0XFF|0000beef", Format("%x|%X|%#x|%#X|%08lx", 255, 255, 255, 255, 0xbeef));
  // The 0x prefix is not counted in the width: the digit a is padded to eight places and the
  // prefix makes it ten. In %5.3d the precision first makes 005, then the width adds two spaces.
  EXPECT_EQ("0xa       |  005", Format("%-#8x|%5.3d", 10, 5));
  EXPECT_EQ("q|  c|d  ", Format("%c|%3c|%-3c", 'q', 'c', 'd'));
  // Precision cuts the text before the width pads it: %10.3s keeps abc of abcdef and puts seven
  // spaces in front.
  EXPECT_EQ("str|st|       abc|hs|(null)", Format("%s|%.2s|%10.3s|%hs|%s", "str", "str", "abcdef",
                                                  "hs", static_cast<const char*>(nullptr)));
  EXPECT_EQ("wide|lw", Format("%S|%ls", u"wide", u"lw"));
  EXPECT_EQ("4000000000|4000000000|-2147483648|7|-5",
            Format("%u|%lu|%d|%ld|%i", 4000000000u, 4000000000u, INT_MIN, 7, -5));
  // Unknown conversions are copied as text and take no argument.
  EXPECT_EQ("%|+d| d|e|f|ld|5", Format("%%|%+d|% d|%e|%f|%lld|%d", 5));
}

TEST(PlatformText, FormatterStopsAt1023Bytes) {
  std::string big(3000, 'x');
  char buffer[1100];
  wsprintfA(buffer, "%s", big.c_str());
  EXPECT_EQ(std::string(1023, 'x'), std::string(buffer));
}

// Calls FormatTextV with an explicit buffer size. Unlike Format it does not compare the count with
// the text, because the two differ when the output is cut.
int OwnFormat(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatTextV(buffer, size, format, args);
  va_end(args);
  return n;
}

// 3000 letters, two brackets and one digit make 3003, well past the 1023 at which wsprintfA stops.
TEST(PlatformText, OwnFormatterHasNoLimit) {
  std::string big(3000, 'x');
  std::vector<char> buffer(4000);
  EXPECT_EQ(3003,
            OwnFormat(buffer.data(), static_cast<int>(buffer.size()), "<%s>%d", big.c_str(), 7));
  EXPECT_EQ("<" + big + ">7", std::string(buffer.data()));
}

TEST(PlatformText, OwnFormatterCountsWhatDoesNotFit) {
  // Four bytes hold 123 and the terminator, while the result is still 6, the length of the whole
  // number. The question marks leave no zero byte in advance, so the terminator must come from the
  // formatter. A null buffer of size 0 only asks for the length.
  char small[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(6, OwnFormat(small, 4, "%d", 123456));
  EXPECT_STREQ("123", small);
  EXPECT_EQ(6, OwnFormat(nullptr, 0, "%d", 123456));
}

#ifdef _WIN32
// Our word sort and formatter beside the system's, over generated inputs.

TEST(PlatformText, OwnWordSortMatchesTheSystemOnEveryBytePair) {
  int mismatches = 0;
  // Starts at 1, since a zero byte would end the text.
  for (int x = 1; x < 256; ++x) {
    for (int y = 1; y < 256; ++y) {
      for (const char* tail : {"", "b", "\xE0"}) {
        std::string a = std::string(1, static_cast<char>(x)) + tail;
        // With a tail, the other text ends in a, so when the two first bytes weigh the same the
        // second characters decide. Without one, single bytes are compared.
        std::string b = std::string(1, static_cast<char>(y)) + (tail[0] ? "a" : "");
        for (bool icase : {false, true}) {
          int system =
              Sign(icase ? lstrcmpiA(a.c_str(), b.c_str()) : lstrcmpA(a.c_str(), b.c_str()));
          int own = Sign(CompareTextWordSort(a.c_str(), b.c_str(), icase));
          // Every mismatch is counted, but only the first nine are printed.
          if (system != own && ++mismatches < 10)
            ADD_FAILURE() << std::hex << x << " " << y << " tail " << tail << " icase " << icase;
        }
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

TEST(PlatformText, OwnWordSortMatchesTheSystemOnWords) {
  const std::vector<std::string> words = {
      "",
      "a",
      "A",
      "ab",
      "aB",
      "a-b",
      "a'b",
      "ab-",
      "-ab",
      "a b",
      "a\x01"
      "b",
      "co-op",
      "coop",
      "Coop",
      "\xE9t\xE9",
      "ete",
      "\xC9T\xC9",
      "stra\xDF"
      "e",
      "strasse",
      "STRASSE",
      "\xE6on",
      "aeon",
      "AEON",
      "x\xAD"
      "y",
      "xy",
      "n\xF1",
      "nn",
      "10",
      "9",
      "1.5",
      "1,5",
      "_x",
      "x_",
      "[a]",
      "{a}",
      "\x80"
      "1",
      "$1",
      "abc\x7f",
      "Zeta",
      "zeta",
      "alpha",
      "Alpha-Beta",
      "alphabeta",
      "it's",
      "its",
      "It's",
      "a--b",
      "a-'b",
      "\x96"
      "a",
      "\x97"
      "a",
      "mail.example.com",
      "MAIL.Example.COM",
      "x\tb",
      "x b",
      "th",
      "\xFE",
      "\xDE"
      "a",
      "ta",
  };
  int mismatches = 0;
  // Each word meets every word in both orders, itself included, so equality and symmetry are
  // covered as well.
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      for (bool icase : {false, true}) {
        int system = Sign(icase ? lstrcmpiA(a.c_str(), b.c_str()) : lstrcmpA(a.c_str(), b.c_str()));
        int own = Sign(CompareTextWordSort(a.c_str(), b.c_str(), icase));
        if (system != own && ++mismatches < 20)
          ADD_FAILURE() << "'" << a << "' '" << b << "' icase " << icase << " system " << system;
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

TEST(PlatformText, OwnFormatterMatchesTheSystem) {
  // The parts combine to 9 * 4 * 6 * 7 * 12 = 18144 formats, among them unusual ones such as a
  // repeated flag order, an unknown type y and the size ll.
  const char* flags[] = {"", "-", "0", "#", "-0", "-#", "#0", "-#0", "0-"};
  const char* widths[] = {"", "1", "5", "12"};
  const char* precisions[] = {"", ".", ".0", ".1", ".3", ".8"};
  const char* sizes[] = {"", "l", "h", "I64", "w", "I32", "ll"};
  const char* types[] = {"d", "i", "u", "x", "X", "p", "c", "C", "s", "S", "y", "%"};
  const long long numbers[] = {0,       1,       -1,           42,        -42,
                               INT_MIN, INT_MAX, 0xFFFFFFFFLL, LLONG_MIN, 1LL << 40};
  // Characters and texts that read the same as narrow and as wide arguments unless the kind
  // matters: a mix-up of the two shows as a difference.
  const int characters[] = {'q', 0xE9, 0x20AC, 'A' | 0x4100};
  // Read as bytes on a little-endian machine, the text xy ends after x, whose high byte is zero,
  // while 0x61E9 gives two non-zero bytes.
  static const char16_t kDual[][8] = {
      {0}, {'x', 'y', 0}, {0x61E9, 0x20AC, 'z', 0}, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 0}};
  int mismatches = 0;
  char system[1100];
  char own[1100];
  // Both buffers are filled while the arguments of this call are evaluated, so they are complete
  // when the body compares them. The lengths are compared as well as the texts.
  auto check = [&](const std::string& format, int n, int o) {
    if ((n != o || std::string(system) != own) && ++mismatches < 20)
      ADD_FAILURE() << format << ": system '" << system << "' (" << n << ") own '" << own << "' ("
                    << o << ")";
  };
  for (const char* flag : flags) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        for (const char* size : sizes) {
          for (const char* type : types) {
            std::string format = std::string("<%") + flag + width + precision + size + type + ">";
            const char* f = format.c_str();
            char t = type[0];
            // Wine copies two bytes past the digits of "%#d" (its hexadecimal prefix length);
            // the system's result there is not a behaviour to follow.
            if (std::strchr(flag, '#') && std::strchr("diu", t)) continue;
            // The branches exist to pass the argument type that the conversion reads: a text
            // pointer, a character, a pointer, a 64-bit or a 32-bit integer.
            if (t == 's' || t == 'S') {
              for (const char16_t* text : kDual)
                check(format, wsprintfA(system, f, text), OwnFormat(own, 1024, f, text));
            } else if (t == 'c' || t == 'C') {
              for (int c : characters)
                check(format, wsprintfA(system, f, c), OwnFormat(own, 1024, f, c));
            } else if (t == 'p') {
              for (long long v : numbers) {
                void* pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(v));
                check(format, wsprintfA(system, f, pointer), OwnFormat(own, 1024, f, pointer));
              }
            } else if (std::string(size) == "I64") {
              for (long long v : numbers)
                check(format, wsprintfA(system, f, v), OwnFormat(own, 1024, f, v));
            } else {
              for (long long v : numbers) {
                // Sizes other than I64 read an int, ll included, since %lld is no known
                // conversion. The larger numbers lose their upper half here: 0xFFFFFFFF becomes -1
                // and 1 << 40 becomes 0.
                int i = static_cast<int>(v);
                check(format, wsprintfA(system, f, i), OwnFormat(own, 1024, f, i));
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}
#endif

}  // namespace
}  // namespace plat

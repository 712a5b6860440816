/*
 * Finds code pages by charset name with a binary search over a constant, sorted table. The search
 * folds the name to upper case in a local buffer, so the rows have to be upper case and in byte
 * order; the order is checked at compile time. Nothing is allocated or changed at run time, and
 * the two row accessors expose the same table for walking.
 */
#include "core/codec/charset_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace tavrel {
namespace {

// In byte order of the names, for a binary search.
constexpr CharsetRow kRows[] = {
    {"ASMO-708", 708},
    {"BIG5", 950},
    {"CP1025", 21025},
    {"CP866", 866},
    {"CP875", 875},
    {"CSISO2022JP", 50221},
    {"DOS-720", 720},
    {"DOS-862", 862},
    {"EUC-CN", 51936},
    {"EUC-JP", 20932},
    {"EUC-KR", 51949},
    {"GB18030", 54936},
    {"GB2312", 936},
    {"GBK", 936},
    {"HZ-GB-2312", 52936},
    {"IBM-THAI", 20838},
    {"IBM00858", 858},
    {"IBM00924", 20924},
    {"IBM01047", 1047},
    {"IBM01140", 1140},
    {"IBM01141", 1141},
    {"IBM01142", 1142},
    {"IBM01143", 1143},
    {"IBM01144", 1144},
    {"IBM01145", 1145},
    {"IBM01146", 1146},
    {"IBM01147", 1147},
    {"IBM01148", 1148},
    {"IBM01149", 1149},
    {"IBM1026", 1026},
    {"IBM273", 20273},
    {"IBM277", 20277},
    {"IBM278", 20278},
    {"IBM280", 20280},
    {"IBM284", 20284},
    {"IBM285", 20285},
    {"IBM290", 20290},
    {"IBM297", 20297},
    {"IBM420", 20420},
    {"IBM423", 20423},
    {"IBM424", 20424},
    {"IBM437", 437},
    {"IBM500", 500},
    {"IBM737", 737},
    {"IBM775", 775},
    {"IBM850", 850},
    {"IBM852", 852},
    {"IBM855", 855},
    {"IBM857", 857},
    {"IBM860", 860},
    {"IBM861", 861},
    {"IBM863", 863},
    {"IBM864", 864},
    {"IBM865", 865},
    {"IBM869", 869},
    {"IBM870", 870},
    {"IBM871", 20871},
    {"IBM880", 20880},
    {"IBM905", 20905},
    {"ISO-2022-JP", 50220},
    {"ISO-2022-KR", 50225},
    {"ISO-8859-1", 28591},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-8-I", 38598},
    {"ISO-8859-9", 28599},
    {"JOHAB", 1361},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"KS_C_5601-1987", 949},
    {"MACINTOSH", 10000},
    {"SHIFT_JIS", 932},
    {"UNICODEFFFE", 1201},
    {"US-ASCII", 20127},
    {"UTF-16", 1200},
    {"UTF-32", 12000},
    {"UTF-32BE", 12001},
    {"UTF-7", 65000},
    {"UTF-8", 65001},
    {"WINDOWS-1250", 1250},
    {"WINDOWS-1251", 1251},
    {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253},
    {"WINDOWS-1254", 1254},
    {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256},
    {"WINDOWS-1257", 1257},
    {"WINDOWS-1258", 1258},
    {"WINDOWS-874", 874},
    {"X-CHINESE-CNS", 20000},
    {"X-CHINESE-ETEN", 20002},
    {"X-CP20001", 20001},
    {"X-CP20003", 20003},
    {"X-CP20004", 20004},
    {"X-CP20005", 20005},
    {"X-CP20261", 20261},
    {"X-CP20269", 20269},
    {"X-CP20936", 20936},
    {"X-CP20949", 20949},
    {"X-CP50227", 50227},
    {"X-EBCDIC-KOREANEXTENDED", 20833},
    {"X-EUROPA", 29001},
    {"X-IA5", 20105},
    {"X-IA5-GERMAN", 20106},
    {"X-IA5-NORWEGIAN", 20108},
    {"X-IA5-SWEDISH", 20107},
    {"X-ISCII-AS", 57006},
    {"X-ISCII-BE", 57003},
    {"X-ISCII-DE", 57002},
    {"X-ISCII-GU", 57010},
    {"X-ISCII-KA", 57008},
    {"X-ISCII-MA", 57009},
    {"X-ISCII-OR", 57007},
    {"X-ISCII-PA", 57011},
    {"X-ISCII-TA", 57004},
    {"X-ISCII-TE", 57005},
    {"X-MAC-ARABIC", 10004},
    {"X-MAC-CE", 10029},
    {"X-MAC-CHINESESIMP", 10008},
    {"X-MAC-CHINESETRAD", 10002},
    {"X-MAC-CROATIAN", 10082},
    {"X-MAC-CYRILLIC", 10007},
    {"X-MAC-GREEK", 10006},
    {"X-MAC-HEBREW", 10005},
    {"X-MAC-ICELANDIC", 10079},
    {"X-MAC-JAPANESE", 10001},
    {"X-MAC-KOREAN", 10003},
    {"X-MAC-ROMANIAN", 10010},
    {"X-MAC-THAI", 10021},
    {"X-MAC-TURKISH", 10081},
    {"X-MAC-UKRAINIAN", 10017},
};

// The comparison is strict, so a duplicate name fails as well as a misplaced one. Order is by
// byte, not by number: "ISO-8859-15" stands before "ISO-8859-2", and "_" sorts after the letters.
constexpr bool NamesAreOrdered() {
  for (std::size_t i = 1; i < std::size(kRows); ++i) {
    if (!(std::string_view(kRows[i - 1].name) < std::string_view(kRows[i].name))) return false;
  }
  return true;
}
static_assert(NamesAreOrdered(), "the lookup needs the rows in byte order");
// Adding or removing a row means changing this count too.
static_assert(std::size(kRows) == 138);

// Has to be at least the length of the longest row, now the 23 characters of
// "X-EBCDIC-KOREANEXTENDED"; a row longer than this could not be found.
constexpr std::size_t kLongestName = 32;

}  // namespace

// The whole name has to match after folding: "gbk" gives 936, while a name with a blank before or
// after it is unknown.
int32_t CodePageFromCharsetName(const char* name) {
  if (!name || !*name) return kUnknownCodePage;
  char upper[kLongestName + 1];
  std::size_t n = 0;
  for (; name[n]; ++n) {
    // Tested before the write below, so at most 32 characters enter the buffer.
    if (n == kLongestName) return kUnknownCodePage;  // longer than any row
    char c = name[n];
    // Folds ASCII letters only, independent of the locale; other bytes stay as they are.
    upper[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // The key carries its length, so the buffer needs no terminating zero.
  std::string_view key(upper, n);
  const CharsetRow* end = std::end(kRows);
  // Gives the first row not less than the key, which may be another name or the end: "UTF-9" lands
  // on "WINDOWS-1250". Hence both tests in the return.
  const CharsetRow* row = std::lower_bound(
      std::begin(kRows), end, key,
      [](const CharsetRow& r, std::string_view k) { return std::string_view(r.name) < k; });
  return row != end && key == row->name ? row->codePage : kUnknownCodePage;
}

int CharsetRowCount() {
  return static_cast<int>(std::size(kRows));
}

// The index has to lie in 0 to CharsetRowCount() - 1; it is not checked here. The reference points
// into constant data and stays valid for the whole run.
const CharsetRow& CharsetRowAt(int index) {
  return kRows[index];
}

}  // namespace tavrel

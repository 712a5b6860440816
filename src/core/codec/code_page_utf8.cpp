#include "core/codec/code_page_utf8.h"

#include <cstring>
#include <iterator>

#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/once.h"

namespace tavrel {
namespace {

// An entry holds the UTF-8 bytes of one unit in its low three bytes (first byte lowest) and
// their count from bit 24; a count of 0 is the zero unit, where the text ends. An entry of a
// lead/trail pair also says whether the pair is one character or the lead stands alone (then
// only the lead is taken and the trail starts the next character).
constexpr uint32_t kLengthShift = 24;
constexpr uint32_t kLengthMask = 7;
constexpr uint32_t kTakesPair = 1u << 28;

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

struct PageTable {
  plat::OnceFlag once;
  bool usable = false;
  // Bytes 1..0x7F stand for themselves, so runs of them are copied as they are.
  bool asciiSame = false;
  // A byte alone: a single-byte character, or a lead byte with nothing after it.
  uint32_t single[256] = {};
  // 0 for a byte that leads no pair, else 1 + its row in `pairs` (256 entries per row).
  uint8_t leadRow[256] = {};
  uint32_t* pairs = nullptr;
};

// Single-byte pages whose system conversion takes each byte on its own. 1255 and 1258 are not
// here: their converters may join a letter and a following accent into one character.
constexpr int32_t kSingleBytePages[] = {
    437,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,  863,   864,
    865,   866,   869,   874,   1250,  1251,  1252,  1253,  1254,  1256,  1257, 20866, 21866,
    28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605};
constexpr int32_t kDoubleBytePages[] = {932, 936};
constexpr int kMaxLeadBytes = 126;

PageTable gSinglePages[std::size(kSingleBytePages)];
PageTable gDoublePages[std::size(kDoubleBytePages)];
uint32_t gPairRows[std::size(kDoubleBytePages)][kMaxLeadBytes * 256];

uint32_t LengthOf(uint32_t entry) {
  return (entry >> kLengthShift) & kLengthMask;
}

// The system's units for a few bytes (at most four), or 0 when it fails.
int UnitsOf(int32_t codePage, const uint8_t* bytes, int count, char16_t* units) {
  return plat::MultiByteToWideChar(static_cast<uint32_t>(codePage), 0,
                                   reinterpret_cast<const char*>(bytes), count, units, 4);
}

// The entry of one unit in the system's UTF-8; false for a surrogate, which only a pair of
// units could encode.
bool EntryOfUnit(char16_t unit, uint32_t& entry) {
  entry = 0;
  if (unit == 0) return true;
  if (unit >= 0xD800 && unit <= 0xDFFF) return false;
  char bytes[4];
  int n = plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, &unit, 1, bytes, 4, nullptr, nullptr);
  if (n < 1 || n > 3) return false;
  entry = static_cast<uint32_t>(n) << kLengthShift;
  for (int k = 0; k < n; ++k) entry |= uint32_t{static_cast<uint8_t>(bytes[k])} << (8 * k);
  return true;
}

// Fills `single` from each byte on its own; only byte 0 may give the zero unit.
bool BuildSingles(int32_t codePage, PageTable& table) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    char16_t units[4];
    if (UnitsOf(codePage, &byte, 1, units) != 1) return false;
    if ((units[0] == 0) != (b == 0)) return false;
    if (!EntryOfUnit(units[0], table.single[b])) return false;
  }
  table.asciiSame = true;
  for (int b = 1; b < 0x80; ++b) {
    if (table.leadRow[b] || table.single[b] != ((1u << kLengthShift) | uint32_t(b)))
      table.asciiSame = false;
  }
  return true;
}

bool BuildSingleBytePage(int32_t codePage, PageTable& table) {
  if (!BuildSingles(codePage, table)) return false;
  // Every byte in one text must give what it gives alone.
  uint8_t all[255];
  for (int b = 1; b < 256; ++b) all[b - 1] = static_cast<uint8_t>(b);
  char16_t units[256];
  int n = plat::MultiByteToWideChar(static_cast<uint32_t>(codePage), 0,
                                    reinterpret_cast<const char*>(all), 255, units, 256);
  if (n != 255) return false;
  for (int b = 1; b < 256; ++b) {
    uint32_t entry;
    if (!EntryOfUnit(units[b - 1], entry) || entry != table.single[b]) return false;
  }
  return true;
}

bool BuildDoubleBytePage(int32_t codePage, PageTable& table, uint32_t* rows) {
  int leads = 0;
  for (int b = 0; b < 256; ++b) {
    if (!plat::IsDBCSLeadByteEx(static_cast<uint32_t>(codePage), static_cast<uint8_t>(b))) continue;
    if (b == 0 || leads == kMaxLeadBytes) return false;
    table.leadRow[b] = static_cast<uint8_t>(++leads);
  }
  if (leads == 0 || !BuildSingles(codePage, table)) return false;
  table.pairs = rows;
  for (int lead = 0; lead < 256; ++lead) {
    if (!table.leadRow[lead]) continue;
    uint32_t* row = rows + (table.leadRow[lead] - 1) * 256;
    for (int trail = 0; trail < 256; ++trail) {
      const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      char16_t units[4];
      int n = UnitsOf(codePage, pair, 2, units);
      if (n == 1) {
        if (!EntryOfUnit(units[0], row[trail])) return false;
        row[trail] |= kTakesPair;
      } else if (n == 2) {
        // The lead stands alone; a trail that leads no pair must then read as it does alone.
        uint32_t second;
        if (!EntryOfUnit(units[0], row[trail]) || !EntryOfUnit(units[1], second)) return false;
        if (!table.leadRow[trail] && second != table.single[trail]) return false;
      } else {
        return false;
      }
    }
  }
  return true;
}

const PageTable* TableOf(int32_t codePage) {
  for (std::size_t i = 0; i < std::size(kSingleBytePages); ++i) {
    if (kSingleBytePages[i] != codePage) continue;
    PageTable& table = gSinglePages[i];
    plat::CallOnce(table.once, [&] { table.usable = BuildSingleBytePage(codePage, table); });
    return table.usable ? &table : nullptr;
  }
  for (std::size_t i = 0; i < std::size(kDoubleBytePages); ++i) {
    if (kDoubleBytePages[i] != codePage) continue;
    PageTable& table = gDoublePages[i];
    plat::CallOnce(table.once,
                   [&] { table.usable = BuildDoubleBytePage(codePage, table, gPairRows[i]); });
    return table.usable ? &table : nullptr;
  }
  return nullptr;
}

bool IsAsciiBlock(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  // No byte with its high bit set and no zero byte.
  return ((w | ((w - kLowBits) & ~w)) & kHighBits) == 0;
}

// Writes an entry's bytes; four are stored at once where the room allows.
inline char* Put(char* o, const char* end, uint32_t entry) {
  const uint32_t n = LengthOf(entry);
  if (end - o >= 4) {
    std::memcpy(o, &entry, 4);  // the length byte lands past the character and is overwritten
  } else {
    for (uint32_t k = 0; k < n; ++k) o[k] = static_cast<char>(entry >> (8 * k));
  }
  return o + n;
}

// ---------------------------------------------------------------- single-byte pages

std::size_t SingleByteLength(const PageTable& table, const uint8_t* text, std::size_t n) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += LengthOf(table.single[text[i]]);
  return total;
}

void WriteSingleByte(const PageTable& table, const uint8_t* text, std::size_t n, char* o,
                     const char* end) {
  std::size_t i = 0;
  for (;;) {
    // k bytes give at most 3k, so their four-byte stores stay inside while 3k + 1 fit.
    const std::size_t room = static_cast<std::size_t>(end - o);
    std::size_t k = room > 4 ? (room - 1) / 3 : 0;
    if (k > n - i) k = n - i;
    if (k < 8) break;
    const uint8_t* p = text + i;
    const uint8_t* stop = p + (k & ~std::size_t{7});
    for (; p != stop; p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (table.asciiSame && (w & kHighBits) == 0) {
        std::memcpy(o, p, 8);  // the text holds no zero byte here
        o += 8;
        continue;
      }
      for (int t = 0; t < 8; ++t) {
        const uint32_t entry = table.single[p[t]];
        std::memcpy(o, &entry, 4);
        o += LengthOf(entry);
      }
    }
    i = static_cast<std::size_t>(p - text);
  }
  for (; i < n; ++i) o = Put(o, end, table.single[text[i]]);
}

// ---------------------------------------------------------------- double-byte pages

// Walks the characters of a text up to its zero unit: `ascii(p)` for eight bytes at p that stand
// for themselves, `one(entry)` for each other character. A lead byte is taken with its trail
// (the usual case, so the next step need not wait for the pair's entry) unless the entry says
// the lead stands alone.
template <class Ascii, class One>
inline void WalkDoubleByte(const PageTable& table, const uint8_t* text, std::size_t n,
                           Ascii&& ascii, One&& one) {
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = text[i];
    if (b < 0x80 && table.asciiSame) {
      if (b == 0) return;
      if (i + 8 <= n && IsAsciiBlock(text + i)) {
        ascii(text + i);
        i += 8;
      } else {
        one((1u << kLengthShift) | b);
        ++i;
      }
      continue;
    }
    const uint8_t row = table.leadRow[b];
    if (row == 0 || i + 1 == n) {
      const uint32_t entry = table.single[b];
      if (LengthOf(entry) == 0) return;
      one(entry);
      ++i;
      continue;
    }
    const uint32_t entry = table.pairs[(row - 1) * 256u + text[i + 1]];
    if (LengthOf(entry) == 0) return;
    one(entry);
    if (entry & kTakesPair) [[likely]] {
      i += 2;
    } else {
      i += 1;
    }
  }
}

std::size_t DoubleByteLength(const PageTable& table, const uint8_t* text, std::size_t n) {
  std::size_t total = 0;
  WalkDoubleByte(
      table, text, n, [&](const uint8_t*) { total += 8; },
      [&](uint32_t entry) { total += LengthOf(entry); });
  return total;
}

void WriteDoubleByte(const PageTable& table, const uint8_t* text, std::size_t n, char* o,
                     const char* end) {
  WalkDoubleByte(
      table, text, n,
      [&](const uint8_t* p) {
        std::memcpy(o, p, 8);  // counted in the length, so there is room
        o += 8;
      },
      [&](uint32_t entry) { o = Put(o, end, entry); });
}

}  // namespace

bool HasDirectUtf8Table(int32_t codePage) {
  return TableOf(codePage) != nullptr;
}

int AssignUtf8FromCodePageTable(ByteString& output, const char* text, int32_t length,
                                int32_t codePage) {
  const PageTable* table = TableOf(codePage);
  if (!table || !text || length <= 0) return kResultConversionFailed;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  std::size_t n = static_cast<std::size_t>(length);
  const bool singleByte = table->pairs == nullptr;
  if (singleByte) {
    // Only byte 0 gives the zero unit.
    if (const void* zero = std::memchr(bytes, 0, n))
      n = static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes);
  }
  const std::size_t total =
      singleByte ? SingleByteLength(*table, bytes, n) : DoubleByteLength(*table, bytes, n);
  if (total >= static_cast<std::size_t>(INT32_MAX)) return kResultOutOfMemory;
  // The terminator is part of the stored text, as the conversion of a zero-terminated text
  // counts it.
  int result = output.SetData(static_cast<int32_t>(total) + 1, nullptr);
  if (result) return result;
  char* out = output.Data();
  const char* end = out + total + 1;
  if (singleByte) {
    WriteSingleByte(*table, bytes, n, out, end);
  } else {
    WriteDoubleByte(*table, bytes, n, out, end);
  }
  out[total] = 0;
  return 0;
}

int Utf8WorkFromCodePageTable(const char* text, int32_t length, int32_t codePage, char** work,
                              int32_t* workLength, int32_t* workSize) {
  const PageTable* table = TableOf(codePage);
  if (!table || !text || length < 0) return kResultConversionFailed;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  const bool singleByte = table->pairs == nullptr;
  std::size_t n = static_cast<std::size_t>(length);
  if (singleByte) {
    if (const void* zero = std::memchr(bytes, 0, n))
      n = static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes);
  } else {
    // The walk stops at the zero unit; the terminator is read too, so that a lead byte just
    // before it pairs with it as in the system's reading of the zero-terminated text.
    n += 1;
  }
  const std::size_t total =
      singleByte ? SingleByteLength(*table, bytes, n) : DoubleByteLength(*table, bytes, n);
  if (total >= static_cast<std::size_t>(INT32_MAX)) return kResultOutOfMemory;
  char* out = static_cast<char*>(plat::HeapAlloc(total + 1));
  if (!out) return kResultOutOfMemory;
  const char* end = out + total + 1;
  if (singleByte) {
    WriteSingleByte(*table, bytes, n, out, end);
  } else {
    WriteDoubleByte(*table, bytes, n, out, end);
  }
  out[total] = 0;
  *work = out;
  *workLength = static_cast<int32_t>(total);
  *workSize = static_cast<int32_t>(total) + 1;
  return 0;
}

}  // namespace tavrel

// The code-page functions on Linux, written to behave as the Windows calls do: UTF-8, Windows-1252,
// Latin-1, the byte form of UTF-16LE and HZ (over iconv's GB2312, codepage_hz.cpp) are converted
// here; every other page goes through iconv by its code page number. Invalid input is replaced
// (U+FFFD when decoding, the default character when encoding) unless the caller asks for it to be
// refused. The pages only .NET knows (1201, 12000, 12001) are refused as Windows refuses them, and
// so is a page iconv does not have.
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/codepage_hz.h"
#include "platform/codepage_output.h"

namespace plat {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five bytes Windows leaves unassigned map to the C1 controls.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t ResolveCodePage(uint32_t codePage) {
  switch (codePage) {
    case 0:  // CP_ACP
    case 3:  // CP_THREAD_ACP
      return GetACP();
    case 1:  // CP_OEMCP
      return 437;
    case 2:  // CP_MACCP
      return 10000;
    default:
      return codePage;
  }
}

bool IsManagedOnly(uint32_t codePage) {
  return codePage == 1201 || codePage == 12000 || codePage == 12001;
}

// ---------------------------------------------------------------- UTF-8

// Decodes one sequence at text[i]; returns the code point, or -1 for an ill-formed part (then
// `i` has moved past it; the caller replaces it by one U+FFFD).
int32_t DecodeUtf8(const uint8_t* text, int length, int& i) {
  uint8_t lead = text[i++];
  if (lead < 0x80) return lead;
  int need;
  int32_t value;
  uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int k = 0; k < need; ++k) {
    if (i >= length) return -1;
    uint8_t c = text[i];
    if (c < low || c > high) {
      // A continuation byte that makes an overlong form, a surrogate or a value past U+10FFFF
      // belongs to the ill-formed part, as the system decoder counts it.
      if (k == 0 && c >= 0x80 && c <= 0xBF) ++i;
      return -1;
    }
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (c & 0x3F);
    ++i;
  }
  return value;
}

int Utf8ToWide(uint32_t flags, const uint8_t* text, int length, char16_t* out, int outCount) {
  Output<char16_t> sink(out, outCount);
  int i = 0;
  while (i < length) {
    // The ASCII run needs no decoding.
    if (text[i] < 0x80) {
      sink.Put(text[i++]);
      continue;
    }
    int32_t v = DecodeUtf8(text, length, i);
    if (v < 0) {
      if (flags & kMbErrInvalidChars) return 0;
      sink.Put(kReplacement);
    } else if (v >= 0x10000) {
      sink.Put(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      sink.Put(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
    } else {
      sink.Put(static_cast<char16_t>(v));
    }
  }
  return sink.Result();
}

int WideToUtf8(uint32_t flags, const char16_t* wide, int count, char* out, int outSize) {
  if (outSize == 0) out = nullptr;  // a size query
  int o = 0;
  for (int i = 0; i < count; ++i) {
    // Runs of ASCII, eight units at a time.
    while (i + 8 <= count && (!out || o + 8 <= outSize)) {
      uint64_t a, b;
      std::memcpy(&a, wide + i, 8);
      std::memcpy(&b, wide + i + 4, 8);
      if ((a | b) & 0xFF80FF80FF80FF80ull) break;
      if (out) {
        for (int k = 0; k < 8; ++k) out[o + k] = static_cast<char>(wide[i + k]);
      }
      o += 8;
      i += 8;
    }
    if (i >= count) break;
    uint32_t v = wide[i];
    if (v < 0x80) {
      if (out) {
        if (o >= outSize) return 0;
        out[o] = static_cast<char>(v);
      }
      ++o;
      continue;
    }
    if (v >= 0xD800 && v <= 0xDFFF) {
      if (v <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        v = 0x10000 + ((v - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        ++i;
      } else {
        if (flags & kWcErrInvalidChars) return 0;
        v = kReplacement;  // a lone surrogate
      }
    }
    char bytes[4];
    int n;
    if (v < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (v >> 6));
      n = 2;
    } else if (v < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (v >> 12));
      bytes[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (v >> 18));
      bytes[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      n = 4;
    }
    bytes[n - 1] = static_cast<char>(0x80 | (v & 0x3F));
    if (out) {
      if (o + n > outSize) return 0;
      std::memcpy(out + o, bytes, static_cast<std::size_t>(n));
    }
    o += n;
  }
  return o;
}

// ---------------------------------------------------------------- single-byte pages

int SingleByteToWide(uint32_t codePage, const uint8_t* text, int length, char16_t* out,
                     int outCount) {
  if (outCount == 0) return length;  // one unit per byte
  if (outCount < length) return 0;
  for (int i = 0; i < length; ++i) {
    uint8_t b = text[i];
    out[i] = (codePage == kCodePageWindows1252 && b >= 0x80 && b < 0xA0)
                 ? kWindows1252High[b - 0x80]
                 : b;
  }
  return length;
}

// The byte of a unit in a single-byte page, or -1 when the page has none.
int SingleByteOf(uint32_t codePage, char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  if (codePage == kCodePageLatin1) return unit <= 0xFF ? unit : -1;
  for (int k = 0; k < 32; ++k) {
    if (kWindows1252High[k] == unit) return 0x80 + k;
  }
  return -1;
}

int WideToSingleByte(uint32_t codePage, const char16_t* wide, int count, char* out, int outSize,
                     const char* defaultChar, bool* usedDefault) {
  Output<char> sink(out, outSize);
  char fallback = defaultChar ? *defaultChar : '?';
  for (int i = 0; i < count; ++i) {
    int b = SingleByteOf(codePage, wide[i]);
    if (b < 0) {
      if (usedDefault) *usedDefault = true;
      // A surrogate pair is one character and gets one default character.
      if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF)
        ++i;
      sink.Put(fallback);
    } else {
      sink.Put(static_cast<char>(b));
    }
  }
  return sink.Result();
}

// ---------------------------------------------------------------- UTF-16LE bytes (1200)

int Utf16BytesToWide(const uint8_t* text, int length, char16_t* out, int outCount) {
  Output<char16_t> sink(out, outCount);
  int i = 0;
  for (; i + 1 < length; i += 2) sink.Put(static_cast<char16_t>(text[i] | (text[i + 1] << 8)));
  if (i < length) sink.Put(kReplacement);  // an odd byte at the end is no unit
  return sink.Result();
}

int WideToUtf16Bytes(const char16_t* wide, int count, char* out, int outSize) {
  Output<char> sink(out, outSize);
  for (int i = 0; i < count; ++i) {
    sink.Put(static_cast<char>(wide[i] & 0xFF));
    sink.Put(static_cast<char>(wide[i] >> 8));
  }
  return sink.Result();
}

// ---------------------------------------------------------------- iconv

// The iconv name of a code page, or null when none is known.
const char* IconvName(uint32_t codePage, char* scratch, std::size_t scratchSize) {
  struct Row {
    uint32_t codePage;
    const char* name;
  };
  static constexpr Row kRows[] = {
      {37, "IBM037"},          {708, "ISO-8859-6"},
      {875, "IBM875"},         {1361, "JOHAB"},
      {10000, "MACINTOSH"},    {10007, "MAC-CYRILLIC"},
      {10017, "MAC-UK"},       {10029, "MAC-CENTRALEUROPE"},
      {10079, "MAC-IS"},       {20106, "DIN_66003"},
      {20107, "SEN_850200_B"}, {20108, "NS_4551-1"},
      {20127, "ASCII"},        {20261, "T.61-8BIT"},
      {20269, "ISO_6937"},     {20866, "KOI8-R"},
      {20932, "EUC-JP"},       {20936, "GB2312"},
      {20949, "EUC-KR"},       {21025, "IBM1025"},
      {21866, "KOI8-U"},       {38598, "ISO-8859-8"},
      {50220, "ISO-2022-JP"},  {50221, "ISO-2022-JP"},
      {50222, "ISO-2022-JP"},  {50225, "ISO-2022-KR"},
      {50227, "ISO-2022-CN"},  {51932, "EUC-JP"},
      {51936, "EUC-CN"},       {51949, "EUC-KR"},
      {54936, "GB18030"},      {65000, "UTF-7"},
  };
  for (const Row& row : kRows) {
    if (row.codePage == codePage) return row.name;
  }
  if (codePage >= 28591 && codePage <= 28606) {
    std::snprintf(scratch, scratchSize, "ISO-8859-%u", static_cast<unsigned>(codePage - 28590));
    return scratch;
  }
  // The IBM EBCDIC pages 20273..20905 are IBM273..IBM905.
  if (codePage >= 20273 && codePage <= 20905) {
    std::snprintf(scratch, scratchSize, "IBM%u", static_cast<unsigned>(codePage - 20000));
    return scratch;
  }
  if (codePage >= 1140 && codePage <= 1149) {
    std::snprintf(scratch, scratchSize, "IBM%u", static_cast<unsigned>(codePage));
    return scratch;
  }
  if (codePage == 500 || codePage == 870 || codePage == 1026 || codePage == 1047) {
    std::snprintf(scratch, scratchSize, "IBM%u", static_cast<unsigned>(codePage));
    return scratch;
  }
  // DOS, Windows and the East Asian Windows pages: iconv's CP names.
  if ((codePage >= 437 && codePage <= 874) || (codePage >= 932 && codePage <= 950) ||
      (codePage >= 1250 && codePage <= 1258)) {
    std::snprintf(scratch, scratchSize, "CP%u", static_cast<unsigned>(codePage));
    return scratch;
  }
  return nullptr;
}

constexpr const char* kIconvWide = "UTF-16LE";

// One converter per page and direction, kept per thread (an iconv descriptor is not shared).
class IconvCache {
 public:
  ~IconvCache() {
    for (Entry& e : entries_) {
      if (e.used) iconv_close(e.cd);
    }
  }
  // A converter reset to its initial state, or null when iconv lacks the page.
  iconv_t Get(uint32_t codePage, bool toWide) {
    for (Entry& e : entries_) {
      if (e.used && e.codePage == codePage && e.toWide == toWide) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    char scratch[32];
    const char* name = IconvName(codePage, scratch, sizeof scratch);
    if (!name) return nullptr;
    iconv_t cd = toWide ? iconv_open(kIconvWide, name) : iconv_open(name, kIconvWide);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    Entry& slot = entries_[next_];
    next_ = (next_ + 1) % kSlots;
    if (slot.used) iconv_close(slot.cd);
    slot = Entry{codePage, toWide, true, cd};
    return cd;
  }

 private:
  static constexpr int kSlots = 16;
  struct Entry {
    uint32_t codePage = 0;
    bool toWide = false;
    bool used = false;
    iconv_t cd = nullptr;
  };
  Entry entries_[kSlots];
  int next_ = 0;
};

IconvCache& Converters() {
  static thread_local IconvCache cache;
  return cache;
}

// Runs one iconv step into `buffer`, growing it as needed; returns iconv's errno or 0.
int IconvStep(iconv_t cd, const char** in, std::size_t* inLeft, std::vector<char>& buffer,
              std::size_t& used) {
  for (;;) {
    if (buffer.size() - used < 16) buffer.resize(buffer.size() * 2 + 64);
    char* outPtr = buffer.data() + used;
    std::size_t outLeft = buffer.size() - used;
    std::size_t r = iconv(cd, const_cast<char**>(in), inLeft, &outPtr, &outLeft);
    used = static_cast<std::size_t>(outPtr - buffer.data());
    if (r != static_cast<std::size_t>(-1)) return 0;
    if (errno != E2BIG) return errno;
  }
}

// Converts straight into the caller's buffer; a size query counts through a small scratch
// buffer instead.
int IconvToWide(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out,
                int outCount) {
  iconv_t cd = Converters().Get(codePage, true);
  if (!cd) return 0;
  char scratch[16384];
  const bool query = outCount == 0;
  char* base = query ? scratch : reinterpret_cast<char*>(out);
  const std::size_t capacity = query ? sizeof scratch : static_cast<std::size_t>(outCount) * 2;
  std::size_t counted = 0;
  char* o = base;
  std::size_t oLeft = capacity;
  // Out of room: a size query starts the scratch buffer again, a real conversion fails.
  auto makeRoom = [&]() {
    if (!query) return false;
    counted += static_cast<std::size_t>(o - base);
    o = base;
    oLeft = capacity;
    return true;
  };
  char* in = const_cast<char*>(text);
  std::size_t inLeft = static_cast<std::size_t>(length);
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      if (!makeRoom()) return 0;
      continue;
    }
    // An invalid or incomplete sequence: one replacement for its first byte, then go on.
    if (flags & kMbErrInvalidChars) return 0;
    if (oLeft < 2 && !makeRoom()) return 0;
    char16_t replacement = kReplacement;
    std::memcpy(o, &replacement, 2);
    o += 2;
    oLeft -= 2;
    ++in;
    --inLeft;
  }
  // A stateful page may still have to return to its initial state.
  while (iconv(cd, nullptr, nullptr, &o, &oLeft) == static_cast<std::size_t>(-1)) {
    if (errno != E2BIG || !makeRoom()) return 0;
  }
  counted += static_cast<std::size_t>(o - base);
  return static_cast<int>(counted / 2);
}

int IconvFromWide(uint32_t codePage, const char16_t* wide, int count, char* out, int outSize,
                  const char* defaultChar, bool* usedDefault) {
  iconv_t cd = Converters().Get(codePage, false);
  if (!cd) return 0;
  std::vector<char> units(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    units[2 * i] = static_cast<char>(wide[i] & 0xFF);
    units[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  std::vector<char> buffer(static_cast<std::size_t>(count) * 2 + 64);
  std::size_t used = 0;
  const char* in = units.data();
  std::size_t inLeft = units.size();
  static const char kQuestionMark[2] = {'?', 0};
  while (inLeft > 0) {
    int err = IconvStep(cd, &in, &inLeft, buffer, used);
    if (err == 0) break;
    // A unit the page cannot represent (or a lone surrogate): the default character.
    if (usedDefault) *usedDefault = true;
    std::size_t skip = 2;
    std::size_t at = static_cast<std::size_t>(in - units.data()) / 2;
    if (err == EILSEQ && wide[at] >= 0xD800 && wide[at] <= 0xDBFF && at + 1 < std::size_t(count) &&
        wide[at + 1] >= 0xDC00 && wide[at + 1] <= 0xDFFF)
      skip = 4;
    if (inLeft < skip) skip = inLeft;
    in += skip;
    inLeft -= skip;
    if (defaultChar) {
      if (buffer.size() - used < 1) buffer.resize(buffer.size() * 2);
      buffer[used++] = *defaultChar;
    } else {
      // Through the converter, so a stateful page stays consistent.
      const char* q = kQuestionMark;
      std::size_t qLeft = 2;
      IconvStep(cd, &q, &qLeft, buffer, used);
    }
  }
  const char* flushIn = nullptr;
  std::size_t flushLeft = 0;
  IconvStep(cd, &flushIn, &flushLeft, buffer, used);
  Output<char> sink(out, outSize);
  for (std::size_t i = 0; i < used; ++i) sink.Put(buffer[i]);
  return sink.Result();
}

int WideLength(const char16_t* wide) {
  int n = 0;
  while (wide[n]) ++n;
  return n;
}

}  // namespace

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide, int wideCount,
                        char* out, int outSize, const char* defaultChar, bool* usedDefault) {
  if (!wide || wideCount == 0 || wideCount < -1 || outSize < 0 || (!out && outSize > 0)) return 0;
  if (usedDefault) *usedDefault = false;
  int count = wideCount == -1 ? WideLength(wide) + 1 : wideCount;
  codePage = ResolveCodePage(codePage);
  if (IsManagedOnly(codePage)) return 0;
  switch (codePage) {
    case kCodePageUTF8:
      // As on Windows, UTF-8 has no default character.
      if (defaultChar || usedDefault) return 0;
      return WideToUtf8(flags, wide, count, out, outSize);
    case kCodePageWindows1252:
    case kCodePageLatin1:
      return WideToSingleByte(codePage, wide, count, out, outSize, defaultChar, usedDefault);
    case kCodePageUTF16LE:
      return WideToUtf16Bytes(wide, count, out, outSize);
    case kCodePageHZ:
      return WideToHz(wide, count, out, outSize, defaultChar, usedDefault);
    case 65000:  // UTF-7
      if (defaultChar || usedDefault) return 0;
      [[fallthrough]];
    default:
      return IconvFromWide(codePage, wide, count, out, outSize, defaultChar, usedDefault);
  }
}

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int count,
                        char16_t* out, int outCount) {
  if (!text || count == 0 || count < -1 || outCount < 0 || (!out && outCount > 0)) return 0;
  int length = count == -1 ? static_cast<int>(std::strlen(text)) + 1 : count;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  codePage = ResolveCodePage(codePage);
  if (IsManagedOnly(codePage)) return 0;
  switch (codePage) {
    case kCodePageUTF8:
      return Utf8ToWide(flags, bytes, length, out, outCount);
    case kCodePageWindows1252:
    case kCodePageLatin1:
      return SingleByteToWide(codePage, bytes, length, out, outCount);
    case kCodePageUTF16LE:
      return Utf16BytesToWide(bytes, length, out, outCount);
    case kCodePageHZ:
      return HzToWide(flags, text, length, out, outCount);
    default:
      return IconvToWide(codePage, flags, text, length, out, outCount);
  }
}

// Linux has no ANSI code page; the library takes the one of a Western Windows installation.
uint32_t GetACP() {
  return kCodePageWindows1252;
}

bool IsDBCSLeadByte(uint8_t byte) {
  return IsDBCSLeadByteEx(GetACP(), byte);
}

bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
  switch (ResolveCodePage(codePage)) {
    case 932:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
      return byte >= 0x81 && byte <= 0xFE;
    case 1361:
      return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
             (byte >= 0xE0 && byte <= 0xF9);
    default:
      return false;
  }
}

bool IsValidCodePage(uint32_t codePage) {
  switch (codePage) {
    case kCodePageUTF8:
    case kCodePageWindows1252:
    case kCodePageLatin1:
    case kCodePageUTF16LE:
      return true;
    case kCodePageHZ:
      return IsValidCodePage(20936);
    case 0:
    case 1:
    case 2:
    case 3:
      return false;  // pseudo pages name a page, they are none themselves
    default:
      return !IsManagedOnly(codePage) && Converters().Get(codePage, true) != nullptr;
  }
}

}  // namespace plat

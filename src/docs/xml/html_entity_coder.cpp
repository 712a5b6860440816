#include "docs/xml/html_entity_coder.h"

#include <cstring>

#include "core/text/byte_string.h"

namespace tavrel {

namespace {

struct Entity {
  const char* name;
  uint8_t value;
};

// "amp", "lt", "gt" and the HTML 4 Latin-1 set, 160 to 255 in order.
constexpr Entity kEntities[] = {
    {"amp", 38},     {"lt", 60},      {"gt", 62},      {"nbsp", 160},   {"iexcl", 161},
    {"cent", 162},   {"pound", 163},  {"curren", 164}, {"yen", 165},    {"brvbar", 166},
    {"sect", 167},   {"uml", 168},    {"copy", 169},   {"ordf", 170},   {"laquo", 171},
    {"not", 172},    {"shy", 173},    {"reg", 174},    {"macr", 175},   {"deg", 176},
    {"plusmn", 177}, {"sup2", 178},   {"sup3", 179},   {"acute", 180},  {"micro", 181},
    {"para", 182},   {"middot", 183}, {"cedil", 184},  {"sup1", 185},   {"ordm", 186},
    {"raquo", 187},  {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191},
    {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195}, {"Auml", 196},
    {"Aring", 197},  {"AElig", 198},  {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202},  {"Euml", 203},   {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},
    {"Iuml", 207},   {"ETH", 208},    {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211},
    {"Ocirc", 212},  {"Otilde", 213}, {"Ouml", 214},   {"times", 215},  {"Oslash", 216},
    {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},   {"Yacute", 221},
    {"THORN", 222},  {"szlig", 223},  {"agrave", 224}, {"aacute", 225}, {"acirc", 226},
    {"atilde", 227}, {"auml", 228},   {"aring", 229},  {"aelig", 230},  {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234},  {"euml", 235},   {"igrave", 236},
    {"iacute", 237}, {"icirc", 238},  {"iuml", 239},   {"eth", 240},    {"ntilde", 241},
    {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},  {"otilde", 245}, {"ouml", 246},
    {"divide", 247}, {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252},   {"yacute", 253}, {"thorn", 254},  {"yuml", 255},
};
static_assert(sizeof kEntities / sizeof kEntities[0] == 99, "the decoder's table has 99 entries");

// A reference longer than this cannot be one the decoder knows; it is written as it came.
constexpr int32_t kLongestReference = 16;

bool BelongsToReference(uint8_t b) {
  return b == '#' || b == '-' || b == '.' || (b >= '0' && b <= '9') || b == ':' ||
         (b >= 'A' && b <= 'Z') || b == '_' || (b >= 'a' && b <= 'z') || b == 0xB7 || b >= 0xC0;
}

bool EqualsNoCase(const char* a, int32_t length, const char* word) {
  if (static_cast<int32_t>(std::strlen(word)) != length) return false;
  for (int32_t i = 0; i < length; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

// The byte a reference ended by ";" gives: -1 when it gives nothing, -2 when it is a number
// no byte can hold (it then stays as written).
int Decode(const char* ref, int32_t length) {
  if (length >= 2 && ref[0] == '#') {
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    int32_t i = hex ? 2 : 1;
    if (i >= length) return -1;
    uint32_t value = 0;
    for (; i < length; ++i) {
      const char c = ref[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
        digit = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        return -1;
      }
      value = value * (hex ? 16 : 10) + digit;
      if (value > 255) return -2;
    }
    return static_cast<int>(value);
  }
  static const Entity kAnyCase[] = {
      {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}, {"amp", '&'}};
  for (const Entity& e : kAnyCase) {
    if (EqualsNoCase(ref, length, e.name)) return e.value;
  }
  for (const Entity& e : kEntities) {
    if (static_cast<int32_t>(std::strlen(e.name)) == length &&
        std::memcmp(e.name, ref, static_cast<size_t>(length)) == 0) {
      return e.value;
    }
  }
  return -1;
}

}  // namespace

int XMLEscape(CoderSource& source, CoderSink& sink) {
  char piece[kCoderPieceSize];
  ByteString out;
  for (;;) {
    const int32_t n = source.Read(piece, kCoderPieceSize);
    if (sink.StopRequested) {
      sink.StopRequested = false;
      return 0;
    }
    if (n <= 0) return 0;
    out.SetLength(0);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t b = static_cast<uint8_t>(piece[i]);
      int r = 0;
      if (b >= 128) {
        r = out.AppendCStr("&#");
        if (!r) r = out.AppendInt(b);
        if (!r) r = out.AppendByte(';');
      } else if (b == '"') {
        r = out.AppendCStr("&quot;");
      } else if (b == '&') {
        r = out.AppendCStr("&amp;");
      } else if (b == '\'') {
        r = out.AppendCStr("&apos;");
      } else if (b == '<') {
        r = out.AppendCStr("&lt;");
      } else if (b == '>') {
        r = out.AppendCStr("&gt;");
      } else {
        r = out.AppendByte(b);
      }
      if (r) return r;
    }
    if (int r = sink.Write(out.CStr(), out.Length())) return r;
  }
}

int HTMLEntityDecode(CoderSource& source, CoderSink& sink) {
  char piece[kCoderPieceSize];
  ByteString out;
  bool inReference = false;
  char ref[kLongestReference];
  int32_t refLength = 0;
  for (;;) {
    const int32_t n = source.Read(piece, kCoderPieceSize);
    if (sink.StopRequested) {
      sink.StopRequested = false;
      return 0;
    }
    if (n <= 0) break;
    out.SetLength(0);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t b = static_cast<uint8_t>(piece[i]);
      int r = 0;
      if (inReference) {
        if (b == ';') {
          inReference = false;
          const int value = Decode(ref, refLength);
          if (value >= 0) {
            r = out.AppendByte(static_cast<uint8_t>(value));
          } else if (value == -2) {
            r = out.AppendByte('&');
            if (!r) r = out.Append(ref, refLength);
            if (!r) r = out.AppendByte(';');
          }
          if (r) return r;
          continue;
        }
        if (BelongsToReference(b) && refLength < kLongestReference) {
          ref[refLength++] = static_cast<char>(b);
          continue;
        }
        // Not a reference after all: its bytes pass as they came and this byte is read anew.
        inReference = false;
        r = out.AppendByte('&');
        if (!r) r = out.Append(ref, refLength);
        if (r) return r;
      }
      if (b == '&') {
        inReference = true;
        refLength = 0;
        continue;
      }
      if ((r = out.AppendByte(b))) return r;
    }
    if (int r = sink.Write(out.CStr(), out.Length())) return r;
  }
  if (inReference) {
    out.SetLength(0);
    out.AppendByte('&');
    out.Append(ref, refLength);
    return sink.Write(out.CStr(), out.Length());
  }
  return 0;
}

}  // namespace tavrel

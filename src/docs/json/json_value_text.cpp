// Processing of scanned value and name texts under StringProcessingOptions: bit 1 strips the
// surrounding quotation marks, bit 2 decodes the backslash escapes. A \u escape becomes the
// character in the document's code page; a surrogate pair becomes one character (four bytes
// in UTF-8), and a surrogate without its partner, like any other escape that cannot be
// decoded, stays as written.
#include <cstring>

#include "core/codec/utf_convert.h"
#include "docs/json/json_document.h"
#include "docs/json/json_scan.h"
#include "platform/codepage.h"

namespace tavrel {

namespace {

bool ReadHex4(const char* p, uint32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    unit = unit << 4 | digit;
  }
  return true;
}

bool IsHighSurrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes the UTF-16 units in the code page; never more than maxBytes (the length of the escape
// text they replace), so the result never outgrows its source.
int32_t EncodeUnits(uint32_t codePage, const char16_t* units, int count, char* out,
                    int32_t maxBytes) {
  if (codePage == plat::kCodePageUTF8) {
    uint32_t cp = units[0];
    if (count == 2) cp = 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u);
    return EncodeUTF8(cp, out);
  }
  char buffer[16];
  int n =
      plat::WideCharToMultiByte(codePage, 0, units, count, buffer, sizeof buffer, nullptr, nullptr);
  if (n <= 0) {
    out[0] = '?';
    return 1;
  }
  if (n > maxBytes) n = maxBytes;
  std::memcpy(out, buffer, static_cast<size_t>(n));
  return n;
}

}  // namespace

int32_t JSONDocument::ProcessBytes(const char* data, int32_t length, char* o, bool plain) const {
  const int32_t options = StringProcessingOptions;
  if (length <= 0) return 0;
  if (options == 0) {
    std::memcpy(o, data, static_cast<size_t>(length));
    return length;
  }
  const bool strip = (options & 1) != 0;
  const bool decode = (options & 2) != 0;
  if (!decode || plain || !std::memchr(data, '\\', static_cast<size_t>(length))) {
    int32_t start = 0;
    int32_t end = length;
    if (strip) {
      if (data[0] == '"') start = 1;
      if (end - 1 >= start && data[end - 1] == '"') --end;
    }
    std::memcpy(o, data + start, static_cast<size_t>(end - start));
    return end - start;
  }
  // The result is never longer than the source.
  int32_t k = 0;
  const uint32_t codePage = static_cast<uint32_t>(CodePage);
  for (int32_t i = 0; i < length;) {
    const char b = data[i];
    if (b == '\\' && i + 1 < length) {
      const char e = data[i + 1];
      char single = 0;
      switch (e) {
        case 'n':
          single = '\n';
          break;
        case 'r':
          single = '\r';
          break;
        case 't':
          single = '\t';
          break;
        case 'f':
          single = '\f';
          break;
        case 'b':
          single = '\b';
          break;
        case '"':
        case '/':
        case '\\':
          single = e;
          break;
        default:
          break;
      }
      if (single) {
        o[k++] = single;
        i += 2;
        continue;
      }
      uint32_t unit;
      if (e == 'u' && i + 5 < length && ReadHex4(data + i + 2, unit)) {
        uint32_t low;
        if (IsHighSurrogate(unit) && i + 11 < length && data[i + 6] == '\\' && data[i + 7] == 'u' &&
            ReadHex4(data + i + 8, low) && IsLowSurrogate(low)) {
          const char16_t units[2] = {static_cast<char16_t>(unit), static_cast<char16_t>(low)};
          k += EncodeUnits(codePage, units, 2, o + k, 12);
          i += 12;
          continue;
        }
        if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
          const char16_t units[1] = {static_cast<char16_t>(unit)};
          k += EncodeUnits(codePage, units, 1, o + k, 6);
          i += 6;
          continue;
        }
      }
      // An escape that cannot be decoded stays as written.
      o[k++] = b;
      o[k++] = e;
      i += 2;
      continue;
    }
    if (b == '"' && strip && (i == 0 || i == length - 1)) {
      ++i;
      continue;
    }
    // This byte and the plain ones after it, up to the next backslash, go over at once; a
    // closing quotation mark is left for the step above.
    int32_t runEnd = length;
    if (i + 1 < length) {
      const void* slash = std::memchr(data + i + 1, '\\', static_cast<size_t>(length - i - 1));
      if (slash) runEnd = static_cast<int32_t>(static_cast<const char*>(slash) - data);
    }
    if (strip && runEnd == length && length - 1 > i && data[length - 1] == '"') --runEnd;
    std::memcpy(o + k, data + i, static_cast<size_t>(runEnd - i));
    k += runEnd - i;
    i = runEnd;
  }
  return k;
}

int JSONDocument::ProcessEscapedToText(JSONText& out, const char* data, int32_t length) {
  char* room = texts_.Reserve(length);
  if (!room) return kResultOutOfMemory;
  const int32_t used = ProcessBytes(data, length, room, false);
  if (used <= JSONText::kInlineBytes) {
    out.Set(room, used);  // the room is left to the next text
    return 0;
  }
  texts_.Commit(room, used);
  out.Point(room, used);
  return 0;
}

const char* JSONDocument::ProcessString(const char* text) {
  return ProcessString(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

const char* JSONDocument::ProcessString(const char* data, int32_t length) {
  // The source may be the previous result.
  ByteString source;
  if (data >= processed_.CStr() && data <= processed_.CStr() + processed_.Length()) {
    source.Assign(data, length);
    data = source.CStr();
  }
  if (processed_.SetData(length > 0 ? length : 0, nullptr) != 0) {
    processed_.Clear();
    return processed_.CStr();
  }
  processed_.SetLength(ProcessBytes(data, length, processed_.Data()));
  return processed_.CStr();
}

}  // namespace tavrel

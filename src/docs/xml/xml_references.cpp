// XMLEngine: entity and character references. Each is reported through EvalEntity with the
// value it gives, then stands in the text or the attribute value. With BuildDOM the five
// predefined entities and the character references are decoded (into CodePage); any other
// reference, and every reference without BuildDOM, gives itself as written.
#include <cstring>

#include "core/codec/utf_convert.h"
#include "docs/xml/xml_engine.h"
#include "platform/codepage.h"

namespace tavrel {

namespace {

// The byte of a predefined entity ("lt", "gt", "amp", "apos", "quot"); 0 for any other name.
inline char PredefinedEntity(const char* ref, int32_t length) {
  switch (length) {
    case 2:
      if (ref[1] != 't') return 0;
      return ref[0] == 'l' ? '<' : (ref[0] == 'g' ? '>' : 0);
    case 3:
      return ref[0] == 'a' && ref[1] == 'm' && ref[2] == 'p' ? '&' : 0;
    case 4:
      if (ref[0] == 'a' && ref[1] == 'p' && ref[2] == 'o' && ref[3] == 's') return '\'';
      if (ref[0] == 'q' && ref[1] == 'u' && ref[2] == 'o' && ref[3] == 't') return '"';
      return 0;
    default:
      return 0;
  }
}

// The code point of a character reference of length bytes from its "#": decimal digits, or
// "x" and hexadecimal digits. 0 when the digits are not all there or the value is no
// character: 0, a surrogate or beyond the last plane.
inline uint32_t CharacterReferenceValue(const char* ref, int32_t length) {
  uint32_t cp = 0;
  if (length > 1 && ref[1] == 'x') {
    if (length == 2) return 0;
    for (int32_t i = 2; i < length; ++i) {
      const uint32_t c = static_cast<uint8_t>(ref[i]);
      uint32_t digit = c - '0';
      if (digit > 9) {
        digit = (c | 0x20) - 'a';
        if (digit > 5) return 0;
        digit += 10;
      }
      cp = cp * 16 + digit;
      if (cp > 0x10FFFF) return 0;
    }
  } else {
    if (length == 1) return 0;
    for (int32_t i = 1; i < length; ++i) {
      const uint32_t digit = static_cast<uint8_t>(ref[i]) - uint32_t{'0'};
      if (digit > 9) return 0;
      cp = cp * 10 + digit;
      if (cp > 0x10FFFF) return 0;
    }
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return cp;
}

}  // namespace

bool XMLEngine::AppendCharacter(uint32_t cp, ByteString& out) const {
  uint32_t codePage = static_cast<uint32_t>(CodePage);
  if (codePage == 0) codePage = plat::GetACP();
  // Documents repeat few characters; their bytes in the code page are kept by code point.
  DecodedCharacter& cached = decoded_[cp % kDecodedCacheSize];
  if (cached.codePoint == cp && cached.codePage == codePage) {
    // Single-byte pages give one byte: appended without a copy call.
    if (cached.length == 1) return out.AppendByte(static_cast<uint8_t>(cached.bytes[0])) == 0;
    return out.Append(cached.bytes, cached.length) == 0;
  }
  char bytes[16];
  int n;
  if (codePage == plat::kCodePageUTF8) {
    n = EncodeUTF8(cp, bytes);
  } else {
    char16_t units[2];
    int count = 1;
    if (cp >= 0x10000) {
      units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      count = 2;
    } else {
      units[0] = static_cast<char16_t>(cp);
    }
    n = plat::WideCharToMultiByte(codePage, 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0) return false;
  }
  if (n <= static_cast<int>(sizeof cached.bytes)) {
    cached.codePoint = cp;
    cached.codePage = codePage;
    cached.length = static_cast<uint8_t>(n);
    std::memcpy(cached.bytes, bytes, static_cast<size_t>(n));
  }
  return out.Append(bytes, n) == 0;
}

bool XMLEngine::DecodeReference(const char* ref, int32_t length, ByteString& out) const {
  if (length <= 0) return false;
  if (ref[0] != '#') {
    const char value = PredefinedEntity(ref, length);
    return value != 0 && out.AppendByte(static_cast<uint8_t>(value)) == 0;
  }
  const uint32_t cp = CharacterReferenceValue(ref, length);
  return cp != 0 && AppendCharacter(cp, out);
}

// ref points into the input buffer. Inlined into HandleReference, its one caller.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline int XMLEngine::DecodeEntity(const char* ref, int32_t length, bool endedBySemicolon,
                            ByteString& value) {
  value.SetLength(0);
  if (length == 0 && !Lenient()) {
    return SetErrorText(kXMLErrorMarkup, "Unescaped character & in the XML");
  }
  const bool report = !DisableEvalEntityEvent && Events;
  // The reference as a text of its own, for EvalEntity and the table of decoded ones. ref
  // points into the input buffer: when its storage holds 16 bytes from there, a short one is
  // copied as one block (the terminator then cuts off what follows it).
  const char* name = entityName_;
  const int64_t room = int64_t{input_.Capacity()} + 1 - (ref - input_.CStr());
  if (length < 16 && room >= 16) {
    std::memcpy(entityName_, ref, 16);
    entityName_[length] = 0;
  } else if (length < static_cast<int32_t>(sizeof entityName_)) {
    for (int32_t i = 0; i < length; ++i) entityName_[i] = ref[i];
    entityName_[length] = 0;
  } else if (report) {
    if (entityText_.Assign(ref, length)) return SetError(200);
    name = entityText_.CStr();
  }
  bool decoded = false;
  if (BuildDOM && length > 0) {
    if (length <= 8) {
      // Known by its text: no digits to read and no code point to look up.
      uint64_t text;
      std::memcpy(&text, name, sizeof text);
      if (length < 8) text &= (uint64_t{1} << (8 * length)) - 1;
      uint32_t codePage = static_cast<uint32_t>(CodePage);
      if (codePage == 0) codePage = plat::GetACP();
      DecodedReference& known =
          decodedRefs_[(text * 0x9E3779B97F4A7C15ull) >> 58 & (kDecodedCacheSize - 1)];
      if (known.text == text && known.codePage == codePage) {
        decoded = (known.length == 1 ? value.AppendByte(static_cast<uint8_t>(known.bytes[0]))
                                     : value.Append(known.bytes, known.length)) == 0;
      } else {
        decoded = DecodeReference(ref, length, value);
        if (decoded && value.Length() <= static_cast<int32_t>(sizeof known.bytes)) {
          known.text = text;
          known.codePage = codePage;
          known.length = static_cast<uint8_t>(value.Length());
          std::memcpy(known.bytes, value.CStr(), static_cast<size_t>(value.Length()));
        }
      }
    } else {
      decoded = DecodeReference(ref, length, value);
    }
  }
  if (!decoded) {
    // As written: "&", the reference and its ";".
    const int32_t n = 1 + length + (endedBySemicolon ? 1 : 0);
    if (value.SetData(n, nullptr)) return SetError(200);
    char* d = value.Data();
    d[0] = '&';
    std::memcpy(d + 1, ref, static_cast<size_t>(length));
    if (endedBySemicolon) d[n - 1] = ';';
  }
  if (report) Events->EvalEntity(name, value);
  return 0;
}

int XMLEngine::HandleReference(bool inValue, bool endedBySemicolon, int32_t refEnd) {
  ByteString& value = refValue_;
  const int32_t start = refStart_;
  if (int r = DecodeEntity(input_.CStr() + start, refEnd - start, endedBySemicolon, value)) {
    return r;
  }
  if (inValue) return valueBuffer_.AppendString(value) ? SetError(200) : 0;
  return EmitText(value.CStr(), value.Length());
}

}  // namespace tavrel

#include "core/config_setting.h"

#include <cstring>

namespace tavrel {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (; *a && *b; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return *a == *b;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lenient number reader: optional sign, then digits of the base up to the first other byte.
// Wraps like the unsigned arithmetic of the width it is read into.
uint64_t ReadLenient(const char* p) {
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t value = 0;
  for (int digit; (digit = HexDigitValue(*p)) >= 0 && digit < base; ++p) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return negative ? 0 - value : value;
}

// Strict decimal of an index: an optional sign and digits only; anything else gives -1.
int32_t StrictIndex(const char* p, int32_t length) {
  int32_t i = 0;
  bool negative = false;
  if (i < length && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  if (i == length) return -1;
  uint32_t value = 0;
  for (; i < length; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10u + static_cast<uint32_t>(p[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool IsSpace(char c) {
  return c == ' ';
}

}  // namespace

int ConfigSetting::Parse(const char* text, bool escapes) {
  IsQuery = 0;
  Name.Clear();
  Value.Clear();
  IndexText.Clear();
  Index = -1;
  if (!text) return 0;
  if (!*text) {
    IsQuery = 1;
    return 0;
  }

  const int32_t length = static_cast<int32_t>(std::strlen(text));
  TextString indexBytes;  // every byte between brackets, across all pairs
  bool inBracket = false;
  int32_t pos = 0;
  for (; pos < length && text[pos] != '='; ++pos) {
    char c = text[pos];
    if (escapes && c == '\\' && pos + 1 < length) {
      c = text[++pos];
      int result = inBracket ? indexBytes.AppendByte(static_cast<uint8_t>(c))
                             : Name.AppendByte(static_cast<uint8_t>(c));
      if (result != 0) return result;
      continue;
    }
    int result = 0;
    if (!inBracket) {
      if (c == '[' || c == '(') {
        inBracket = true;
      } else {
        result = Name.AppendByte(static_cast<uint8_t>(c));
      }
    } else if (c == ']' || c == ')') {
      inBracket = false;
      Index = StrictIndex(indexBytes.Data(), indexBytes.Length());
      int32_t first = 0;
      int32_t last = indexBytes.Length();
      while (first < last && IsSpace(indexBytes[first])) ++first;
      while (last > first && IsSpace(indexBytes[last - 1])) --last;
      result = IndexText.Assign(indexBytes.Data() + first, last - first);
    } else {
      result = indexBytes.AppendByte(static_cast<uint8_t>(c));
    }
    if (result != 0) return result;
  }

  if (pos == length) {  // no "=": a query, looked up by its name as written
    IsQuery = 1;
    return 0;
  }
  if (pos == length - 1) return 0;  // "name=": a set with an empty value

  int32_t first = 0;
  int32_t last = Name.Length();
  while (first < last && IsSpace(Name[first])) ++first;
  while (last > first && IsSpace(Name[last - 1])) --last;
  int result = Name.Assign(Name.Data() + first, last - first);
  if (result != 0) return result;

  int32_t start = pos + 1;
  while (start < length && IsSpace(text[start])) ++start;
  bool quoted = start < length && text[start] == '"';
  if (quoted) ++start;
  int32_t end = length;
  while (end > start && IsSpace(text[end - 1])) --end;
  if (quoted && end > start && text[end - 1] == '"') --end;
  return Value.Assign(text + start, end - start);
}

bool ConfigSetting::NameIs(const char* key) const {
  return EqualsIgnoringCase(Name.CStr(), key);
}

int32_t ConfigSetting::ValueAsInt() const {
  const char* value = Value.CStr();
  if (EqualsIgnoringCase(value, "TRUE") || EqualsIgnoringCase(value, "yes")) return 1;
  if (EqualsIgnoringCase(value, "FALSE") || EqualsIgnoringCase(value, "no")) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(ReadLenient(value)));
}

uint32_t ConfigSetting::ValueAsUInt() const {
  return static_cast<uint32_t>(ReadLenient(Value.CStr()));
}

int64_t ConfigSetting::ValueAsInt64() const {
  return static_cast<int64_t>(ReadLenient(Value.CStr()));
}

bool ConfigSetting::ValueIsTrue() const {
  const char* value = Value.CStr();
  return EqualsIgnoringCase(value, "TRUE") || EqualsIgnoringCase(value, "yes") ||
         std::strcmp(value, "1") == 0;
}

}  // namespace tavrel

/*
 * Splits a configuration text into name, index and value and converts the value on request. Parse
 * makes one pass up to the equals sign, sorting bytes into name or index, and then cuts the value
 * out of the remainder. The ValueAs methods read the stored text afresh at each call, so a
 * malformed number is not noticed while parsing.
 */
#include "core/config_setting.h"

#include <cstring>

#include "core/text/text_utils.h"
#include "platform/text.h"

namespace tavrel {
namespace {

bool IsWord(const char* value, const char* word) {
  return plat::lstrcmpiA(value, word) == 0;
}

// "0x" or "0X" and lenient hexadecimal after it, else lenient decimal.
bool HasHexPrefix(const char* value) {
  // An empty value stops at the first test, so nothing behind its terminating zero is read.
  return value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
}

}  // namespace

int ConfigSetting::Parse(const char* text, bool escapes) {
  IsQuery = 0;
  Name.Clear();
  Value.Clear();
  IndexText.Clear();
  Index = -1;
  if (!text) return 0;
  // An empty text is a query with an empty name, whereas a null text is left as a set with an
  // empty name.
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
    // The escaped byte skips the tests for brackets and for "=", so with escapes on "a\=b=c" has
    // the name "a=b". A backslash at the very end has no byte to take and stays an ordinary one.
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
      // Runs again at each closing bracket over the bytes gathered so far: "a[1][2]=x" ends with
      // the index text "12".
      Index = StrToIntStrict(indexBytes.CStr());
      result = IndexText.AssignString(indexBytes);
      if (result == 0) result = IndexText.TrimChar(' ');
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

  int result = Name.TrimChar(' ');
  if (result != 0) return result;

  int32_t start = pos + 1;
  while (start < length && text[start] == ' ') ++start;
  // Blanks outside the quotes go and those inside stay: the value part ( " a " ) without its
  // parentheses gives a blank, a, and a blank. A closing quote is dropped only after an opening
  // one, and a lone quote gives an empty value.
  bool quoted = start < length && text[start] == '"';
  if (quoted) ++start;
  int32_t end = length;
  while (end > start && text[end - 1] == ' ') --end;
  if (quoted && end > start && text[end - 1] == '"') --end;
  return Value.Assign(text + start, end - start);
}

bool ConfigSetting::NameIs(const char* key) const {
  return Name.EqualsNoCase(key);
}

int32_t ConfigSetting::ValueAsInt() const {
  const char* value = Value.CStr();
  if (IsWord(value, "TRUE") || IsWord(value, "yes")) return 1;
  if (IsWord(value, "FALSE") || IsWord(value, "no")) return 0;
  return HasHexPrefix(value) ? HexStrToInt(value + 2) : StrToInt(value);
}

uint32_t ConfigSetting::ValueAsUInt() const {
  const char* value = Value.CStr();
  // The cast keeps the bits of a negative result, so -1 becomes 4294967295.
  return static_cast<uint32_t>(HasHexPrefix(value) ? HexStrToInt(value + 2) : StrToInt(value));
}

int64_t ConfigSetting::ValueAsInt64() const {
  const char* value = Value.CStr();
  return HasHexPrefix(value) ? HexStrToInt64(value + 2) : StrToInt64(value);
}

bool ConfigSetting::ValueIsTrue() const {
  const char* value = Value.CStr();
  // Other numbers are not true here: "2" gives false.
  return IsWord(value, "TRUE") || IsWord(value, "yes") || std::strcmp(value, "1") == 0;
}

}  // namespace tavrel

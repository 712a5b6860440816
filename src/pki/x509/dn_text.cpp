/*
 * Converts distinguished names between their DER encoding and text, and cuts quoted lists into
 * items. Towards text, NameToText walks the encoded tree and FormatDNPairs walks a pair list; both
 * leave each attribute to FormatOnePair. Towards DER, TextToName gets its pairs from ParseDNText
 * and picks a string type for each value. DNValueNeedsQuoting serves both directions: it decides
 * when quotes are written and when they are removed again.
 */
#include "pki/x509/dn_text.h"

#include <cstring>

#include "core/codec/utf_convert.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/oid_names.h"

namespace tavrel {

namespace {

bool IsQuotingChar(char c) {
  return c == ',' || c == '+' || c == '=' || c == '#' || c == '<' || c == '>' || c == '"';
}

// The value's text for display: BMPString becomes 8-bit or UTF-8, other types as they stand.
int ValueText(uint8_t tag, ByteString& value) {
  if (tag != kTagBMPString) return 0;
  // The text counts as narrow when each high byte is 0: 00 41 00 42 becomes "AB". One character
  // above U+00FF sends the whole value through the UTF-8 conversion instead.
  bool narrow = true;
  for (int32_t i = 0; i + 1 < value.Length(); i += 2) {
    if (value.Bytes()[i] != 0) narrow = false;
  }
  if (!narrow) return UTF16BEToUTF8InPlace(value);
  ByteString low;
  for (int32_t i = 1; i < value.Length(); i += 2) {
    int result = low.AppendByte(value.Bytes()[i]);
    if (result) return result;
  }
  return value.AssignString(low);
}

// Appends one NAME=value to out. Everything that can fail on the value runs before the first
// append, so an undecodable type or value adds nothing to out.
int FormatOnePair(const char* oid, const ByteString& element, ByteString& out) {
  ByteString name;
  int result = AttributeNameFromOid(oid, name);
  if (result) return result;
  DERBuffer encoded(element.CStr(), element.Length());
  ByteString value;
  uint8_t tag = 0;
  // An element that GetElement cannot read is not reported as an error; only the BMPString
  // conversion is skipped.
  if (encoded.GetElement(0, value, &tag) == 0) result = ValueText(tag, value);
  // Escaping leaves the double quote in the value, so the quoting test below still sees it: a"b
  // becomes a\"b and is written as "a\"b".
  if (!result && value.FindChar('"', 0) >= 0) result = value.ReplaceAllCStr("\"", "\\\"");
  if (!result) result = EscapeNulBytes(value);
  if (result) return result;
  bool quote = DNValueNeedsQuoting(value.CStr(), value.Length(), false);
  result = out.AppendString(name);
  if (!result) result = out.AppendByte('=');
  if (!result && quote) result = out.AppendByte('"');
  if (!result) result = out.AppendString(value);
  if (!result && quote) result = out.AppendByte('"');
  return result;
}

bool IsPrintableChar(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL of its string, so without the test for 0 a NUL byte
  // would pass as printable.
  return std::strchr(" '()+,-./:=?", c) != nullptr && c != 0;
}

// E-mail, mailbox, domain component and unstructured name attributes get IA5String whatever their
// content. Others take the first type that fits: PrintableString (also for an empty value),
// UTF8String, and BMPString for bytes that are not valid UTF-8.
uint8_t StringTypeFor(const char* oid, const ByteString& value) {
  if (!std::strcmp(oid, "1.2.840.113549.1.9.1") ||
      !std::strcmp(oid, "0.9.2342.19200300.100.1.25") ||
      !std::strcmp(oid, "0.9.2342.19200300.100.1.3") || !std::strcmp(oid, "1.2.840.113549.1.9.2"))
    return kTagIA5String;
  bool printable = true;
  for (int32_t i = 0; i < value.Length() && printable; ++i)
    printable = IsPrintableChar(value.Bytes()[i]);
  if (printable) return kTagPrintableString;
  return value.IsValidUTF8() ? kTagUTF8String : kTagBMPString;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool DNValueNeedsQuoting(const char* value, int32_t length, bool wrapped) {
  if (!value) return false;
  // A negative length means that value is NUL-terminated.
  if (length < 0) length = static_cast<int32_t>(std::strlen(value));
  if (wrapped) {
    if (length < 2) return false;
    ++value;
    length -= 2;
  }
  if (length == 0) return false;
  if (value[0] == ' ' || value[length - 1] == ' ') return true;
  for (int32_t i = 0; i < length; ++i) {
    if (IsQuotingChar(value[i])) return true;
  }
  return false;
}

int EscapeNulBytes(ByteString& value) {
  // Values without a NUL, the usual case, return here without being copied. Otherwise each NUL
  // grows from one byte to three characters.
  if (std::memchr(value.CStr(), 0, static_cast<size_t>(value.Length())) == nullptr) return 0;
  ByteString escaped;
  for (int32_t i = 0; i < value.Length(); ++i) {
    const uint8_t c = value.Bytes()[i];
    const int result = c ? escaped.AppendByte(c) : escaped.AppendCStr("\\00");
    if (result) return result;
  }
  return value.AssignString(escaped);
}

// Reads one character at a time in three states: name, plain value and quoted value. Blanks are
// dropped from names, so ", O=x" yields "O", but kept in values. Only the first "=" of a pair ends
// the name; later ones belong to the value. Pairs are appended to what the list already holds, and
// a null text adds none.
int ParseDNText(const char* text, StringList& pairs) {
  if (!text) return 0;
  ByteString name, value, oid;
  bool inValue = false, quoted = false;
  int32_t length = static_cast<int32_t>(std::strlen(text));
  for (int32_t i = 0; i < length; ++i) {
    char c = text[i];
    bool endsPair = false;
    int result = 0;
    if (!inValue) {
      if (c == '=') {
        inValue = true;
      } else if (c != ' ') {
        result = name.AppendByte(static_cast<uint8_t>(c));
      }
    } else if (!quoted) {
      if (c == '"') {
        quoted = true;
        result = value.AppendByte('"');
      } else if (c == ',') {
        endsPair = true;
      } else {
        result = value.AppendByte(static_cast<uint8_t>(c));
      }
    } else {
      if (c == '"') quoted = false;
      result = value.AppendByte(static_cast<uint8_t>(c));
    }
    if (result) return result;
    // The last character closes a pair too, as no comma follows it. This also gives "CN=" a pair
    // with an empty value.
    if (inValue && (endsPair || i == length - 1)) {
      // The quotes come off only when the text inside needed them: "a,b" in quotes becomes a,b,
      // while "ab" in quotes keeps its quotes as part of the value.
      if (value.Length() >= 2 && value.CharAt(0) == '"' &&
          value.CharAt(value.Length() - 1) == '"' &&
          DNValueNeedsQuoting(value.CStr(), value.Length(), true)) {
        ByteString inner(value.CStr() + 1, value.Length() - 2);
        result = inner.ReplaceAllCStr("\\\"", "\"");
        if (!result) result = value.AssignString(inner);
      }
      if (!result) result = AttributeOidFromName(name.CStr(), oid);
      if (!result) result = pairs.Append(oid.CStr(), oid.Length());
      if (!result) result = pairs.Append(value.CStr(), value.Length());
      if (result) return result;
      name.Clear();
      value.Clear();
      // Both flags are reset so that the next pair starts in the name state.
      inValue = quoted = false;
    }
  }
  return 0;
}

int FormatDNPairs(const StringList& pairs, ByteString& out) {
  if (pairs.Count() % 2) return -1;
  // The text is built apart and assigned at the end, so out keeps its old content when a pair
  // fails.
  ByteString text;
  for (int32_t i = 0; i < pairs.Count(); i += 2) {
    if (i) {
      int result = text.AppendCStr(", ");
      if (result) return result;
    }
    ByteString element(pairs.Item(i + 1), pairs.ItemLength(i + 1));
    int result = FormatOnePair(pairs.Item(i), element, text);
    if (result) return result;
  }
  return out.AssignString(text);
}

// Walks Name, RDN and attribute, parsing each level before visiting its children. It writes
// straight into out, which therefore holds the attributes read so far when an error is returned.
int NameToText(const void* der, int32_t length, ByteString& out) {
  out.Clear();
  Asn1Element name(der, length);
  int result = name.Parse();
  if (result) return result;
  for (Asn1Element* rdn = name.FirstChild(); rdn; rdn = rdn->NextSibling()) {
    if (rdn != name.FirstChild() && (result = out.AppendCStr(", ")) != 0) return result;
    if ((result = rdn->Parse()) != 0) return result;
    for (Asn1Element* attribute = rdn->FirstChild(); attribute;
         attribute = attribute->NextSibling()) {
      if (attribute != rdn->FirstChild() && (result = out.AppendByte(' ')) != 0) return result;
      if ((result = attribute->Parse()) != 0) return result;
      Asn1Element* type = attribute->GetChild(0);
      Asn1Element* value = attribute->GetChild(1);
      if (!type || !value) return kAsn1NotFound;
      ByteString oid;
      if ((result = type->GetOidAt(0, oid)) != 0) return result;
      if ((result = FormatOnePair(oid.CStr(), *value, out)) != 0) return result;
    }
  }
  return 0;
}

// Writes SEQUENCE { SET { SEQUENCE { OID, string } } }, with the SET repeated for each pair. Once
// result is nonzero the remaining calls are skipped, including those that close constructed
// elements, so out must not be used after a failure.
int TextToName(const char* text, DERBuffer& out) {
  StringList pairs;
  int result = ParseDNText(text, pairs);
  if (result) return result;
  if (pairs.Count() % 2) return -1;
  if ((result = out.BeginConstructed(kTagSequence)) != 0) return result;
  for (int32_t i = 0; i < pairs.Count() && !result; i += 2) {
    const char* oid = pairs.Item(i);
    ByteString value(pairs.Item(i + 1), pairs.ItemLength(i + 1));
    uint8_t type = StringTypeFor(oid, value);
    // Each byte is taken as one character and gets a zero high byte, the reverse of the narrowing
    // in ValueText: E9 becomes 00 E9.
    if (type == kTagBMPString) {
      ByteString wide;
      for (int32_t k = 0; k < value.Length() && !result; ++k) {
        result = wide.AppendByte(0);
        if (!result) result = wide.AppendByte(value.Bytes()[k]);
      }
      if (!result) result = value.AssignString(wide);
    }
    if (!result) result = out.BeginConstructed(kTagSet);
    if (!result) result = out.BeginConstructed(kTagSequence);
    if (!result) result = out.WriteOid(oid);
    if (!result) result = out.WriteString(value.CStr(), value.Length(), type);
    if (!result) result = out.EndConstructed();
    if (!result) result = out.EndConstructed();
  }
  if (!result) result = out.EndConstructed();
  return result;
}

// Appends to items without clearing it. Quotes and backslashes are consumed here, so a\,b,c yields
// the two items "a,b" and "c".
int SplitQuotedList(const char* text, StringList& items) {
  if (!text) return 0;
  ByteString item;
  bool quoted = false;
  int result = 0;
  for (const char* p = text; *p && !result; ++p) {
    char c = *p;
    if (c == '\\') {
      char next = p[1];
      // A backslash at the very end is dropped and the item collected so far is still added below.
      // The check also keeps strchr from matching its own terminator.
      if (!next) break;
      if (quoted || std::strchr(",=+<>#:;\\\"", next)) {
        result = item.AppendByte(static_cast<uint8_t>(next));
        ++p;
      } else {
        // Outside quotes, two hex digits give one byte: \2C adds a comma as data, not as a
        // separator. p[2] is tested first so that nothing past the end of the text is read.
        int high = HexDigit(next), low = p[2] ? HexDigit(p[2]) : -1;
        if (high >= 0 && low >= 0) {
          result = item.AppendByte(static_cast<uint8_t>(high * 16 + low));
          p += 2;
        } else {
          // Not a hex pair: the byte is kept as it stands.
          result = item.AppendByte(static_cast<uint8_t>(next));
          ++p;
        }
      }
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      result = item.TrimSpace();
      if (!result) result = items.Append(item.CStr(), item.Length());
      // Clearing here lets "a,,b" yield three items, the middle one empty. After the loop an empty
      // rest is not added, so "a," yields one.
      item.Clear();
    } else {
      result = item.AppendByte(static_cast<uint8_t>(c));
    }
  }
  if (!result && !item.IsEmpty()) {
    result = item.TrimSpace();
    if (!result) result = items.Append(item.CStr(), item.Length());
  }
  return result;
}

}  // namespace tavrel

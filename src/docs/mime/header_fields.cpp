/*
 * Takes header text apart, from whole fields down to single parameter values. SplitHeaderField
 * walks a buffer through the caller's cursor and yields name, value and raw parameter text. Such
 * text can then be searched for one parameter with FindParameter, which reads the value through
 * ExtractParameterValue, or be listed as a whole with ParseHeaderParameters, which also joins and
 * decodes RFC 2231 sections. Results are copies, so the buffer need not outlive them.
 */
#include "docs/mime/header_fields.h"

#include <cstdlib>
#include <cstring>

#include "core/codec/code_page_convert.h"

namespace tavrel {

namespace {

bool IsBlank(uint8_t b) {
  return b == ' ' || b == '\t';
}
bool IsControl(uint8_t b) {
  return b < 0x20;
}

// True when a fold (CR LF or LF, then a blank) starts at p.
bool FoldAt(const char* p, const char* end) {
  if (p < end && *p == '\r') ++p;
  return p + 1 < end && *p == '\n' && IsBlank(static_cast<uint8_t>(p[1]));
}

// The start of the next field after p: the first LF followed by a byte that is no control byte
// and no space; end when there is none. *fieldEnd is where the current field's text stops.
const char* NextFieldStart(const char* p, const char* end, const char** fieldEnd) {
  for (; p < end; ++p) {
    if (*p != '\n') continue;
    // An empty line does not stop the search, because CR and LF are control bytes themselves; end
    // must therefore mark the end of the headers.
    if (p + 1 < end && !IsControl(static_cast<uint8_t>(p[1])) && p[1] != ' ') {
      *fieldEnd = (p > *fieldEnd && p[-1] == '\r') ? p - 1 : p;
      return p + 1;
    }
  }
  *fieldEnd = end;
  return end;
}

}  // namespace

bool SplitHeaderField(const char** cursor, const char* end, HeaderField& field,
                      bool wantParameters) {
  field.Name.Clear();
  field.Value.Clear();
  field.Parameters.Clear();
  const char* p = *cursor;
  if (p >= end) return false;
  const char* value;
  // A line that begins with a blank, a control byte or, through the signed compare, a byte from
  // 0x80 up is taken to have no name: its first byte is dropped and the rest is read as the value.
  if (static_cast<signed char>(*p) < 33) {
    value = p + 1;
  } else {
    bool quoted = false;
    const char* q = p;
    for (; q < end; ++q) {
      if (*q == '"') quoted = !quoted;
      if (*q == ':' && !quoted) break;
    }
    field.Name.Assign(p, static_cast<int32_t>(q - p));
    if (q >= end) {
      *cursor = end;
      return false;
    }
    value = q + 1;
    while (value < end && IsBlank(static_cast<uint8_t>(*value))) ++value;
  }
  if (value >= end) {
    *cursor = end;
    return false;
  }
  for (;;) {
    if (value < end && IsBlank(static_cast<uint8_t>(*value))) {
      ++value;
    } else if (FoldAt(value, end)) {
      value += *value == '\r' ? 2 : 1;
    } else {
      break;
    }
  }
  const char* v = value;
  for (; v < end; ++v) {
    const uint8_t b = static_cast<uint8_t>(*v);
    if (wantParameters && b == ';') break;
    if (IsControl(b) && b != '\t') {
      if (FoldAt(v, end)) {
        // This puts v on the blank and the loop's own step passes it, so the fold stays in the
        // value.
        v += *v == '\r' ? 2 : 1;
        continue;
      }
      break;
    }
  }
  field.Value.Assign(value, static_cast<int32_t>(v - value));
  const char* s = v;
  // Passes the separators behind the value. In "text/plain;", CR LF, " name=x" the LF is followed
  // by a space, so the field goes on and s ends at the "n"; an LF before a byte that is neither
  // space nor control ends the field without parameters.
  while (s < end) {
    const uint8_t b = static_cast<uint8_t>(*s);
    if (b == '\n') {
      ++s;
      if (s < end && !IsControl(static_cast<uint8_t>(*s)) && *s != ' ') {
        *cursor = s;
        return true;
      }
      continue;
    }
    if (b == ';' || IsBlank(b) || IsControl(b)) {
      ++s;
      continue;
    }
    break;
  }
  if (s >= end) {
    *cursor = end;
    return true;
  }
  // The starting value matters: NextFieldStart uses it as the lower bound when it looks back for a
  // CR.
  const char* fieldEnd = s;
  const char* next = NextFieldStart(s, end, &fieldEnd);
  if (wantParameters) {
    const char* e = fieldEnd;
    while (e > s && (e[-1] == '\r' || e[-1] == '\n')) --e;
    field.Parameters.Assign(s, static_cast<int32_t>(e - s));
  }
  *cursor = next;
  return true;
}

int ExtractParameterValue(const char* text, int32_t length, ByteString& value) {
  ByteString joined;
  bool quoted = false;
  for (int32_t i = 0; i < length; ++i) {
    // The CR test keeps a backslash at a line end from taking the CR along, so the line break is
    // still removed below.
    if (text[i] == '\\' && quoted && i + 1 < length && text[i + 1] != '\r') {
      // A quoted-pair stays as it is until the value is cut out; its quote closes nothing.
      if (int r = joined.Append(text + i, 2)) return r;
      ++i;
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
      ++i;
      if (!quoted)
        while (i + 1 < length && IsBlank(static_cast<uint8_t>(text[i + 1]))) ++i;
      continue;
    }
    if (int r = joined.AppendByte(static_cast<uint8_t>(text[i]))) return r;
  }
  if (joined.CharAt(0) == '"') {
    // RFC 5322 3.2.4: a backslash in a quoted string stands for the byte after it.
    value.Clear();
    // For `"a\"b;c"; x=1` the value is a"b;c: the escaped quote is copied, the semicolon is
    // ordinary text here, and the next bare quote ends it. Without a closing quote the value runs
    // to the end.
    for (int32_t i = 1; i < joined.Length(); ++i) {
      char c = joined[i];
      if (c == '"') break;
      if (c == '\\' && i + 1 < joined.Length()) c = joined[++i];
      if (int r = value.AppendByte(static_cast<uint8_t>(c))) return r;
    }
    return 0;
  }
  int32_t semicolon = joined.FindChar(';', 0);
  if (semicolon < 0) semicolon = joined.Length();
  return value.Assign(joined.Data(), semicolon);
}

bool FindParameter(const ByteString& parameters, const char* nameWithEquals, ByteString& value) {
  const int32_t nameLength = static_cast<int32_t>(std::strlen(nameWithEquals));
  for (int32_t at = parameters.FindNoCase(nameWithEquals, 0); at >= 0;
       at = parameters.FindNoCase(nameWithEquals, at + 1)) {
    // Looking for "name=" in "filename=a; name=b", the hit at 4 follows the letter "e" and is
    // passed over, while the one at 12 follows a space and is taken.
    if (at > 0 && !IsNotAsciiLetter(static_cast<uint8_t>(parameters[at - 1]))) continue;
    const int32_t start = at + nameLength;
    ExtractParameterValue(parameters.Data() + start, parameters.Length() - start, value);
    return true;
  }
  return false;
}

int StripHeaderComments(const char* value, ByteString& out) {
  out.Clear();
  bool comment = false;
  for (const char* p = value ? value : ""; *p; ++p) {
    if (!comment && *p == '(') {
      comment = true;
      continue;
    }
    if (comment) {
      if (*p == ')') comment = false;
      continue;
    }
    if (int r = out.AppendByte(static_cast<uint8_t>(*p))) return r;
  }
  // Trimming comes last because a removed comment leaves the spaces around it: "7bit (x)" is "7bit
  // " at this point.
  return out.TrimChar(' ');
}

void SanitizeFileName(char* bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x20 || std::strchr("\\/\":?*<>|", b) != nullptr) bytes[i] = '_';
  }
}

void SanitizeFileName(ByteString& text) {
  SanitizeFileName(text.Data(), text.Length());
}

namespace {

bool IsTrimmedEdge(char c, const char* set) {
  // strchr also finds the terminating zero of set, so a zero byte has to be ruled out first.
  return c != 0 && std::strchr(set, c) != nullptr;
}

int AssignTrimmed(ByteString& out, const char* data, int32_t length, const char* set) {
  int32_t start = 0;
  while (start < length && IsTrimmedEdge(data[start], set)) ++start;
  while (length > start && IsTrimmedEdge(data[length - 1], set)) --length;
  return out.Assign(data + start, length - start);
}

// The section number of an RFC 2231 name: the number after its first "*" (0 when none).
int32_t SectionOf(const char* name) {
  const char* star = std::strchr(name, '*');
  if (!star) return 0;
  // "name*1*" gives 1, and "name*" gives 0 because strtol returns 0 when it finds no digits.
  return static_cast<int32_t>(std::strtol(star + 1, nullptr, 10));
}

int32_t BaseNameLength(const char* name, int32_t length) {
  const char* star = std::strchr(name, '*');
  // A name that begins with "*" has nothing before it to serve as a base and counts as a whole.
  if (!star || star == name) return length;
  return static_cast<int32_t>(star - name);
}

}  // namespace

int ParseHeaderParameters(const char* parameters, ByteString& rebuilt, int32_t codePage,
                          bool& rfc2231, StringList* names, StringList* values) {
  rebuilt.Clear();
  rfc2231 = false;
  ByteString text;
  const int32_t length = parameters ? static_cast<int32_t>(std::strlen(parameters)) : 0;
  if (int r = AssignTrimmed(text, parameters, length, " \t\r\n")) return r;
  StringList allNames;
  StringList allValues;
  int32_t at = 0;
  // Real headers hold a handful of parameters; the cap keeps the section joining below cheap.
  constexpr int32_t kMaxParameters = 1024;
  while (at <= text.Length() && text.Length() > 0 && allNames.Count() < kMaxParameters) {
    int32_t semicolon = text.FindChar(';', at);
    if (semicolon < 0) semicolon = text.Length();
    const char* piece = text.Data() + at;
    const int32_t pieceLength = semicolon - at;
    const void* eq = std::memchr(piece, '=', static_cast<size_t>(pieceLength));
    if (eq && eq != piece) {
      const int32_t nameLength = static_cast<int32_t>(static_cast<const char*>(eq) - piece);
      ByteString name;
      ByteString value;
      int r = AssignTrimmed(name, piece, nameLength, " \t\r\n;");
      if (!r)
        r = AssignTrimmed(value, piece + nameLength + 1, pieceLength - nameLength - 1, " \t\r;\"");
      if (!r) r = allNames.Append(name.Data(), name.Length());
      if (!r) r = allValues.Append(value.Data(), value.Length());
      if (r) return r;
      // One such name sends all parameters through the joining below, plain ones included. A "*1"
      // without "*0" or a final "*" does not.
      if (name.EndsWith("*") || name.Contains("*0")) rfc2231 = true;
    }
    at = semicolon + 1;
  }
  // Ordinary parameters leave rebuilt empty, and the lists get the pairs as read, repeated names
  // included. Callers have to look at rfc2231 before they use rebuilt.
  if (!rfc2231) {
    int r = names ? names->Assign(allNames) : 0;
    if (!r && values) r = values->Assign(allValues);
    return r;
  }
  // Distinct base names in the order of their first appearance; a plain name such as "size" is its
  // own base and has section 0.
  StringList bases;
  for (int32_t i = 0; i < allNames.Count(); ++i) {
    const char* name = allNames.Item(i);
    const int32_t baseLength = BaseNameLength(name, allNames.ItemLength(i));
    ByteString base(name, baseLength);
    if (bases.Find(base.CStr()) < 0) {
      if (int r = bases.Append(base.Data(), base.Length())) return r;
    }
  }
  if (names) names->Clear();
  if (values) values->Clear();
  // An error leaves rebuilt and the lists with the parameters finished before it.
  for (int32_t b = 0; b < bases.Count(); ++b) {
    const char* base = bases.Item(b);
    const int32_t baseLength = bases.ItemLength(b);
    // The sections of this base in the order of their numbers. Encoded sections (a name
    // ending in "*") keep their escapes; the first one also carries charset'language'. Plain
    // sections are escaped here, so that one decoding pass reads them back unchanged.
    ByteString charsetPart;
    ByteString body;
    bool encoded = false;
    int32_t next = 0;
    // Each round takes the lowest section number from next upward. With "f*1", "f*0", "f*1" it
    // takes the second, then the first, and stops because next is 2. A repeated number so keeps
    // its first value, and a gap in the numbers does not end the joining.
    for (int32_t round = 0; round < allNames.Count(); ++round) {
      int32_t best = -1;
      int32_t bestSection = 0;
      for (int32_t i = 0; i < allNames.Count(); ++i) {
        const char* name = allNames.Item(i);
        if (BaseNameLength(name, allNames.ItemLength(i)) != baseLength ||
            std::strncmp(name, base, static_cast<size_t>(baseLength)) != 0)
          continue;
        const int32_t section = SectionOf(name);
        if (section < next) continue;
        if (best < 0 || section < bestSection) {
          best = i;
          bestSection = section;
        }
      }
      if (best < 0) break;
      const char* value = allValues.Item(best);
      const int32_t valueLength = allValues.ItemLength(best);
      const char* name = allNames.Item(best);
      const bool sectionEncoded = name[allNames.ItemLength(best) - 1] == '*';
      int32_t from = 0;
      // Only the first encoded section is searched for the prefix. In "UTF-8'en'%41" the second
      // apostrophe is at 8, so from is 9 and charsetPart is "UTF-8'en'"; with fewer than two
      // apostrophes the whole value is text.
      if (sectionEncoded && !encoded) {
        encoded = true;
        const char* first =
            static_cast<const char*>(std::memchr(value, '\'', static_cast<size_t>(valueLength)));
        const char* second =
            first ? static_cast<const char*>(std::memchr(
                        first + 1, '\'', static_cast<size_t>(value + valueLength - first - 1)))
                  : nullptr;
        if (second) {
          from = static_cast<int32_t>(second + 1 - value);
          if (int r = charsetPart.Assign(value, from)) return r;
        }
      }
      for (int32_t k = from; k < valueLength; ++k) {
        const char c = value[k];
        int r = 0;
        // Apostrophes delimit charset and language in this form, so those in the text are escaped
        // in both kinds of section. "%" is escaped only in plain ones, where it starts no escape:
        // "50%" becomes "50%25".
        if (c == '\'' || (!sectionEncoded && c == '%')) {
          r = body.AppendCStr(c == '%' ? "%25" : "%27");
        } else {
          r = body.AppendByte(static_cast<uint8_t>(c));
        }
        if (r) return r;
      }
      next = bestSection + 1;
    }
    ByteString joined;
    if (encoded) {
      // Without a prefix, an empty charset and language go in front, so the form keeps its two
      // apostrophes.
      int r = joined.AssignString(charsetPart.IsEmpty() ? ByteString("''") : charsetPart);
      if (!r) r = joined.AppendString(body);
      if (!r) r = DecodeRFC2231Value(joined, codePage, nullptr);
      if (r) return r;
    } else {
      // No encoded section: the escapes added above are undone by hand.
      for (int32_t k = 0; k < body.Length(); ++k) {
        // One pass from left to right is needed: "50%2527" gives "50%27", and the "%27" that
        // appears must not be undone again.
        if (body[k] == '%' && k + 2 < body.Length() && (body[k + 1] == '2') &&
            (body[k + 2] == '5' || body[k + 2] == '7')) {
          if (int r = joined.AppendByte(body[k + 2] == '5' ? '%' : '\'')) return r;
          k += 2;
        } else if (int r = joined.AppendByte(static_cast<uint8_t>(body[k]))) {
          return r;
        }
      }
    }
    int r = b > 0 ? rebuilt.AppendCStr("; ") : 0;
    if (!r) r = rebuilt.Append(base, baseLength);
    if (!r) r = rebuilt.AppendCStr("=\"");
    if (!r) r = rebuilt.AppendString(joined);
    if (!r) r = rebuilt.AppendByte('"');
    if (!r && names) r = names->Append(base, baseLength);
    if (!r && values) r = values->Append(joined.Data(), joined.Length());
    if (r) return r;
  }
  return 0;
}

}  // namespace tavrel

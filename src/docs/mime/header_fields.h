// Reading MIME header text: one field at a time with its value and parameter text, parameter
// values (quoted or up to ";"), RFC 2231 parameters, comments, and received file names.
// Results are 0 or 200 (memory) unless said otherwise.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// One field taken from a header text.
struct HeaderField {
  ByteString Name;
  // Up to the first ";" when parameters were asked for, else the whole value; folded lines
  // stay in it with their line breaks.
  ByteString Value;
  // What follows the value's ";" up to the end of the field (continuation lines included).
  ByteString Parameters;
};

// Takes the field at the start of [*cursor, end) and moves *cursor to the next field (to end
// when there is none). False when no field is left.
bool SplitHeaderField(const char** cursor, const char* end, HeaderField& field,
                      bool wantParameters);

// The value of the parameter that starts at text: line breaks removed (with the blanks after
// them outside quotes), then the quoted text or the text before the first ";".
int ExtractParameterValue(const char* text, int32_t length, ByteString& value);

// The value of the first parameter of the name (for example "name=", without regard to case)
// that is not the end of a longer name; false when there is none.
bool FindParameter(const ByteString& parameters, const char* nameWithEquals, ByteString& value);

// True unless the byte is A to Z or a to z.
inline bool IsNotAsciiLetter(uint8_t b) {
  return !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
}

// The value without its (comments), trimmed of spaces.
int StripHeaderComments(const char* value, ByteString& out);

// Control bytes and \ / " : ? * < > | become underscores, in place.
void SanitizeFileName(char* bytes, int32_t length);
void SanitizeFileName(ByteString& text);

// Splits a parameter text into names and values. With RFC 2231 parameters (a name ending in "*"
// or holding "*0"), rfc2231 is set, the sections are joined and decoded into the code page, and
// rebuilt holds `name="value"` pairs joined by "; ". The lists, when given, receive the (base)
// names and (decoded) values.
int ParseHeaderParameters(const char* parameters, ByteString& rebuilt, int32_t codePage,
                          bool& rfc2231, StringList* names, StringList* values);

}  // namespace tavrel

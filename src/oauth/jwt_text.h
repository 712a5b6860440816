// The JSON texts of a JWT header and claims set: members in the order written, string members
// only when not empty, numbers always, the values escaped so the text is always valid JSON.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Empties out and writes "{".
int BeginJSONObject(ByteString& out);
// "\"name\":\"value\"," with the value escaped; nothing when the value is empty.
int AppendJSONStringMember(ByteString& out, const char* name, const char* value);
// "\"name\":number,".
int AppendJSONIntMember(ByteString& out, const char* name, int64_t number);
// Removes the leading and trailing commas and closes the object.
int EndJSONObject(ByteString& out);
// A quotation mark, backslash and slash after a backslash; \b \t \n \f \r; every other control
// byte as \u00XX; other bytes unchanged.
int JSONEscapeAppend(ByteString& out, const char* value);

}  // namespace tavrel

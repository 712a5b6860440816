// The text forms of AWS query requests that need no connection: the form and query coding with
// the RFC 3986 unreserved set, the minute time stamp, and the readers of query and header texts
// that callers hand over.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// The RFC 3986 unreserved set ("A"-"Z", "a"-"z", "0"-"9", "-", ".", "_", "~"), as a table of
// the URL coder: every other byte becomes "%" and two upper-case hex digits.
const uint8_t* AWSUnreservedTable();

// Appends length bytes percent-encoded with the unreserved set.
int AppendAWSEncoded(ByteString& out, const char* data, int32_t length);

// Appends "&" (when form is not empty), name, "=" and the encoded value; an empty value adds
// nothing, so optional parameters may be passed unconditionally.
int AddFormParam(ByteString& form, const char* name, const char* value);
int AddFormParamInt(ByteString& form, const char* name, int64_t value);

// "%i-%02i-%02iT%02i:%02i:00.000Z" of the UTC time: the start of its minute.
int ISOTimestampAt(int64_t unixMs, ByteString& out);

// Appends length bytes with the bytes that cannot stand in a request line as they are (a space,
// a control byte, 0x80 and above) percent-encoded; everything else, "%" escapes the caller wrote
// included, stays, so the same text is signed and sent.
int AppendWireQueryText(ByteString& out, const char* data, int32_t length);

// Splits text on "&" and each piece on "=": a piece with an empty name is dropped; names and
// values are appended as they stand (no decoding).
int ParseQueryText(const char* text, StringList& names, StringList& values);

// Splits text on CR LF (empty lines dropped): "name: value" gives the name before the first ":"
// and the value after it, both trimmed of blanks; a line without ":" is name and value at once.
int ParseHeaderLines(const char* text, StringList& names, StringList& values);

}  // namespace tavrel

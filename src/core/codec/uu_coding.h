// uuencode between codec streams, with optional numbered parts, and its decoder.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

// The begin line ("begin MODE NAME"), lines of 45 bytes, the "`" and "end" lines. With parts
// above 0 the text carries part headers and trailers, and the sink moves to its next part once a
// part holds more than partSize - 235 bytes. 7 for an empty name.
int UUEncodeMultipart(CodecStream& source, CodecStream& sink, const char* name, const char* mode,
                      uint16_t parts, int32_t partSize);

// Decodes the first uuencoded file of the source: lines before "begin " are passed over. The
// name of the begin line goes to fileName as it stands; only its last component (no folder,
// drive or stream part, not "." or "..", no device name) is put into decodedFile when that is
// empty, or appended to it when it ends in a path separator, before the sink is opened with it
// (unless skipOpen). mode receives at most 11 mode digits. Results: 0; 18 without a begin line;
// 1 when the data stops early; 2 without "end"; 3 for a name with nothing usable; stream codes.
int UUDecoder(CodecStream& source, CodecStream& sink, TextString& decodedFile, TextString& fileName,
              bool strict, char mode[12], bool skipOpen);

// True when every character of the zero-terminated line is 32..96 or LF.
bool IsUULine(const char* line);

// The last component of a name from outside, safe to open inside a folder: 0, or 3 when nothing
// usable is left (empty, "." or "..", a device name such as "CON" or "lpt1.txt").
int UUSafeFileName(const char* name, TextString& out);

}  // namespace tavrel

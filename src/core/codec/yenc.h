// yEnc between codec streams: single-part encoding, and decoding of single- and multi-part
// input with its CRC checks.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"
#include "core/compression/crc32.h"
#include "core/text/byte_string.h"

namespace tavrel {

// "=ybegin line=N size=N[ name=NAME]" without its line end (part is always 0).
int YEncBeginLine(ByteString& target, int32_t part, int32_t lineLength, int64_t size,
                  const char* name);

// Header, lines of 128 characters (129 after an escape) and "=yend size=N crc32=x". The name is
// taken without its folder.
int YEncEncode(CodecStream& source, CodecStream& sink, const char* name, int32_t partSize);

// Decodes every yEnc block of the source; the header's name (without its folder) goes to name.
// 0, 21, 22 (no "=yend"), 23 (escape at the end of a line), 24 (CRC), or stream codes.
int YEncDecode(CodecStream& source, CodecStream& sink, TextString& name);

// Decodes one data line of length bytes, updating both CRCs: 0, 23 or the sink's error.
int YEncDecodeLine(CodecStream& sink, const char* line, int32_t length, CRC32Object& crc,
                   CRC32Object& partCrc);

// 0 when the value after key (up to a blank or the line end) is crc in "%x" form, else 24.
int YEncCheckCRC(const char* line, const char* key, uint32_t crc);

}  // namespace tavrel

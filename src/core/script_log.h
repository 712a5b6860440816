// The traffic recording's script format: one block per traced buffer, what the peer sent as a
// "send" command and what this side sent as an "expect -exact" command, with the data escaped
// so that the script replays the same bytes.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kTraceSent = 0;
constexpr int kTraceReceived = 1;

// An LF that does not follow a CR, or a CR not followed by an LF (also as the last byte).
bool HasRawLineEnds(const uint8_t* data, uint32_t n);

// Appends the escaped form of the data.
int EscapeForScriptLog(ByteString& out, const uint8_t* data, uint32_t n, bool rawLineEnds);

// Appends a whole block (CR LF, command, space, quoted escaped data, CR LF). Directions other
// than sent and received append nothing.
int AppendScriptBlock(ByteString& out, int direction, const uint8_t* data, uint32_t n);

// Copies the data with the values of the header lines Authorization, Proxy-Authorization and
// Cookie replaced by "********"; answers whether anything was replaced.
bool MaskSensitiveHeaders(const uint8_t* data, uint32_t n, ByteString& out);

}  // namespace tavrel

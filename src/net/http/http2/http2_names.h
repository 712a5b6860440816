// The texts of HTTP/2: stream states, frame types, error codes, the message templates built
// from them, and the header names that belong to one HTTP/1.1 connection only.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// HTTP/2 error codes (also the result codes of the protocol failures they name).
constexpr int kHTTP2NoError = 0;
constexpr int kHTTP2ProtocolError = 1;
constexpr int kHTTP2InternalError = 2;
constexpr int kHTTP2FlowControlError = 3;
constexpr int kHTTP2SettingsTimeout = 4;
constexpr int kHTTP2StreamClosed = 5;
constexpr int kHTTP2FrameSizeError = 6;
constexpr int kHTTP2RefusedStream = 7;
constexpr int kHTTP2Cancel = 8;
constexpr int kHTTP2CompressionError = 9;
constexpr int kHTTP2ConnectError = 10;
constexpr int kHTTP2EnhanceYourCalm = 11;
constexpr int kHTTP2InadequateSecurity = 12;
constexpr int kHTTP2HTTP11Required = 13;

// "IDLE" ... "CLOSED"; "UNKNOWN" for other values.
const char* HTTP2StreamStateName(int32_t state);
// "DataFrame" ... "ContinuationFrame"; "UnKnownFrame" for other types.
const char* HTTP2FrameTypeName(uint32_t type);
// "0x1 (PROTOCOL_ERROR)" ...; other codes "0x%x (INTERNAL_ERROR)". Replaces out.
int HTTP2ErrorCodeName(uint32_t code, ByteString& out);
const char* HTTP2ErrorCodeText(uint32_t code);

// Templates: every "{0}" (and "{1}") replaced. Each replaces out; 0 or 200.
int HTTP2FormatMessage(ByteString& out, const char* pattern, const char* text);
int HTTP2FormatMessage2(ByteString& out, const char* pattern, const char* first,
                        const char* second);
int HTTP2FormatMessageInt(ByteString& out, const char* pattern, int32_t number);
int HTTP2FormatMessage2Ints(ByteString& out, const char* pattern, int32_t first, int32_t second);
int HTTP2FormatErrorCode(ByteString& out, const char* pattern, uint32_t code);

// a[0, length) equals the zero-terminated b, ASCII letters compared without case.
bool AsciiEqualsNoCase(const char* a, int32_t length, const char* b);

// "connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade" (any case),
// and "te" unless its value is "trailers".
bool IsConnectionSpecificHeader(const char* name, const char* value);

}  // namespace tavrel

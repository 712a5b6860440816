/*
 * Turns HTTP/2 numbers into log and error texts and fills message templates with them. The name
 * functions look up fixed tables by index and fall back to a general text outside their range. The
 * integer and error-code formatters write the number into a short local string and pass it down to
 * HTTP2FormatMessage2, where the replacing is done. A case-blind ASCII compare serves the test for
 * headers tied to one connection.
 */
#include "net/http/http2/http2_names.h"

#include <cstring>
#include "core/text/format_string.h"

namespace tavrel {

const char* HTTP2StreamStateName(int32_t state) {
  // The order follows HTTP2StreamState, 0 to 6, so a new state must be added to the table and to
  // the bound below. The state is signed, hence the test for negative values.
  static const char* const kNames[] = {"IDLE",
                                       "OPENED",
                                       "RESERVED_LOCAL",
                                       "RESERVED_REMOTE",
                                       "HALFCLOSED_REMOTE",
                                       "HALFCLOSED_LOCAL",
                                       "CLOSED"};
  return state >= 0 && state < 7 ? kNames[state] : "UNKNOWN";
}

const char* HTTP2FrameTypeName(uint32_t type) {
  // Indexed by the values of HTTP2FrameType, 0 to 9; the type is unsigned, so the upper bound is
  // enough.
  static const char* const kNames[] = {"DataFrame",        "HeadersFrame",  "PriorityFrame",
                                       "RstSteamFrame",    "SettingsFrame", "PushPromishFrame",
                                       "PingFrame",        "GoawayFrame",   "WindowUpdateFrame",
                                       "ContinuationFrame"};
  return type < 10 ? kNames[type] : "UnKnownFrame";
}

int HTTP2ErrorCodeName(uint32_t code, ByteString& out) {
  // The null slot 0 makes the index equal the code; the range test starts at 1, so it is not read.
  // Code 0 gives "0x0 (INTERNAL_ERROR)" and 14 gives "0xe (INTERNAL_ERROR)".
  static const char* const kNames[] = {nullptr,
                                       "0x1 (PROTOCOL_ERROR)",
                                       "0x2 (INTERNAL_ERROR)",
                                       "0x3 (FLOW_CONTROL_ERROR)",
                                       "0x4 (SETTINGS_TIMEOUT)",
                                       "0x5 (STREAM_CLOSED)",
                                       "0x6 (FRAME_SIZE_ERROR)",
                                       "0x7 (REFUSED_STREAM)",
                                       "0x8 (CANCEL)",
                                       "0x9 (COMPRESSION_ERROR)",
                                       "0xa (CONNECT_ERROR)",
                                       "0xb (ENHANCE_YOUR_CALM)",
                                       "0xc (INADEQUATE_SECURITY)",
                                       "0xd (HTTP_1_1_REQUIRED)"};
  if (code >= 1 && code <= 13) return out.AssignCStr(kNames[code]);
  return HTTP2FormatErrorCode(out, "{0} (INTERNAL_ERROR)", code);
}

const char* HTTP2ErrorCodeText(uint32_t code) {
  // Code 2 has no case: it shares the default with 0 and unknown codes, which HTTP2ErrorCodeName
  // labels INTERNAL_ERROR too.
  switch (code) {
    case 1:
      return "Unspecified protocol error.";
    case 3:
      return "The endpoint detected flow-control protocol violation.";
    case 4:
      return "The endpoint did not received a timely response to a SETTINGS frame.";
    case 5:
      return "The endpoint received a frame after it was closed.";
    case 6:
      return "The endpoint received a frame with an invalid size.";
    case 7:
      return "The endpoint refuses the stream.";
    case 8:
      return "The stream was no longer needed.";
    case 9:
      return "The header compression context could not be maintained.";
    case 10:
      return "The connection in response to a CONNECT request was reset.";
    case 11:
      return "The endpoint detected excessive load.";
    case 12:
      return "The underlying transport does not meet minimum security requirements.";
    case 13:
      return "The endpoint requires that HTTP/1.1 be used.";
    default:
      return "The endpoint encountered an unexpected internal error.";
  }
}

// The pattern overwrites out before the values are read, so neither value may point into out. With
// a null second, a "{1}" in the pattern stays as it is.
int HTTP2FormatMessage2(ByteString& out, const char* pattern, const char* first,
                        const char* second) {
  int result = out.AssignCStr(pattern);
  if (result == 0) result = out.ReplaceAllCStr("{0}", first);
  if (result == 0 && second) result = out.ReplaceAllCStr("{1}", second);
  return result;
}

int HTTP2FormatMessage(ByteString& out, const char* pattern, const char* text) {
  return HTTP2FormatMessage2(out, pattern, text, nullptr);
}

int HTTP2FormatMessageInt(ByteString& out, const char* pattern, int32_t number) {
  ShortString n;
  FormatToShortString(n, "%d", number);
  return HTTP2FormatMessage(out, pattern, n.CStr());
}

int HTTP2FormatMessage2Ints(ByteString& out, const char* pattern, int32_t first, int32_t second) {
  ShortString a, b;
  FormatToShortString(a, "%d", first);
  FormatToShortString(b, "%d", second);
  return HTTP2FormatMessage2(out, pattern, a.CStr(), b.CStr());
}

int HTTP2FormatErrorCode(ByteString& out, const char* pattern, uint32_t code) {
  ShortString n;
  FormatToShortString(n, "0x%x", code);
  return HTTP2FormatMessage(out, pattern, n.CStr());
}

bool AsciiEqualsNoCase(const char* a, int32_t length, const char* b) {
  for (int32_t i = 0; i < length; ++i) {
    char x = a[i], y = b[i];
    // Stops at the end of a shorter b, which also keeps b[length] below within the string.
    if (y == 0) return false;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  // Here b matched so far but may be longer: "te" against "text" fails because b[2] is 'x'.
  return b[length] == 0;
}

bool IsConnectionSpecificHeader(const char* name, const char* value) {
  const int32_t n = static_cast<int32_t>(std::strlen(name));
  for (const char* known :
       {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade"}) {
    if (AsciiEqualsNoCase(name, n, known)) return true;
  }
  // A null value counts as empty, so "te" without a value is connection-specific. The whole value
  // must match: "trailers, deflate" is connection-specific too.
  const char* v = value ? value : "";
  return AsciiEqualsNoCase(name, n, "te") &&
         !AsciiEqualsNoCase(v, static_cast<int32_t>(std::strlen(v)), "trailers");
}

}  // namespace tavrel

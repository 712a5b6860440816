// The parts of an HTTP/2 request exchange that do not need the HTTP client's own state: whether
// HTTP/2 is in use after the TLS handshake (or why not), the header list of a request from its
// HTTP/1.1 head, the upload of body bytes as DATA frames, and what ends a response at its head.
// HTTPClient's exchange calls them.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "net/http/http2/http2_connection.h"

namespace tavrel {

constexpr int kResultHTTP2Unavailable = 161;
constexpr int kResultHTTP2UploadFailed = 151;
constexpr char kTextHTTP2NoFallback[] =
    "Server does not support HTTP/2 and AllowHTTPFallback is False.";
constexpr char kTextHTTP2Plaintext[] = "Plaintext URLs are not supported over HTTP/2.";
constexpr char kTextHTTP2FallingBack[] =
    "Server does not support ALPN protocol h2. Falling back to HTTP/1.1";

// True when one of the comma-separated ALPN tokens is "h2" (any case, blanks trimmed).
bool HTTP2ALPNOffersH2(const char* alpn);

enum class HTTP2Route {
  kHTTP2,     // "h2" was negotiated
  kFallback,  // HTTP/1.1 over the same connection, after the SSLStatus notice
  kRefused,   // 161 with the text given
};

// The route of a request for HTTPVersion "2.0": "h2" in the ALPN answer, else the fallback when
// it is allowed and the URL is https, else refused.
HTTP2Route HTTP2ChooseRoute(const char* alpn, bool allowFallback, const char* scheme,
                            const char** refusal);

struct HTTP2RequestTarget {
  const char* method;
  const char* scheme;
  const char* path;  // the resolved path, or the whole URL under AbsoluteURI
  const char* host;
  int32_t port;
};

// The header list of a request: the four pseudo-headers (":authority" is the host alone only
// for port 80), then every field of the HTTP/1.1 head except empty lines and "Host". sentHeaders
// becomes the list itself, one "name: value" line per field. 0 or 200.
int HTTP2BuildHeaderList(const HTTP2RequestTarget& target, const ByteString& http1Head,
                         StringList& list, ByteString& sentHeaders);

// The piece size of a streamed upload: 16384 rounded down to a multiple of the peer's frame
// size, and one frame when the peer's frame size is larger than that.
int32_t HTTP2UploadPieceSize(int32_t maxFrameSize);

// Sends body bytes in pieces of at most the peer's frame size, END_STREAM on the last one when
// last is set (also for no bytes, so that the server does not wait). A failed piece gives 151
// and "Cannot upload " + name + ": " + the connection's text in errorText.
int HTTP2SendRequestBody(HTTP2Connection& connection, const void* data, int32_t length,
                         const char* name, bool last, ByteString& errorText);

// Whether the head of a response is all of it: HEAD, 204, 304 and 101.
bool HTTP2HeadEndsResponse(const char* method, int32_t status);

}  // namespace tavrel

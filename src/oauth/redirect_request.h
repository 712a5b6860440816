// The request of the local redirect server: the reader that takes the connection's lines (and,
// for a form POST, the body) and decides when a request is complete, the split of the target
// into path and query and of the query into parameters, and the assembly of the answer. One
// request per connection: once the reader has produced one, it takes nothing more.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "oauth/oauth_params.h"

namespace tavrel {

constexpr int32_t kRedirectMaxLine = 8192;        // a request or header line
constexpr int32_t kRedirectMaxHeaders = 65536;    // all lines of one request
constexpr int32_t kRedirectMaxBody = 65536;       // a Content-Length

enum class RedirectRead {
  kMore,         // nothing to do yet
  kRequest,      // Target() and Body() hold the request
  kBodyStarts,   // the headers ended before a body: the connection leaves line mode
  kTooLarge,     // answer 413 and close
  kBadRequest,   // answer 400 and close
  kIgnored,      // the request was taken already: the bytes are dropped
};

class RedirectRequestReader {
 public:
  // Data of the connection: in line mode a line or a part of one (lineComplete tells whether
  // it ends there, its terminator not included); in body mode body bytes.
  RedirectRead Feed(const char* data, uint32_t length, bool lineComplete);
  void Reset();

  // The path and query of a GET request, or "/" for a body.
  const ByteString& Target() const { return target_; }
  const ByteString& Body() const { return body_; }
  bool Finished() const { return finished_; }

 private:
  RedirectRead Finish(RedirectRead result);
  RedirectRead CompleteLine();

  ByteString line_, target_, body_;
  int32_t headerBytes_ = 0;
  int32_t contentLength_ = 0;
  bool bodyMode_ = false;
  bool finished_ = false;
};

// Splits a request target (or takes a form body) into the path and the query: with an empty
// body the query follows the first '?' after the first byte of the target; with a body the
// path is the target and the query is the body.
int SplitRedirectTarget(const ByteString& target, const ByteString& body, ByteString& path,
                        ByteString& query);

// Empties the parameter list (outgoing entries too) and adds each "name=value" piece of the
// query with two non-empty parts as a received parameter, its value percent-decoded.
int ParseRedirectQuery(const char* query, OAuthParams& params);

// The answer to send: a status line unless the headers carry one, a final CRLF, a
// Content-Length unless the headers name one, the blank line and the body.
int AssembleRedirectResponse(const ByteString& headers, const ByteString& body, ByteString& out);

// The page of the implicit grant whose script sends the URL fragment back as a query, with
// its headers: the script asks scheme://host:port/<resolver path>?<fragment>.
extern const char kFragmentResolverPath[];
int BuildFragmentResolverResponse(const char* scheme, const char* host, int32_t port,
                                  ByteString& out);

// The complete answer of a request refused before it was handled (400 or 413).
int BuildRefusalResponse(int status, ByteString& out);

}  // namespace tavrel

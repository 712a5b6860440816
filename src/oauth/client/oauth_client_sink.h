// OAuthClientSink: the events of an OAuth client, the HTTP client's and its own two. Texts that
// are writable come as addresses the handler may point at texts of its own.
#pragma once

#include "net/http/http_client_sink.h"

namespace tavrel {

class OAuthClientSink : public HTTPClientSink {
 public:
  virtual int LaunchBrowser(const char** url, const char** command) {
    (void)url, (void)command;
    return 0;
  }
  virtual int ReturnURL(const char** path, const char** query, const char** headers,
                        const char** body) {
    (void)path, (void)query, (void)headers, (void)body;
    return 0;
  }
};

}  // namespace tavrel

// SESCoreSink: the events of the SES engine. The HTTP client's operations come first, in its
// order (the engine passes on only Error, Log, SSLServerAuthentication, SSLStatus and
// PlatformRequest), then IdentityList, one per identity a listing answers.
#pragma once

#include "net/http/http_client_sink.h"

namespace tavrel {

class SESCoreSink : public HTTPClientSink {
 public:
  virtual int IdentityList(const char** identity) {
    (void)identity;
    return 0;
  }
};

}  // namespace tavrel

// GmailCoreSink: the events of the Gmail engine. The HTTP client's operations come first, in
// its order (the engine passes on only Error, Log, SSLServerAuthentication, SSLStatus, Transfer
// and PlatformRequest), then the five of the Gmail and People answers.
#pragma once

#include <cstdint>

#include "net/http/http_client_sink.h"

namespace tavrel {

class GmailCoreSink : public HTTPClientSink {
 public:
  virtual int ContactGroupList(const char** id, const char** name) {
    (void)id, (void)name;
    return 0;
  }
  virtual int ContactList(const char** id, const char** displayName, const char** email) {
    (void)id, (void)displayName, (void)email;
    return 0;
  }
  virtual int MessageHeader(const char** name, const char** value) {
    (void)name, (void)value;
    return 0;
  }
  virtual int MessageInfo(const char** id, const char** threadId, const char** historyId,
                          const char** internalDate, const char** subject, const char** labels,
                          const char** from, const char** to, const char** cc, const char** bcc,
                          const char** snippet, int32_t* size) {
    (void)id, (void)threadId, (void)historyId, (void)internalDate, (void)subject, (void)labels;
    (void)from, (void)to, (void)cc, (void)bcc, (void)snippet, (void)size;
    return 0;
  }
  virtual int MessagePart(const char** partId, const char** attachmentId, const char** filename,
                          const char** contentType, int32_t* size, const char** content,
                          int32_t* contentLength) {
    (void)partId, (void)attachmentId, (void)filename, (void)contentType, (void)size;
    (void)content, (void)contentLength;
    return 0;
  }
};

}  // namespace tavrel

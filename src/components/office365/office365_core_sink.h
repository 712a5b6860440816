// Office365CoreSink: the events of the Office365 core. The HTTP client's operations come first
// (only Error, Log, SSLServerAuthentication, SSLStatus, Transfer and PlatformRequest are ever
// raised by the core); the six record operations follow in this order. Texts are never null.
#pragma once

#include <cstdint>

#include "net/http/http_client_sink.h"

namespace tavrel {

class Office365CoreSink : public HTTPClientSink {
 public:
  virtual int AttachmentList(const char** id, const char** name, const char** contentType,
                             const char** contentLocation, const char** contentBytes,
                             int32_t* contentLength, const char** contentId,
                             const char** lastModified, int32_t* isInline, int32_t* size) {
    (void)id, (void)name, (void)contentType, (void)contentLocation, (void)contentBytes;
    (void)contentLength, (void)contentId, (void)lastModified, (void)isInline, (void)size;
    return 0;
  }
  virtual int CategoryList(const char** id, const char** displayName, const char** color) {
    (void)id, (void)displayName, (void)color;
    return 0;
  }
  virtual int ContactFolderList(const char** id, const char** displayName,
                                const char** parentFolderId) {
    (void)id, (void)displayName, (void)parentFolderId;
    return 0;
  }
  virtual int ContactList(const char** id, const char** parentFolderId, const char** displayName,
                          const char** firstEmail) {
    (void)id, (void)parentFolderId, (void)displayName, (void)firstEmail;
    return 0;
  }
  virtual int FolderList(const char** id, const char** displayName, const char** parentFolderId,
                         int32_t* childFolderCount, int32_t* unreadItemCount,
                         int32_t* totalItemCount) {
    (void)id, (void)displayName, (void)parentFolderId, (void)childFolderCount;
    (void)unreadItemCount, (void)totalItemCount;
    return 0;
  }
  virtual int MessageList(const char** id, const char** subject, const char** sender,
                          const char** received, const char** sent, int32_t* hasAttachments,
                          const char** bodyContentType, const char** bodyContent,
                          const char** bodyPreview) {
    (void)id, (void)subject, (void)sender, (void)received, (void)sent, (void)hasAttachments;
    (void)bodyContentType, (void)bodyContent, (void)bodyPreview;
    return 0;
  }
};

}  // namespace tavrel

// Office365Component: the object behind a Tavrel_Office365_* handle. It translates the property
// and method indexes of the boundary into the Office365 core's settings, record lists and
// Graph operations, and it is the core's event sink: the record events here, the HTTP events
// through the shared relay.
#pragma once

#include <cstdint>

#include "components/office365/office365_core.h"
#include "components/office365/office365_core_sink.h"
#include "components/shared/certificate_group.h"
#include "components/shared/http_event_relay.h"
#include "components/shared/connection_certificate_targets.h"
#include "core/api/component.h"
#include "core/events/host_stream.h"
#include "core/events/stream_object.h"
#include "core/text/ptr_list.h"

namespace tavrel {

// Event ids: the one-based positions of the event names in alphabetical order.
enum Office365EventId : int32_t {
  kO365AttachmentList = 1,
  kO365CategoryList,
  kO365ContactFolderList,
  kO365ContactList,
  kO365Error,
  kO365FolderList,
  kO365Log,
  kO365MessageList,
  kO365SSLServerAuthentication,
  kO365SSLStatus,
  kO365Transfer,
};

constexpr int32_t kO365PropertyCount = 224;
constexpr int32_t kO365AcceptServerCertFirst = 143;
constexpr int32_t kO365SSLCertFirst = 170;
constexpr int32_t kO365ServerCertFirst = 198;
// The host-stream tag bits of the two attachment input-stream properties.
constexpr uint32_t kO365AttachmentStreamTag = 0x40000009u;
constexpr uint32_t kO365MessageAttachmentStreamTag = 0x40000047u;

const PropertyInfo* Office365PropertyTable();

class Office365Component : public Component, public HTTPEventRelay<Office365CoreSink> {
 public:
  Office365Component(HostCallback callback, void* context, uint32_t flags);
  ~Office365Component() override;

  Office365Core& Core365() { return core_; }

  int AttachmentList(const char** id, const char** name, const char** contentType,
                     const char** contentLocation, const char** contentBytes,
                     int32_t* contentLength, const char** contentId, const char** lastModified,
                     int32_t* isInline, int32_t* size) override;
  int CategoryList(const char** id, const char** displayName, const char** color) override;
  int ContactFolderList(const char** id, const char** displayName,
                        const char** parentFolderId) override;
  int ContactList(const char** id, const char** parentFolderId, const char** displayName,
                  const char** email) override;
  int FolderList(const char** id, const char** displayName, const char** parentFolderId,
                 int32_t* childFolderCount, int32_t* unreadItemCount,
                 int32_t* totalItemCount) override;
  int MessageList(const char** id, const char** subject, const char** sender, const char** received,
                  const char** sent, int32_t* hasAttachments, const char** bodyContentType,
                  const char** bodyContent, const char** bodyPreview) override;

 protected:
  int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& value) override;
  int WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& value) override;
  bool IsArrayIndexValid(int32_t index, int32_t arrayIndex) override;
  const char* ArrayIndexErrorText(int32_t) override { return kEmptyText; }
  bool IsIndexErrorReported(int32_t index) override;
  int RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) override;
  void RaiseErrorEvent(int32_t code, const char* description) override;
  EventDelivery& RelayDelivery() override { return Events(); }

 private:
  CertificateGroup* GroupOf(int32_t index, int32_t& member);
  int SetBaseDefaults();
  // The list an entry index addresses (its count), or -1 when the index is no entry.
  int32_t EntryListCount(int32_t index) const;
  int ReadAttachment(const Office365Attachment& a, int32_t entry, PropertyValue& v);
  int WriteAttachment(Office365Attachment& a, int32_t entry, const PropertyValue& v, bool composed,
                      int32_t arrayIndex);
  int ReadContact(Office365Contact& c, int32_t index, PropertyValue& v);
  int WriteContact(Office365Contact& c, int32_t index, const PropertyValue& v);
  int ReadFolder(const Office365Folder& f, int32_t index, PropertyValue& v);
  int ReadMessage(const Office365Message& m, int32_t index, PropertyValue& v);
  int WriteMessage(Office365Message& m, int32_t index, const PropertyValue& v);
  // Binds slot entry of table to the host with tag, or stores a host's own stream (value
  // other than 0 and 1) or none (0) as the attachment's input stream.
  int SetInputStream(Office365Attachment& a, HostStreams& table, int32_t entry, intptr_t value,
                     uint32_t tag);
  int Authorize();
  int CreateContact(const char* given, const char* surname, const char* email, const char* folder);
  int SendCustomRequest(const char* verb, const char* url, const char* body);
  int GetContactField(int32_t index, const char* path, void* params[], int32_t count);
  int SetContactField(int32_t index, const char* path, const char* value, int32_t type);
  int Fail(const char* text);

  Office365Core core_;
  CertificateGroup acceptServerCert_{CertificateGroupKind::kAcceptServerCert};
  CertificateGroup sslCert_{CertificateGroupKind::kClientCert};
  CertificateGroup serverCert_{CertificateGroupKind::kServerCert};
  AcceptServerCertTarget acceptTarget_{core_};
  ClientCertTarget clientCertTarget_{core_};
  HostStreams methodStreams_, attachmentStreams_, composedStreams_;
  // The adapters of the stream objects the host handed in (the objects stay the host's).
  PtrList<StreamObjectDataStream, Deletion::kVirtualDestroy> ownStreams_;
  char dotted_[20] = {};
};

}  // namespace tavrel

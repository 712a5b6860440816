// GmailComponent: the object behind a Tavrel_Gmail_* handle. A thin shell around one Gmail
// engine: it translates the property and method indexes of the boundary into the engine's
// settings, records and method layer, and it is the engine's event sink, delivering every
// event to the host callback (the HTTP client's events through the shared relay, the five of
// the Gmail and People answers here).
#pragma once

#include <cstdint>

#include "components/gmail/gmail_core.h"
#include "components/gmail/gmail_core_sink.h"
#include "components/shared/certificate_group.h"
#include "components/shared/connection_certificate_targets.h"
#include "components/shared/connection_properties.h"
#include "components/shared/http_event_relay.h"
#include "core/api/component.h"

namespace tavrel {

// Event ids: the one-based positions of the event names in alphabetical order.
enum GmailEventId : int32_t {
  kGmailContactGroupList = 1,
  kGmailContactList,
  kGmailError,
  kGmailLog,
  kGmailMessageHeader,
  kGmailMessageInfo,
  kGmailMessagePart,
  kGmailSSLServerAuthentication,
  kGmailSSLStatus,
  kGmailTransfer,
};

// Property indexes that the code names (the whole table is in gmail_properties.cpp).
constexpr int32_t kGmailPropertyCount = 172;
constexpr int32_t kGmailAcceptServerCertFirst = 91;
constexpr int32_t kGmailSSLCertFirst = 118;
constexpr int32_t kGmailSSLProviderIndex = 145;
constexpr int32_t kGmailServerCertFirst = 146;

const PropertyInfo* GmailPropertyTable();

class GmailComponent : public Component, public HTTPEventRelay<GmailCoreSink> {
 public:
  GmailComponent(HostCallback callback, void* context, uint32_t flags);
  ~GmailComponent() override;

  GmailCore& Client() { return client_; }

  // Obtains a token through the engine's OAuth helper (the browser may open) and hands its
  // authorization value to the HTTP client; the Authorization property stays as it is.
  int Authorize();

  // ---- the events of the Gmail and People answers
  int ContactGroupList(const char** id, const char** name) override;
  int ContactList(const char** id, const char** displayName, const char** email) override;
  int MessageHeader(const char** name, const char** value) override;
  int MessageInfo(const char** id, const char** threadId, const char** historyId,
                  const char** internalDate, const char** subject, const char** labels,
                  const char** from, const char** to, const char** cc, const char** bcc,
                  const char** snippet, int32_t* size) override;
  int MessagePart(const char** partId, const char** attachmentId, const char** filename,
                  const char** contentType, int32_t* size, const char** content,
                  int32_t* contentLength) override;

 protected:
  int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& value) override;
  int WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& value) override;
  bool IsArrayIndexValid(int32_t index, int32_t arrayIndex) override;
  // The Gmail index checks leave the last error text alone.
  const char* ArrayIndexErrorText(int32_t) override { return nullptr; }
  bool IsIndexErrorReported(int32_t index) override;
  int RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) override;
  void RaiseErrorEvent(int32_t code, const char* description) override;
  EventDelivery& RelayDelivery() override { return Events(); }

 private:
  CertificateGroup* GroupOf(int32_t index, int32_t& member);
  int SetDefaults();
  int ReadRecordField(int32_t index, int32_t arrayIndex, PropertyValue& value);
  int WriteRecordField(int32_t index, int32_t arrayIndex, const PropertyValue& value);
  int ReadContactField(int32_t index, const GmailContact* contact, PropertyValue& value);
  int WriteContactField(int32_t index, GmailContact& contact, const PropertyValue& value);
  int ReadSettingsField(int32_t index, PropertyValue& value);
  int WriteSettingsField(int32_t index, const PropertyValue& value);

  GmailCore client_;
  CertificateGroup acceptServerCert_{CertificateGroupKind::kAcceptServerCert};
  CertificateGroup sslCert_{CertificateGroupKind::kClientCert};
  CertificateGroup serverCert_{CertificateGroupKind::kServerCert};
  AcceptServerCertTarget acceptTarget_{client_};
  ClientCertTarget clientCertTarget_{client_};
  char dotted_[20] = {};
};

}  // namespace tavrel

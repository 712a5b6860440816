// AmazonSESComponent: the object behind a Tavrel_AmazonSES_* handle. A shell around one SES
// engine: it maps the property and method indexes of the boundary onto the engine, its mailer,
// its HTTP settings and its certificates, and it is the engine's event sink (the HTTP events
// through the shared relay, IdentityList here).
#pragma once

#include <cstdint>

#include "components/amazonses/ses_core.h"
#include "components/amazonses/ses_core_sink.h"
#include "components/shared/certificate_group.h"
#include "components/shared/connection_certificate_targets.h"
#include "components/shared/http_event_relay.h"
#include "core/api/component.h"

namespace tavrel {

// Event ids: the one-based positions of the event names in alphabetical order.
enum AmazonSESEventId : int32_t {
  kAmazonSESError = 1,
  kAmazonSESIdentityList,
  kAmazonSESLog,
  kAmazonSESSSLServerAuthentication,
  kAmazonSESSSLStatus,
};

constexpr int32_t kAmazonSESPropertyCount = 145;
constexpr int32_t kAmazonSESAcceptServerCertFirst = 62;
constexpr int32_t kAmazonSESSSLCertFirst = 89;
constexpr int32_t kAmazonSESServerCertFirst = 117;
// The stream tag of a host stream set through AttachmentInputStream (its index in bits 16 up).
constexpr uint32_t kAmazonSESPropertyStreamTag = 0x40000005u;
constexpr uint32_t kAmazonSESMethodStreamTag = 15u;

const PropertyInfo* AmazonSESPropertyTable();

class AmazonSESComponent : public Component, public HTTPEventRelay<SESCoreSink> {
 public:
  AmazonSESComponent(HostCallback callback, void* context, uint32_t flags);
  ~AmazonSESComponent() override;

  SESCore& Engine() { return ses_; }
  int IdentityList(const char** identity) override;
  // The mailer's text after a failure in the message's composition, else the core's.
  const char* LastErrorTextForHost() override;

 protected:
  int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& value) override;
  int WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& value) override;
  bool IsArrayIndexValid(int32_t index, int32_t arrayIndex) override;
  const char* ArrayIndexErrorText(int32_t index) override;
  bool IsIndexErrorReported(int32_t index) override;
  // The mailer's text of an earlier call goes, so it never masks this call's error.
  void OnCallStart() override { ses_.Mailer.LastErrorText.Clear(); }
  // The certificate as DER (the connection reports its chain as PEM text).
  int SSLServerAuthentication(const char** certificate, int32_t* length, const char** subject,
                              const char** issuer, const char** status, int32_t* accept) override;
  int RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) override;
  void RaiseErrorEvent(int32_t code, const char* description) override;
  EventDelivery& RelayDelivery() override { return Events(); }

 private:
  CertificateGroup* GroupOf(int32_t index, int32_t& member);
  int SetDefaults();
  int SetAttachmentStream(int32_t index, intptr_t stream);
  int ReadNumber(int32_t index, int32_t arrayIndex, PropertyValue& v);
  int WriteMessageProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v);

  SESCore ses_;
  CertificateGroup acceptServerCert_{CertificateGroupKind::kAcceptServerCert};
  CertificateGroup sslCert_{CertificateGroupKind::kClientCert};
  CertificateGroup serverCert_{CertificateGroupKind::kServerCert};
  AcceptServerCertTarget acceptTarget_{ses_};
  ClientCertTarget clientCertTarget_{ses_};
  HostStreams propertyStreams_;  // AttachmentInputStream's host streams
  char dotted_[20] = {};
  ByteString methodOut_;
  ByteString serverCertDER_;
  const char* indexErrorText_ = "";
};

}  // namespace tavrel

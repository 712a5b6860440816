// TavrelerComponent: the object behind a Tavrel_Tavreler_* handle, the provider-neutral mailer.
// A shell around one TavrelerFacade: it maps the 129 properties and the methods onto the facade,
// its mailer, its settings and its certificates, and it is the facade's event sink (Error, Log,
// SSLServerAuthentication and SSLStatus of the selected engine, through the shared relay).
#pragma once

#include <cstdint>

#include "components/shared/certificate_group.h"
#include "components/shared/http_event_relay.h"
#include "components/tavreler/tavreler_facade.h"
#include "core/api/component.h"

namespace tavrel {

enum TavrelerEventId : int32_t {
  kTavrelerError = 1,
  kTavrelerLog,
  kTavrelerSSLServerAuthentication,
  kTavrelerSSLStatus,
};

constexpr int32_t kTavrelerPropertyCount = 129;
constexpr int32_t kTavrelerAcceptServerCertFirst = 47;
constexpr int32_t kTavrelerSSLCertFirst = 74;
constexpr int32_t kTavrelerServerCertFirst = 102;
constexpr int32_t kTavrelerOAuthFirst = 23;
// The stream tags of host streams (the attachment index in bits 16 up).
constexpr uint32_t kTavrelerPropertyStreamTag = 0x40000007u;
constexpr uint32_t kTavrelerMethodStreamTag = 9u;

const PropertyInfo* TavrelerPropertyTable();

// A certificate group's settings go to the facade's own certificate, which the settings
// transfer hands to the engine that sends.
class FacadeCertificateTarget : public CertificateTarget {
 public:
  explicit FacadeCertificateTarget(Certificate& c) : certificate_(c) {}
  int OnChanged(const CertificateGroup& group) override {
    return certificate_.Copy(group.certificate);
  }

 private:
  Certificate& certificate_;
};

class TavrelerComponent : public Component, public HTTPEventRelay<HTTPClientSink> {
 public:
  TavrelerComponent(HostCallback callback, void* context, uint32_t flags);
  ~TavrelerComponent() override;

  TavrelerFacade& Facade() { return facade_; }
  const char* LastErrorTextForHost() override { return facade_.FindLastErrorText(); }

 protected:
  int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& value) override;
  int WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& value) override;
  bool IsArrayIndexValid(int32_t index, int32_t arrayIndex) override;
  const char* ArrayIndexErrorText(int32_t) override { return nullptr; }
  // AttachmentInputStream reads 0 whatever its index.
  bool IsIndexErrorReported(int32_t index) override { return index != 7; }
  void OnCallStart() override { facade_.ClearStaleErrors(); }
  // The certificate as DER (the connection reports its chain as PEM text).
  int SSLServerAuthentication(const char** certificate, int32_t* length, const char** subject,
                              const char** issuer, const char** status, int32_t* accept) override;
  int RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) override;
  void RaiseErrorEvent(int32_t code, const char* description) override {
    facade_.FireError(code, description);
  }
  EventDelivery& RelayDelivery() override { return Events(); }

 private:
  CertificateGroup* GroupOf(int32_t index, int32_t& member);
  int SetDefaults();
  int SetAttachmentStream(int32_t index, intptr_t stream);
  int WriteMessageProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v);
  int WriteSettingProperty(int32_t index, const PropertyValue& v);
  // A failure's text stays where it was set (the mailer, an engine, a certificate); it becomes
  // the facade's own here, so the boundary's result mapping finds it and GetLastError shows it.
  int Settle(int result);
  int RunFacadeMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]);

  TavrelerFacade facade_;
  CertificateGroup acceptServerCert_{CertificateGroupKind::kAcceptServerCert};
  CertificateGroup sslCert_{CertificateGroupKind::kClientCert};
  CertificateGroup serverCert_{CertificateGroupKind::kServerCert};
  FacadeCertificateTarget acceptTarget_{facade_.acceptServerCert};
  FacadeCertificateTarget clientTarget_{facade_.clientCert};
  HostStreams propertyStreams_;  // AttachmentInputStream's host streams
  char dotted_[20] = {};
  ByteString serverCertDER_;
};

}  // namespace tavrel

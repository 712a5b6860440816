// OAuthComponent: the object behind a Tavrel_OAuth_* handle. A thin shell around one OAuth
// client engine: it translates the property and method indexes of the boundary into the
// engine's settings and operations, and it is the engine's event sink, delivering every event
// to the host callback (the HTTP events through the shared relay, LaunchBrowser and ReturnURL
// with their writable texts here).
#pragma once

#include <cstdint>

#include "components/shared/certificate_group.h"
#include "components/shared/http_event_relay.h"
#include "components/shared/tcp_certificate_targets.h"
#include "core/api/component.h"
#include "oauth/client/oauth_client.h"
#include "oauth/client/oauth_client_sink.h"

namespace tavrel {

// Event ids: the one-based positions of the event names in alphabetical order.
enum OAuthEventId : int32_t {
  kOAuthConnected = 1,
  kOAuthConnectionStatus,
  kOAuthDisconnected,
  kOAuthEndTransfer,
  kOAuthError,
  kOAuthHeader,
  kOAuthLaunchBrowser,
  kOAuthLog,
  kOAuthRedirect,
  kOAuthReturnURL,
  kOAuthSetCookie,
  kOAuthSSLServerAuthentication,
  kOAuthSSLStatus,
  kOAuthStartTransfer,
  kOAuthStatus,
  kOAuthTransfer,
};

// Property indexes that the code names (the whole table is in oauth_properties.cpp).
constexpr int32_t kOAuthPropertyCount = 155;
constexpr int32_t kOAuthAcceptServerCertFirst = 41;
constexpr int32_t kOAuthSSLCertFirst = 68;
constexpr int32_t kOAuthServerCertFirst = 96;
constexpr int32_t kOAuthWebServerCertFirst = 128;

const PropertyInfo* OAuthPropertyTable();

class OAuthComponent : public Component, public HTTPEventRelay<OAuthClientSink> {
 public:
  OAuthComponent(HostCallback callback, void* context, uint32_t flags);
  ~OAuthComponent() override;

  OAuthClient& Client() { return client_; }

  // The two events of the OAuth engine itself; their texts are writable.
  int LaunchBrowser(const char** url, const char** command) override;
  int ReturnURL(const char** path, const char** query, const char** headers,
                const char** body) override;

 protected:
  int ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& value) override;
  int WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& value) override;
  bool IsArrayIndexValid(int32_t index, int32_t arrayIndex) override;
  const char* ArrayIndexErrorText(int32_t index) override;
  int RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) override;
  void RaiseErrorEvent(int32_t code, const char* description) override;
  EventDelivery& RelayDelivery() override { return Events(); }

 private:
  // The certificate group an index falls in (and the member offset), or null.
  CertificateGroup* GroupOf(int32_t index, int32_t& member);
  int SetDefaults();
  int AddCookie(const char* name, const char* value);
  int SetCookieCount(int32_t count);
  int SetCookieItem(int32_t index, int32_t item, const char* text);

  class WebServerCertTarget : public CertificateTarget {
   public:
    explicit WebServerCertTarget(OAuthWebServer& s) : server_(s) {}
    int CheckStoreType(int32_t type) override { return server_.SetCertStoreType(type); }
    // The redirect server keeps the settings its TLS side (and the mail helper's settings) read.
    int OnChanged(const CertificateGroup& group) override;

   private:
    OAuthWebServer& server_;
  };

  OAuthClient client_;
  CertificateGroup acceptServerCert_{CertificateGroupKind::kAcceptServerCert};
  CertificateGroup sslCert_{CertificateGroupKind::kClientCert};
  CertificateGroup serverCert_{CertificateGroupKind::kServerCert};
  CertificateGroup webServerCert_{CertificateGroupKind::kWebServerCert};
  AcceptServerCertTarget acceptTarget_{client_};
  ClientCertTarget clientCertTarget_{client_};
  WebServerCertTarget webServerTarget_{client_.WebServer};
  char dotted_[20] = {};
  TextString scratch_;
  ByteString methodOut_;
  ByteString launchURL_, launchCommand_;
  ByteString returnHeaders_, returnBody_;
};

}  // namespace tavrel

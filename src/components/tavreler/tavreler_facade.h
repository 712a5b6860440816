// TavrelerFacade: the engine inside the Tavreler component. It keeps one message being composed
// in its own mailer, the settings every provider needs (credentials, firewall, HTTP proxy, TLS
// certificates and implementation) and one engine of each mail service; ServiceProvider picks
// the one that sends. A send composes the raw message once, copies the shared settings into the
// selected engine and hands it the raw text, so each service receives the same message in its
// own request form. It also writes messages to a queue folder and sends them later.
//
// Result codes: 701 a send started while one runs, 702 a bad provider (and Authorize without an
// OAuth provider), 302 and 301 from the queue; every other code comes from the mailer, a
// certificate or the engine unchanged, its text where it was set (FindLastErrorText finds it).
#pragma once

#include <cstdint>

#include "components/tavreler/portable/mail_queue.h"
#include "components/tavreler/tavreler_providers.h"
#include "docs/smtp/html_mailer.h"
#include "net/firewall_settings.h"
#include "pki/certificate/certificate.h"

namespace tavrel {

constexpr int kResultTavrelerBusy = 701;
constexpr int kResultInvalidProvider = 702;
extern const char kTextTavrelerBusy[];     // "Busy performing current action."
extern const char kTextInvalidProvider[];  // "Invalid service provider."

enum TavrelerServiceProvider : int32_t {
  kProviderAmazonSES = 0,
  kProviderGmail = 1,
  kProviderOffice365 = 2,
};

class TavrelerFacade : public EngineBase, private QueuedMessageSender {
 public:
  TavrelerFacade();
  ~TavrelerFacade() override;

  int Config(ConfigSetting& setting, const char** answer) override;

  // The component's events: each hands its parameters to the sink (an HTTPClientSink), 0
  // without one; a handler's failure becomes the event error.
  virtual int FirePlatformRequest(void* first, void* second, intptr_t third, intptr_t fourth);
  virtual int FireError(int code, const char* description);
  virtual int FireLog(int level, const char* message, const char* type);
  virtual int FireSSLServerAuthentication(const void* certificate, int32_t length,
                                          const char* subject, const char* issuer,
                                          const char* status, int* accept);
  virtual int FireSSLStatus(const char* message);

  // First-time set-up, once: the engines' own set-up and the first Reset.
  bool Init();
  int Reset();
  int SetServiceProvider(int32_t value);
  int Send();
  int ComposeRawMessage();
  // Part of every send and of every queued file's send: the shared settings into the selected
  // engine, and the certificate of its previous connection back into serverCert.
  int ApplySettings();
  // directory starting with "*": result is the message itself and nothing is written.
  int Queue(const char* directory, const char** result);
  int ProcessQueue(const char* directory);

  // The text GetLastError reports: the facade's own, the mailer's, then the selected engine's.
  // (EngineBase keeps the facade's own text in its LastErrorText member.)
  const char* FindLastErrorText();
  OAuthHelper* SelectedOAuth();
  int Authorize();
  // Run as Send, Queue and ProcessQueue start: a text an earlier call left (a walk's copy, a
  // 701, a failed composition) never stands for a later failure.
  void ClearStaleErrors();

  // The OAuth settings of the selected provider (empty or 0, storing nothing, for AmazonSES).
  const char* GetOAuthText(int32_t setting);
  int SetOAuthText(int32_t setting, const char* value);
  int32_t GetOAuthNumber(int32_t setting);
  int SetOAuthNumber(int32_t setting, int32_t value);

  int AddAttachment(const char* fileName);
  int GetAttachmentData(int32_t index, const char** data, int32_t* length);
  int SetAttachmentData(int32_t index, const void* data, int32_t length);
  int SetAttachmentStream(int32_t index, DataStream* stream);
  int SetAcceptServerCertSubject(const char* subject);
  int SetSSLCertSubject(const char* subject);
  int SetAcceptServerCertEncoded(const void* bytes, int32_t length);
  int SetSSLCertEncoded(const void* bytes, int32_t length);

  HTTPClient& SelectedEngine();
  // 166 with the mailer's "Busy performing current action." while a message is composed: a
  // host's stream handler runs inside the composition, and the list it reads must stay.
  int CheckAttachmentsIdle();

  // ---- members, in order
  TextString AccessKey;
  WipingString SecretKey;
  WipingString Authorization;
  int32_t ServiceProvider = 0;
  int32_t KeepQueue = 0;
  int32_t OAuthResetData = 0;
  TavrelerSESProvider sesProvider;
  TavrelerGmailProvider gmailProvider;
  TavrelerOffice365Provider office365Provider;
  int32_t busy = 0;
  HTMLMailer mailer;
  ByteString rawMessage;
  TextString queueResult;
  FirewallSettings firewall{nullptr};
  int32_t ProxyAuthScheme = 0;
  int32_t ProxyAutoDetect = 0;
  WipingString ProxyPassword;
  int32_t ProxyPort = 0;
  TextString ProxyServer;
  int32_t ProxySSL = 0;
  TextString ProxyUser;
  Certificate acceptServerCert;
  Certificate clientCert;
  Certificate serverCert;
  int32_t SSLProvider = 0;
  // Where Queue reads its tick; tests give a fixed one.
  uint32_t (*TickSource)() = nullptr;

 private:
  int SendQueuedMessage(const ByteString& raw) override;
  const char* FailureText() override { return FindLastErrorText(); }
  // rawMessage to the selected engine and its send.
  int HandOver();
};

// The OAuth settings in the component's property order.
enum TavrelerOAuthSetting : int32_t {
  kOAuthAccessToken,
  kOAuthAuthorizationCode,
  kOAuthAuthorizationScope,
  kOAuthClientId,
  kOAuthClientProfile,
  kOAuthClientSecret,
  kOAuthGrantType,
  kOAuthRefreshToken,
  kOAuthRequestRefreshToken,
  kOAuthReturnURL,
  kOAuthServerAuthURL,
  kOAuthServerTokenURL,
  kOAuthWebAuthURL,
};

}  // namespace tavrel

#include "components/tavreler/tavreler_facade.h"

#include "components/shared/raw_message.h"
#include "core/config_setting.h"
#include "net/http/http_client_sink.h"
#include "platform/clock.h"

namespace tavrel {

const char kTextTavrelerBusy[] = "Busy performing current action.";
const char kTextInvalidProvider[] = "Invalid service provider.";

TavrelerFacade::TavrelerFacade() = default;

TavrelerFacade::~TavrelerFacade() {
  // The engines fire into the facade until they are gone.
  sesProvider.Owner = nullptr;
  gmailProvider.Owner = nullptr;
  office365Provider.Owner = nullptr;
}

// ---- events

int TavrelerFacade::FirePlatformRequest(void* first, void* second, intptr_t third,
                                        intptr_t fourth) {
  return FireHTTPPlatformRequest(*this, first, second, third, fourth);
}

int TavrelerFacade::FireError(int code, const char* description) {
  return FireHTTPError(*this, code, description);
}

int TavrelerFacade::FireLog(int level, const char* message, const char* type) {
  return FireHTTPLog(*this, level, message, type);
}

int TavrelerFacade::FireSSLServerAuthentication(const void* certificate, int32_t length,
                                                const char* subject, const char* issuer,
                                                const char* status, int* accept) {
  return FireHTTPSSLServerAuthentication(*this, certificate, length, subject, issuer, status,
                                         accept);
}

int TavrelerFacade::FireSSLStatus(const char* message) {
  return FireHTTPSSLStatus(*this, message);
}

// ---- life cycle

bool TavrelerFacade::Init() {
  if (!ResetErrorAndCharset() || mailer.Reset() != 0) return false;
  sesProvider.Owner = this;
  gmailProvider.Owner = this;
  office365Provider.Owner = this;
  if (sesProvider.Initialize() != 0) return false;
  if (gmailProvider.SetDefaults() != 1) return false;
  if (office365Provider.SetDefaults() != 1) return false;
  if (Reset() != 0) return false;
  OAuthResetData = 1;
  return true;
}

int TavrelerFacade::Reset() {
  busy = 0;
  KeepQueue = 0;
  AccessKey.Clear();
  SecretKey.Clear();
  Authorization.Clear();
  rawMessage.Clear();
  queueResult.Clear();
  if (OAuthResetData) ServiceProvider = kProviderAmazonSES;
  if (int r = sesProvider.Reset()) return r;
  if (int r = gmailProvider.Reset()) return r;
  if (int r = office365Provider.Reset()) return r;
  HTMLMailer& m = mailer;
  int r = m.Recipients.ParseAddresses("", RecipientList::kRecipientBcc);
  if (!r) r = m.Recipients.ParseAddresses("", RecipientList::kRecipientCc);
  if (!r) r = m.EncodeFrom("");
  if (r) return r;
  m.DeliveryNotificationTo.Clear();
  m.Importance = 0;
  if ((r = m.SetMessageHTML(""))) return r;
  m.PlainText.Clear();
  if ((r = m.SetHeadersText(""))) return r;
  m.ReadReceiptTo.Clear();
  r = m.EncodeReplyTo("");
  if (!r) r = m.Recipients.ParseAddresses("", RecipientList::kRecipientTo);
  if (!r) r = m.EncodeSubject("");
  if (r) return r;
  m.UseTempFile = 0;
  m.OverrideFilename = 1;
  m.ParseHTML = 1;
  const char* ignored = nullptr;
  if ((r = m.ConfigText("AddExtraDot=False", &ignored))) return r;
  // Every composed message carries its Bcc recipients in a header: the services read them there.
  if ((r = m.ConfigText("AddBCcHeader=True", &ignored))) return r;
  ProxyAuthScheme = ProxyAutoDetect = ProxyPort = ProxySSL = 0;
  SSLProvider = 0;
  ProxyPassword.Clear();
  ProxyServer.Clear();
  ProxyUser.Clear();
  acceptServerCert.Reset();
  clientCert.Reset();
  serverCert.Reset();
  return 0;
}

int TavrelerFacade::Config(ConfigSetting& setting, const char** answer) {
  if (setting.NameIs("KeepQueue")) {
    if (setting.IsQuery) return AnswerConfigBool(KeepQueue != 0, answer);
    KeepQueue = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (setting.NameIs("OverrideFilename")) return mailer.Config(setting, answer);
  if (setting.NameIs("ParseHTML")) {
    if (setting.IsQuery) return AnswerConfigBool(mailer.ParseHTML != 0, answer);
    mailer.ParseHTML = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (setting.NameIs("OAuthResetData")) {
    if (setting.IsQuery) return AnswerConfigBool(OAuthResetData != 0, answer);
    OAuthResetData = setting.ValueIsTrue() ? 1 : 0;
  } else if (setting.NameIs("CodePage") && !setting.IsQuery) {
    CodePage = setting.ValueAsInt();
  } else if (setting.NameIs("Charset")) {
    return mailer.Config(setting, answer);
  }
  // Every other setting belongs to the selected engine alone; the other two keep their values.
  HTTPClient& engine = SelectedEngine();
  const int r = engine.Config(setting, answer);
  // The engine's text becomes the facade's: a host reads the result of ConfigText here.
  if (r != 0 && LastErrorText.IsEmpty()) SetLastErrorText(engine.LastErrorText.CStr());
  return r;
}

int TavrelerFacade::SetServiceProvider(int32_t value) {
  if (value < kProviderAmazonSES || value > kProviderOffice365) {
    SetLastErrorText(kTextInvalidProvider);
    return kResultInvalidProvider;
  }
  ServiceProvider = value;
  return 0;
}

HTTPClient& TavrelerFacade::SelectedEngine() {
  switch (ServiceProvider) {
    case kProviderGmail:
      return gmailProvider;
    case kProviderOffice365:
      return office365Provider;
    default:
      return sesProvider;
  }
}

void TavrelerFacade::ClearStaleErrors() {
  LastErrorText.Clear();
  mailer.LastErrorText.Clear();
  // The selected engine's text of an earlier call (a refused Config setting, say) would stand
  // for a failure that sets none of its own, such as Authorize's 702.
  SelectedEngine().LastErrorText.Clear();
  if (ServiceProvider == kProviderAmazonSES) sesProvider.Mailer.LastErrorText.Clear();
}

// ---- sending

int TavrelerFacade::Send() {
  ClearStaleErrors();
  if (busy) {
    SetLastErrorText(kTextTavrelerBusy);
    return kResultTavrelerBusy;
  }
  busy = 1;
  int r = ComposeRawMessage();
  if (!r) r = ApplySettings();
  if (!r) r = HandOver();
  busy = 0;
  return r;
}

int TavrelerFacade::ComposeRawMessage() {
  rawMessage.Clear();
  return ComposeMailerRawMessage(mailer, 2, rawMessage);
}

int TavrelerFacade::CheckAttachmentsIdle() {
  return mailer.CheckNotComposing();
}

int TavrelerFacade::HandOver() {
  switch (ServiceProvider) {
    case kProviderAmazonSES: {
      if (int r = sesProvider.MIMEMessage.AssignString(rawMessage)) return CheckOutOfMemory(r);
      sesProvider.Action = kSESSendRawEmail;
      return sesProvider.DoAction();
    }
    case kProviderGmail:
      if (int r = gmailProvider.MIMEMessage.AssignString(rawMessage)) return CheckOutOfMemory(r);
      return gmailProvider.SendMail();
    case kProviderOffice365:
      if (int r = office365Provider.MIMEMessage.AssignString(rawMessage)) {
        return CheckOutOfMemory(r);
      }
      return office365Provider.SendMail(0);
    default:
      return 0;
  }
}

int TavrelerFacade::SendQueuedMessage(const ByteString& raw) {
  if (int r = rawMessage.AssignString(raw)) return CheckOutOfMemory(r);
  // A queued message never goes out with only part of the settings.
  if (int r = ApplySettings()) return r;
  return HandOver();
}

int TavrelerFacade::Queue(const char* directory, const char** result) {
  ClearStaleErrors();
  if (directory && directory[0] == '*') {
    if (int r = ComposeRawMessage()) return r;
    if (int r = queueResult.AssignString(rawMessage)) return CheckOutOfMemory(r);
    if (result) *result = queueResult.CStr();
    return 0;
  }
  // The message is composed before any file exists, so a failing composition leaves nothing.
  if (int r = ComposeRawMessage()) return r;
  const uint32_t tick = TickSource ? TickSource() : plat::GetTickCount();
  if (int r = WriteQueueFile(directory, reinterpret_cast<uintptr_t>(this), tick, rawMessage,
                             queueResult, *this)) {
    return r;
  }
  if (result) *result = queueResult.CStr();
  return 0;
}

int TavrelerFacade::ProcessQueue(const char* directory) {
  ClearStaleErrors();
  return ProcessQueueFolder(directory, KeepQueue != 0, *this, *this);
}

const char* TavrelerFacade::FindLastErrorText() {
  if (!LastErrorText.IsEmpty()) return LastErrorText.CStr();
  if (!mailer.LastErrorText.IsEmpty()) return mailer.LastErrorText.CStr();
  switch (ServiceProvider) {
    case kProviderAmazonSES:
      if (!sesProvider.Mailer.LastErrorText.IsEmpty())
        return sesProvider.Mailer.LastErrorText.CStr();
      return sesProvider.LastErrorText.CStr();
    case kProviderGmail:
      return gmailProvider.LastErrorText.CStr();
    case kProviderOffice365:
      return office365Provider.LastErrorText.CStr();
    default:
      return kEmptyText;
  }
}

// ---- OAuth

OAuthHelper* TavrelerFacade::SelectedOAuth() {
  switch (ServiceProvider) {
    case kProviderGmail:
      return &gmailProvider.OAuthEngine;
    case kProviderOffice365:
      return &office365Provider.OAuth;
    default:
      return nullptr;
  }
}

int TavrelerFacade::Authorize() {
  OAuthHelper* helper = SelectedOAuth();
  return helper ? helper->Authorize(1) : kResultInvalidProvider;
}

const char* TavrelerFacade::GetOAuthText(int32_t setting) {
  OAuthHelper* helper = SelectedOAuth();
  if (!helper) return kEmptyText;
  OAuthSettings& s = helper->Settings;
  switch (setting) {
    case kOAuthAccessToken:
      return s.GetAccessToken();
    case kOAuthAuthorizationCode:
      return s.GetAuthorizationCode();
    case kOAuthAuthorizationScope:
      return s.GetAuthorizationScope();
    case kOAuthClientId:
      return s.GetClientId();
    case kOAuthClientSecret:
      return s.GetClientSecret();
    case kOAuthRefreshToken:
      return s.GetRefreshToken();
    case kOAuthReturnURL:
      return s.GetReturnURL();
    case kOAuthServerAuthURL:
      return s.GetServerAuthURL();
    case kOAuthServerTokenURL:
      return s.GetServerTokenURL();
    case kOAuthWebAuthURL:
      return s.GetWebAuthURL();
    default:
      return kEmptyText;
  }
}

int TavrelerFacade::SetOAuthText(int32_t setting, const char* value) {
  OAuthHelper* helper = SelectedOAuth();
  if (!helper) return 0;
  OAuthSettings& s = helper->Settings;
  const char* v = value ? value : "";
  switch (setting) {
    case kOAuthAccessToken:
      return s.SetAccessToken(v);
    case kOAuthAuthorizationCode:
      return s.SetAuthorizationCode(v);
    case kOAuthAuthorizationScope:
      return s.SetAuthorizationScope(v);
    case kOAuthClientId:
      return s.SetClientId(v);
    case kOAuthClientSecret:
      return s.SetClientSecret(v);
    case kOAuthRefreshToken:
      return s.SetRefreshToken(v);
    case kOAuthReturnURL:
      return s.SetReturnURL(v);
    case kOAuthServerAuthURL:
      return s.SetServerAuthURL(v);
    case kOAuthServerTokenURL:
      return s.SetServerTokenURL(v);
    default:
      return -1;
  }
}

int32_t TavrelerFacade::GetOAuthNumber(int32_t setting) {
  OAuthHelper* helper = SelectedOAuth();
  if (!helper) return 0;
  OAuthSettings& s = helper->Settings;
  switch (setting) {
    case kOAuthClientProfile:
      return s.GetClientProfile();
    case kOAuthGrantType:
      return s.GetGrantType();
    case kOAuthRequestRefreshToken:
      return s.GetRequestRefreshToken() != 0;
    default:
      return 0;
  }
}

int TavrelerFacade::SetOAuthNumber(int32_t setting, int32_t value) {
  OAuthHelper* helper = SelectedOAuth();
  if (!helper) return 0;
  OAuthSettings& s = helper->Settings;
  switch (setting) {
    case kOAuthClientProfile:
      return s.SetClientProfile(value);
    case kOAuthGrantType:
      return s.SetGrantType(value);
    case kOAuthRequestRefreshToken:
      return s.SetRequestRefreshToken(value != 0);
    default:
      return -1;
  }
}

// ---- attachments and certificates

int TavrelerFacade::AddAttachment(const char* fileName) {
  const char* name = fileName ? fileName : "";
  if (int r = CheckAttachmentsIdle()) return r;
  if (int r = mailer.AddAttachment(name)) return r;
  // The entry keeps the full path as its file; its name in the message is the last part.
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  return mailer.SetAttachmentName(mailer.AttachmentCount() - 1, base);
}

int TavrelerFacade::GetAttachmentData(int32_t index, const char** data, int32_t* length) {
  *data = mailer.GetAttachmentData(index);
  *length = mailer.GetAttachmentDataLength(index);
  if (!*data) *data = kEmptyText;
  return 0;
}

int TavrelerFacade::SetAttachmentData(int32_t index, const void* data, int32_t length) {
  if (int r = CheckAttachmentsIdle()) return r;
  return mailer.SetAttachmentData(index, data, length, nullptr);
}

int TavrelerFacade::SetAttachmentStream(int32_t index, DataStream* stream) {
  if (int r = CheckAttachmentsIdle()) return r;
  if (int r = mailer.CheckAttachmentIndex(index)) return r;
  mailer.SetAttachmentStream(index, stream);
  return 0;
}

namespace {

int CertificateFailure(EngineBase& facade, Certificate& c, int code) {
  if (code) facade.SetLastErrorText(c.LastErrorText.CStr());
  return code;
}

}  // namespace

int TavrelerFacade::SetAcceptServerCertSubject(const char* subject) {
  return CertificateFailure(*this, acceptServerCert,
                            acceptServerCert.LoadCertificate(subject ? subject : ""));
}

int TavrelerFacade::SetSSLCertSubject(const char* subject) {
  return CertificateFailure(*this, clientCert, clientCert.LoadCertificate(subject ? subject : ""));
}

int TavrelerFacade::SetAcceptServerCertEncoded(const void* bytes, int32_t length) {
  return CertificateFailure(*this, acceptServerCert, acceptServerCert.SetEncoded(bytes, length));
}

int TavrelerFacade::SetSSLCertEncoded(const void* bytes, int32_t length) {
  return CertificateFailure(*this, clientCert, clientCert.SetEncoded(bytes, length));
}

}  // namespace tavrel

#include "components/amazonses/amazonses_component.h"
#include "components/shared/method_params.h"

#include "core/data_stream.h"

namespace tavrel {

namespace {

// The engine fires only Error, Log, SSLServerAuthentication and SSLStatus of the HTTP events;
// the others have no id here.
const HTTPEventIds kAmazonSESHTTPEvents = {
    0,
    0,
    0,
    0,
    kAmazonSESError,
    0,
    kAmazonSESLog,
    0,
    0,
    kAmazonSESSSLServerAuthentication,
    kAmazonSESSSLStatus,
    0,
    0,
    0,
};

enum AmazonSESMethod : int32_t {
  kAddAttachment = 2,
  kConfig,
  kDeleteIdentity,
  kDoEvents,
  kGetIdentityAttributes,
  kGetSendQuota,
  kGetSendStatistics,
  kGetResponseText,
  kInterrupt,
  kListIdentities,
  kReset,
  kSend,
  kSendCustomRequest,
  kSetAttachmentStream,
  kSetIdentityFeedbackForwarding,
  kSetIdentityNotificationTopic,
  kSetImageStream,
  kVerifyDomainIdentity,
  kVerifyEmailIdentity,
};

const MethodInfo kMethods[] = {
    {kAddAttachment, 1u, -1},
    {kDeleteIdentity, 1u, -1},
    {kDoEvents, 0u, -1},
    {kGetIdentityAttributes, 1u, -1},
    {kGetSendQuota, 0u, -1},
    {kGetSendStatistics, 0u, -1},
    {kGetResponseText, 1u, 1},
    {kInterrupt, 0u, -1},
    {kListIdentities, 0u, -1},
    {kReset, 0u, -1},
    {kSend, 0u, -1},
    {kSendCustomRequest, 7u, 3},
    {kSetAttachmentStream, 0u, -1},
    {kSetIdentityFeedbackForwarding, 1u, -1},
    {kSetIdentityNotificationTopic, 5u, -1},
    {kSetImageStream, 0u, -1},
    {kVerifyDomainIdentity, 1u, 1},
    {kVerifyEmailIdentity, 1u, -1},
};

// No AmazonSES event has a writable text; the slots exist for the shared delivery.
constexpr int32_t kEventSlots = 4;

const char kTextImageStreamNotImplemented[] = "This functionality is not yet implemented.";

// At namespace scope, so the first object finds it made (a function's static would take the
// runtime's guard lock, which allocates once per load and is never given back).
const ComponentTables kTables = {kConfig,
                                 kAmazonSESError,
                                 kEventSlots,
                                 AmazonSESPropertyTable(),
                                 kAmazonSESPropertyCount,
                                 kMethods,
                                 sizeof kMethods / sizeof kMethods[0]};

intptr_t NumberParam(void* params[], int32_t count, int32_t i) {
  return i < count ? reinterpret_cast<intptr_t>(params[i]) : 0;
}

}  // namespace

AmazonSESComponent::AmazonSESComponent(HostCallback callback, void* context, uint32_t flags)
    : Component(ses_, kTables, callback, context, flags),
      HTTPEventRelay<SESCoreSink>(kAmazonSESHTTPEvents) {
  ses_.Sink = static_cast<SESCoreSink*>(this);
  acceptServerCert_.SetTarget(&acceptTarget_);
  sslCert_.SetTarget(&clientCertTarget_);
  ses_.Initialize();
  SetDefaults();
}

AmazonSESComponent::~AmazonSESComponent() {
  // The mailer's streams point into the stream arrays, which go before the engine.
  for (int32_t i = 0; i < ses_.Mailer.AttachmentCount(); ++i)
    ses_.Mailer.SetAttachmentStream(i, nullptr);
  propertyStreams_.Free();
  ses_.Sink = nullptr;
}

// The start values of the writable properties, through the setters the host's Set reaches.
int AmazonSESComponent::SetDefaults() {
  static constexpr PropertyDefault kDefaults[] = {
      {10, 0, nullptr}, {11, 0, nullptr}, {12, 0, ""},      {13, 0, ""},        {14, 0, nullptr},
      {15, 0, ""},      {42, 0, nullptr}, {43, 0, nullptr}, {44, 0, ""},        {45, 80, nullptr},
      {46, 0, ""},      {47, 0, nullptr}, {48, 0, ""},      {145, 60, nullptr},
  };
  int result = ApplyDefaults(kDefaults, sizeof kDefaults / sizeof kDefaults[0]);
  for (CertificateGroup* group : {&acceptServerCert_, &sslCert_}) {
    int rc = group->SetDefaults();
    if (rc && !result) result = rc;
  }
  ses_.LastErrorText.Clear();
  ses_.LastErrorCode = 0;
  return result;
}

// ---- events

int AmazonSESComponent::IdentityList(const char** identity) {
  EventArg args[] = {EventArg::Text(identity)};
  return Deliver(kAmazonSESIdentityList, "IdentityList", args, 1);
}

int AmazonSESComponent::SSLServerAuthentication(const char** certificate, int32_t* length,
                                                const char** subject, const char** issuer,
                                                const char** status, int32_t* accept) {
  return RelaySSLServerAuthenticationAsDER(serverCertDER_, certificate, length, subject, issuer,
                                           status, accept);
}

void AmazonSESComponent::RaiseErrorEvent(int32_t code, const char* description) {
  ses_.OnError(code, description);
}

const char* AmazonSESComponent::LastErrorTextForHost() {
  if (!ses_.Mailer.LastErrorText.IsEmpty()) return ses_.Mailer.LastErrorText.CStr();
  return ses_.LastErrorText.CStr();
}

// ---- methods

int AmazonSESComponent::SetAttachmentStream(int32_t index, intptr_t stream) {
  HTMLMailer& mailer = ses_.Mailer;
  if (int rc = mailer.CheckNotComposing()) return rc;
  if (int rc = mailer.CheckAttachmentIndex(index)) return rc;
  int rc = 0;
  if (stream == 1) {
    HostStream* host = InstallHostStreamIn(Streams(), index, 1, kAmazonSESMethodStreamTag, &rc);
    if (!host) return rc;
    mailer.SetAttachmentStream(index, host);
    return 0;
  }
  mailer.SetAttachmentStream(index, reinterpret_cast<DataStream*>(stream));
  // A host stream the index held before is no longer named by the mailer.
  InstallHostStreamIn(Streams(), index, 0, kAmazonSESMethodStreamTag, &rc);
  return 0;
}

int AmazonSESComponent::RunMethod(int32_t method, int32_t count, void* params[], int32_t[]) {
  SESCore& c = ses_;
  // The texts of an earlier call go, so GetLastError shows this call's failure only.
  c.LastErrorText.Clear();
  c.Mailer.LastErrorText.Clear();
  const char* text0 = TextParam(params, count, 0);
  switch (method) {
    case kAddAttachment:
      if (int rc = c.Mailer.CheckNotComposing()) return rc;
      return c.Mailer.AddAttachment(text0);
    case kDeleteIdentity:
      return c.DeleteIdentity(text0);
    case kDoEvents:
      c.DoEvents();
      return 0;
    case kGetIdentityAttributes:
      return c.GetIdentityAttributes(text0, static_cast<int32_t>(NumberParam(params, count, 1)));
    case kGetSendQuota:
    case kGetSendStatistics:
    case kSend:
      c.Action = method == kSend           ? kSESSendRawEmail
                 : method == kGetSendQuota ? kSESGetSendQuota
                                           : kSESGetSendStatistics;
      return c.DoAction();
    case kGetResponseText: {
      int rc = c.GetResponseText(text0, methodOut_);
      if (rc == 0 && count > 1) params[1] = methodOut_.Data();
      return rc;
    }
    case kInterrupt:
      return c.Interrupt();
    case kListIdentities:
      return c.ListIdentities(static_cast<int32_t>(NumberParam(params, count, 0)));
    case kReset:
      return c.Reset();
    case kSendCustomRequest: {
      const char* body = TextParam(params, count, 1);
      ByteString bodyText;
      if (int rc = bodyText.AssignCStr(body)) return rc;
      const char* response = nullptr;
      int rc = c.SignAndSend(text0, &bodyText, TextParam(params, count, 2), &response);
      if (rc == 0 && count > 3) params[3] = const_cast<char*>(response ? response : kEmptyText);
      return rc;
    }
    case kSetAttachmentStream:
      return SetAttachmentStream(static_cast<int32_t>(NumberParam(params, count, 0)),
                                 NumberParam(params, count, 1));
    case kSetIdentityFeedbackForwarding:
      return c.SetIdentityFeedbackForwarding(text0, NumberParam(params, count, 1) != 0);
    case kSetIdentityNotificationTopic:
      return c.SetIdentityNotificationTopic(
          text0, static_cast<int32_t>(NumberParam(params, count, 1)), TextParam(params, count, 2));
    case kSetImageStream:
      c.SetLastErrorAndCode(kResultNotImplemented, kTextImageStreamNotImplemented);
      return kResultNotImplemented;
    case kVerifyDomainIdentity: {
      const char* token = nullptr;
      int rc = c.VerifyDomainIdentity(text0, &token);
      if (rc == 0 && count > 1) params[1] = const_cast<char*>(token ? token : kEmptyText);
      return rc;
    }
    case kVerifyEmailIdentity:
      return c.VerifyEmailIdentity(text0);
    default:
      return 0;
  }
}

}  // namespace tavrel

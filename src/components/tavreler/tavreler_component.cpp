#include "components/tavreler/tavreler_component.h"

namespace tavrel {

namespace {

// The facade raises only Error, Log, SSLServerAuthentication and SSLStatus of the HTTP events.
const HTTPEventIds kTavrelerHTTPEvents = {
    0,
    0,
    0,
    0,
    kTavrelerError,
    0,
    kTavrelerLog,
    0,
    0,
    kTavrelerSSLServerAuthentication,
    kTavrelerSSLStatus,
    0,
    0,
    0,
};

enum TavrelerMethod : int32_t {
  kMethodAddAttachment = 2,
  kMethodAuthorize,
  kMethodConfig,
  kMethodProcessQueue,
  kMethodQueue,
  kMethodReset,
  kMethodSend,
  kMethodSetAttachmentStream,
};

const MethodInfo kMethods[] = {
    {kMethodAddAttachment, 1u, -1},
    {kMethodAuthorize, 0u, -1},
    {kMethodProcessQueue, 1u, -1},
    {kMethodQueue, 1u, 1},
    {kMethodReset, 0u, -1},
    {kMethodSend, 0u, -1},
    {kMethodSetAttachmentStream, 0u, -1},
};

// Two writable event texts, as every component of this family keeps.
constexpr int32_t kEventSlots = 2;

// At namespace scope, so the first object finds it made (a function's static would take the
// runtime's guard lock, which allocates once per load and is never given back).
const ComponentTables kTables = {kMethodConfig,
                                 kTavrelerError,
                                 kEventSlots,
                                 TavrelerPropertyTable(),
                                 kTavrelerPropertyCount,
                                 kMethods,
                                 sizeof kMethods / sizeof kMethods[0]};

const char* TextParam(void* params[], int32_t count, int32_t i) {
  return i < count && params[i] ? static_cast<const char*>(params[i]) : kEmptyText;
}

intptr_t NumberParam(void* params[], int32_t count, int32_t i) {
  return i < count ? reinterpret_cast<intptr_t>(params[i]) : 0;
}

}  // namespace

TavrelerComponent::TavrelerComponent(HostCallback callback, void* context, uint32_t flags)
    : Component(facade_, kTables, callback, context, flags),
      HTTPEventRelay<HTTPClientSink>(kTavrelerHTTPEvents) {
  facade_.Sink = static_cast<HTTPClientSink*>(this);
  acceptServerCert_.SetTarget(&acceptTarget_);
  sslCert_.SetTarget(&clientTarget_);
  facade_.Init();
  SetDefaults();
}

TavrelerComponent::~TavrelerComponent() {
  // The mailer's streams point into the stream arrays, which go before the facade.
  for (int32_t i = 0; i < facade_.mailer.AttachmentCount(); ++i)
    facade_.mailer.SetAttachmentStream(i, nullptr);
  propertyStreams_.Free();
  facade_.Sink = nullptr;
}

int TavrelerComponent::SetDefaults() {
  static constexpr PropertyDefault kDefaults[] = {
      {1, 0, ""},       {2, 0, ""},        {3, 0, ""},       {9, 0, ""},       {10, 0, ""},
      {11, 0, ""},      {12, 0, nullptr},  {13, 0, nullptr}, {14, 0, ""},      {15, 0, ""},
      {16, 0, nullptr}, {17, 0, ""},       {18, 0, ""},      {20, 0, nullptr}, {21, 0, ""},
      {22, 0, ""},      {36, 0, nullptr},  {37, 0, nullptr}, {38, 0, ""},      {39, 80, nullptr},
      {40, 0, ""},      {41, 0, nullptr},  {42, 0, ""},      {43, 0, ""},      {44, 0, ""},
      {45, 0, ""},      {101, 0, nullptr}, {129, 0, ""},
  };
  int result = ApplyDefaults(kDefaults, sizeof kDefaults / sizeof kDefaults[0]);
  for (CertificateGroup* group : {&acceptServerCert_, &sslCert_}) {
    int rc = group->SetDefaults();
    if (rc && !result) result = rc;
  }
  facade_.LastErrorText.Clear();
  facade_.LastErrorCode = 0;
  return result;
}

int TavrelerComponent::SSLServerAuthentication(const char** certificate, int32_t* length,
                                               const char** subject, const char** issuer,
                                               const char** status, int32_t* accept) {
  return RelaySSLServerAuthenticationAsDER(serverCertDER_, certificate, length, subject, issuer,
                                           status, accept);
}

int TavrelerComponent::SetAttachmentStream(int32_t index, intptr_t stream) {
  if (int rc = facade_.CheckAttachmentsIdle()) return rc;
  if (stream == 1) {
    if (int rc = facade_.mailer.CheckAttachmentIndex(index)) return rc;
    int rc = 0;
    HostStream* host = InstallHostStreamIn(Streams(), index, 1, kTavrelerMethodStreamTag, &rc);
    if (!host) return rc;
    return facade_.SetAttachmentStream(index, host);
  }
  return facade_.SetAttachmentStream(index,
                                     reinterpret_cast<DataStream*>(stream));  // 0 removes it
}

int TavrelerComponent::Settle(int result) {
  if (result != 0 && facade_.LastErrorText.IsEmpty()) {
    TextString text;
    if (text.AssignCStr(facade_.FindLastErrorText()) == 0) facade_.SetLastErrorText(text.CStr());
  }
  return result;
}

int TavrelerComponent::RunMethod(int32_t method, int32_t count, void* params[], int32_t lengths[]) {
  return Settle(RunFacadeMethod(method, count, params, lengths));
}

int TavrelerComponent::RunFacadeMethod(int32_t method, int32_t count, void* params[], int32_t[]) {
  facade_.ClearStaleErrors();
  const char* text0 = TextParam(params, count, 0);
  switch (method) {
    case kMethodAddAttachment:
      return facade_.AddAttachment(text0);
    case kMethodAuthorize:
      return facade_.Authorize();
    case kMethodProcessQueue:
      return facade_.ProcessQueue(text0);
    case kMethodQueue: {
      const char* result = nullptr;
      int rc = facade_.Queue(text0, &result);
      if (rc == 0 && count > 1) params[1] = const_cast<char*>(result ? result : kEmptyText);
      return rc;
    }
    case kMethodReset:
      return facade_.Reset();
    case kMethodSend:
      return facade_.Send();
    case kMethodSetAttachmentStream:
      return SetAttachmentStream(static_cast<int32_t>(NumberParam(params, count, 0)),
                                 NumberParam(params, count, 1));
    default:
      return 0;
  }
}

}  // namespace tavrel

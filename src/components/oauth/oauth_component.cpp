#include "components/oauth/oauth_component.h"
#include "components/shared/method_params.h"

namespace tavrel {

namespace {

const HTTPEventIds kOAuthHTTPEvents = {
    kOAuthConnected,    kOAuthConnectionStatus,
    kOAuthDisconnected, kOAuthEndTransfer,
    kOAuthError,        kOAuthHeader,
    kOAuthLog,          kOAuthRedirect,
    kOAuthSetCookie,    kOAuthSSLServerAuthentication,
    kOAuthSSLStatus,    kOAuthStartTransfer,
    kOAuthStatus,       kOAuthTransfer,
};

enum OAuthMethod : int32_t {
  kAddCookie = 2,
  kAddParam,
  kConfig,
  kDoEvents,
  kGetAuthorization,
  kGetAuthorizationURL,
  kGetParam,
  kInterrupt,
  kReset,
  kStartWebServer,
  kStopWebServer,
};

const MethodInfo kMethods[] = {
    {kAddCookie, 3u, -1},          {kAddParam, 3u, -1},
    {kDoEvents, 0u, -1},           {kGetAuthorization, 0u, 0},
    {kGetAuthorizationURL, 0u, 0}, {kGetParam, 1u, 1},
    {kInterrupt, 0u, -1},          {kReset, 0u, -1},
    {kStartWebServer, 0u, -1},     {kStopWebServer, 0u, -1},
};

// The writable texts of LaunchBrowser (slots 0 and 1) and ReturnURL (slots 2 and 3).
constexpr int32_t kEventSlots = 8;

// At namespace scope, so the first object finds it made (a function's static would take the
// runtime's guard lock, which allocates once per load and is never given back).
const ComponentTables kTables = {kConfig,
                                 kOAuthError,
                                 kEventSlots,
                                 OAuthPropertyTable(),
                                 kOAuthPropertyCount,
                                 kMethods,
                                 sizeof kMethods / sizeof kMethods[0]};

}  // namespace

OAuthComponent::OAuthComponent(HostCallback callback, void* context, uint32_t flags)
    : Component(client_, kTables, callback, context, flags),
      HTTPEventRelay<OAuthClientSink>(kOAuthHTTPEvents) {
  client_.Sink = static_cast<OAuthClientSink*>(this);
  acceptServerCert_.SetTarget(&acceptTarget_);
  sslCert_.SetTarget(&clientCertTarget_);
  webServerCert_.SetTarget(&webServerTarget_);
  client_.SetDefaults();
  SetDefaults();
}

OAuthComponent::~OAuthComponent() {
  client_.Sink = nullptr;
}

// The defaults of the property table, through the setters the host's Set reaches.
int OAuthComponent::SetDefaults() {
  static constexpr PropertyDefault kDefaults[] = {
      {1, 0, ""},       {4, 0, ""},         {5, 0, ""},        {6, 0, nullptr},   {7, 0, ""},
      {9, 0, nullptr},  {16, 0, nullptr},   {17, 0, nullptr},  {18, 0, ""},       {19, 0, ""},
      {20, 0, nullptr}, {21, 0, ""},        {22, 0, nullptr},  {23, 0, nullptr},  {30, 0, nullptr},
      {31, 0, nullptr}, {32, 0, ""},        {33, 80, nullptr}, {34, 0, ""},       {35, 0, nullptr},
      {36, 0, ""},      {37, 0, ""},        {38, 0, ""},       {39, 0, ""},       {40, 0, ""},
      {95, 0, nullptr}, {123, 60, nullptr}, {126, 0, nullptr}, {127, 0, nullptr}, {155, 0, nullptr},
  };
  int result = ApplyDefaults(kDefaults, sizeof kDefaults / sizeof kDefaults[0]);
  for (CertificateGroup* group : {&acceptServerCert_, &sslCert_, &webServerCert_}) {
    int rc = group->SetDefaults();
    if (rc && !result) result = rc;
  }
  client_.LastErrorText.Clear();
  client_.LastErrorCode = 0;
  return result;
}

// ---- events

int OAuthComponent::LaunchBrowser(const char** url, const char** command) {
  if (!Events().Callback()) return 0;
  if (int rc = launchURL_.AssignCStr(*url ? *url : kEmptyText)) return rc;
  if (int rc = launchCommand_.AssignCStr(*command ? *command : kEmptyText)) return rc;
  EventArg args[] = {EventArg::WritableText(&launchURL_, 0),
                     EventArg::WritableText(&launchCommand_, 1)};
  const int code = Deliver(kOAuthLaunchBrowser, "LaunchBrowser", args, 2);
  *url = launchURL_.CStr();
  *command = launchCommand_.CStr();
  return code;
}

int OAuthComponent::ReturnURL(const char** path, const char** query, const char** headers,
                              const char** body) {
  if (!Events().Callback()) return 0;
  if (int rc = returnHeaders_.AssignCStr(*headers ? *headers : kEmptyText)) return rc;
  if (int rc = returnBody_.AssignCStr(*body ? *body : kEmptyText)) return rc;
  EventArg args[] = {EventArg::Text(path), EventArg::Text(query),
                     EventArg::WritableText(&returnHeaders_, 2),
                     EventArg::WritableText(&returnBody_, 3)};
  const int code = Deliver(kOAuthReturnURL, "ReturnURL", args, 4);
  *headers = returnHeaders_.CStr();
  *body = returnBody_.CStr();
  return code;
}

void OAuthComponent::RaiseErrorEvent(int32_t code, const char* description) {
  client_.OnError(code, description);
}

// ---- methods

int OAuthComponent::RunMethod(int32_t method, int32_t count, void* params[], int32_t[]) {
  client_.LastErrorText.Clear();
  switch (method) {
    case kAddCookie:
      return AddCookie(TextParam(params, count, 0), TextParam(params, count, 1));
    case kAddParam:
      return client_.AddParam(TextParam(params, count, 0), TextParam(params, count, 1));
    case kDoEvents:
      client_.DoEvents();
      return 0;
    case kGetAuthorization:
    case kGetAuthorizationURL: {
      int rc = method == kGetAuthorization ? client_.GetAuthorization(methodOut_)
                                           : client_.GetAuthorizationURL(methodOut_);
      if (rc == 0 && count > 0) params[0] = methodOut_.Data();
      return rc;
    }
    case kGetParam: {
      const char* value = client_.GetParam(TextParam(params, count, 0));
      if (count > 1) params[1] = const_cast<char*>(value ? value : kEmptyText);
      return 0;
    }
    case kInterrupt:
      return client_.Interrupt();
    case kReset:
      return client_.Reset();
    case kStartWebServer:
      return client_.StartWebServer();
    case kStopWebServer:
      return client_.WebServer.Stop();
    default:
      return 0;
  }
}

// ---- cookies

// A cookie of the host's own: the one of this name without domain and path (names compared
// without regard to case) gets the value, an empty expiration and secure 0; else one is added.
int OAuthComponent::AddCookie(const char* name, const char* value) {
  return client_.Cookies.Update(name, value, "", "", "", false, true);
}

}  // namespace tavrel

// The browser flow of the OAuth client: the redirect server's start and return URL, the result
// pages, what a redirect stores, the browser launch and the wait for the redirect.
#include <cstdio>
#include <cstring>

#include "core/codec/base64.h"
#include "core/file_by_name.h"
#include "core/file_names.h"
#include "oauth/client/oauth_client.h"
#include "oauth/result_page.h"
#include "platform/clock.h"
#include "platform/shell_functions.h"

namespace tavrel {

namespace {

const char kLaunchNotAllowed[] = "AllowLaunchBrowser is false, launch browser failed.";
const char kNotWebURL[] =
    "Launch browser failed: the authorization URL is not an http or https URL.";
const char kCodeNotSet[] = "The AuthorizationCode property must be set before calling this method.";

bool IsWebURL(const ByteString& url) {
  return plat::lstrcmpiA(ByteString(url.CStr(), url.Length() < 7 ? url.Length() : 7).CStr(),
                         "http://") == 0 ||
         plat::lstrcmpiA(ByteString(url.CStr(), url.Length() < 8 ? url.Length() : 8).CStr(),
                         "https://") == 0;
}

// The state parameter of a URL's query (decoded), or an empty text.
int URLStateParam(const ByteString& url, WipingString& state) {
  state.Clear();
  int32_t mark = url.FindChar('?', 0);
  if (mark < 0) return 0;
  ByteString query(url.CStr() + mark + 1, url.Length() - mark - 1);
  const int32_t fragment = query.FindChar('#', 0);
  if (fragment >= 0) query.SetLength(fragment);
  OAuthParams params;
  if (int rc = ParseRedirectQuery(query.CStr(), params)) return rc;
  return state.AssignCStr(params.GetReceived("state"));
}

}  // namespace

int OAuthClient::StartLocalServer() {
  return WebServer.StartListening(WebServerHost.CStr());
}

int OAuthClient::SetLocalReturnURL() {
  char port[16];
  std::snprintf(port, sizeof port, ":%d", static_cast<int>(WebServer.GetLocalPort()));
  int rc = ReturnURL.AssignCStr(WebServer.SSLEnabled() ? "https://" : "http://");
  if (!rc) rc = ReturnURL.AppendString(WebServerHost);
  if (!rc) rc = ReturnURL.AppendCStr(port);
  // The redirect_uri entry that an earlier URL took from the engine's own address follows it.
  const int32_t entry = Params.Find("redirect_uri", true);
  if (!rc && entry >= 0 && !LocalReturnURL.IsEmpty() &&
      std::strcmp(Params.Value(entry), LocalReturnURL.CStr()) == 0) {
    rc = Params.SetValue(entry, ReturnURL.CStr());
  }
  return rc ? rc : LocalReturnURL.AssignString(ReturnURL);
}

int OAuthClient::StartWebServer() {
  if (int rc = StartLocalServer()) return rc;
  return SetLocalReturnURL();
}

// A web address is referenced; a file is put inline (an SVG as its text, anything else as a
// base64 PNG data URL); a file that is not there gives no element.
int OAuthClient::BuildImageElement(const char* source, ByteString& out) {
  if (BuildImageURLElement(source, out) != 1) return 0;
  out.Clear();
  const uint32_t codePage = static_cast<uint32_t>(CodePage);
  if (!source || !*source || !PathExistsW(source, codePage)) return 0;
  FileHandle file;
  if (int rc = file.OpenForRead(source, 0, codePage)) return rc;
  ByteString content;
  constexpr uint32_t kBlock = 65536;
  ByteString block;
  if (int rc = block.SetLength(kBlock)) return rc;
  for (;;) {
    uint32_t count = 0;
    if (int rc = file.ReadSome(block.Data(), kBlock, &count)) return rc;
    if (count == 0) break;
    if (int rc = content.Append(block.Data(), static_cast<int32_t>(count))) return rc;
  }
  const size_t length = std::strlen(source);
  if (length >= 4 && std::strcmp(source + length - 4, ".svg") == 0)
    return AnsiToUTF8(out, content.CStr());
  if (int rc = BuildImageDataElement(content, false, out)) return rc;
  // Every 64 characters of the base64 text end with a line break, the last full line too.
  const int32_t encoded =
      static_cast<int32_t>(Base64EncodedLength(content.Length(), false, 64, false));
  if (encoded > 0 && encoded % 64 == 0) {
    constexpr int32_t kTail = 4;  // the closing quote and " />"
    return out.Splice(out.Length() - kTail, 0, "\r\n", 2);
  }
  return 0;
}

int OAuthClient::BuildResultPage(const char* heading, const char* message, ByteString& out) {
  ByteString product, company;
  if (int rc = BuildImageElement(ResponseProductImage.CStr(), product)) return rc;
  if (int rc = BuildImageElement(ResponseCompanyImage.CStr(), company)) return rc;
  ResultPageTexts t;
  t.heading = heading;
  t.message = message;
  t.productURL = ResponseProductURL.CStr();
  t.productImage = ResponseProductImage.IsEmpty() ? "" : product.CStr();
  t.companyURL = ResponseCompanyURL.CStr();
  t.companyImage = ResponseCompanyImage.IsEmpty() ? "" : company.CStr();
  t.helpURL = ResponseHelpURL.CStr();
  t.licenseURL = ResponseLicenseURL.CStr();
  return tavrel::BuildResultPage(t, out);
}

int OAuthClient::BuildResultPages() {
  if (WebServerResponse.IsEmpty()) {
    if (int rc = BuildResultPage(ResponseSuccessHeading.CStr(), ResponseSuccessMessage.CStr(),
                                 WebServerResponse)) {
      return rc;
    }
  }
  if (WebServerFailedResponse.IsEmpty()) {
    return BuildResultPage(ResponseFailureHeading.CStr(), ResponseFailureMessage.CStr(),
                           WebServerFailedResponse);
  }
  return 0;
}

int OAuthClient::StoreRedirect(const ByteString& query, const ByteString& expectedState,
                               bool& success) {
  success = false;
  if (int rc = ParseRedirectQuery(query.CStr(), Params)) return rc;
  // A redirect that does not bring back the state of the launched URL is not ours to take.
  if (!expectedState.IsEmpty() && std::strcmp(GetReceivedParam("state"), expectedState.CStr())) {
    Params.Clear();
    RedirectErrorDescription.Clear();
    return RedirectError.AssignCStr("state_mismatch");
  }
  auto is = [this](int32_t i, const char* name) {
    return plat::lstrcmpiA(Params.Name(i), name) == 0;
  };
  int rc = 0;
  if (GrantType == kGrantAdminConsent) {
    for (int32_t i = 0; i < Params.Count() && !rc; ++i) {
      const char* value = Params.Value(i);
      if (is(i, "tenant")) rc = Microsoft365AdminConsentTenant.AssignCStr(value);
      if (is(i, "admin_consent")) {
        AdminConsentGranted = plat::lstrcmpiA(value, "true") == 0 ? 1 : 0;
        success = AdminConsentGranted != 0;
      }
      if (is(i, "error")) rc = Microsoft365AdminConsentError.AssignCStr(value);
      if (is(i, "error_description")) rc = Microsoft365AdminConsentErrorDesc.AssignCStr(value);
    }
  }
  if (!UsesGrantType(kGrantImplicit)) {
    for (int32_t i = 0; i < Params.Count() && !rc; ++i) {
      if (!is(i, "code")) continue;
      rc = AuthorizationCode.AssignCStr(Params.Value(i));
      success = true;
      break;
    }
  } else {
    for (int32_t i = 0; i < Params.Count() && !rc; ++i) {
      const char* value = Params.Value(i);
      if (is(i, "access_token")) {
        rc = Token.accessToken.AssignCStr(value);
        success = true;
      }
      if (is(i, "refresh_token")) rc = Token.refreshToken.AssignCStr(value);
      if (is(i, "token_type")) SetTokenType(value);
      if (is(i, "expires_in")) SetAccessTokenExpiration(value);
      if (is(i, "code")) rc = AuthorizationCode.AssignCStr(value);
    }
  }
  if (rc || success) return rc;
  for (int32_t i = 0; i < Params.Count() && !rc; ++i) {
    if (is(i, "error")) rc = RedirectError.AssignCStr(Params.Value(i));
    if (is(i, "error_description")) rc = RedirectErrorDescription.AssignCStr(Params.Value(i));
  }
  return rc;
}

int OAuthClient::PrepareRedirectServer(bool forceServer) {
  // A ReturnURL that the engine set for its own server earlier follows the server: once the
  // server has stopped, the next launch starts it again (on a new port, when it takes a free one).
  const bool ownURL = !ReturnURL.IsEmpty() && ReturnURL.Equals(LocalReturnURL);
  if (ReturnURL.IsEmpty() || forceServer || ownURL) {
    const bool restart = !WebServer.IsListening();
    if (restart) {
      if (int rc = StartLocalServer()) return rc;
    }
    if (ReturnURL.IsEmpty() || (ownURL && restart)) {
      if (int rc = SetLocalReturnURL()) return rc;
    }
  }
  return 0;
}

int OAuthClient::LaunchBrowserAndWait(bool implicit, bool forceServer) {
  RedirectError.Clear();
  RedirectErrorDescription.Clear();
  if (!AllowLaunchBrowser) return Fail(kResultLaunchNotAllowed, kLaunchNotAllowed);
  const bool wasListening = WebServer.IsListening();
  if (int rc = PrepareRedirectServer(forceServer)) return rc;
  if (AutoAuthorizationURL) {
    ByteString url;
    if (int rc = GetAuthorizationURL(url)) return rc;
    if (int rc = AuthorizationURL.AssignString(url)) return rc;
  }
  AutoAuthorizationURL = 1;
  ByteString url(AuthorizationURL.CStr()),
      command(ClientProfile == kProfileNoBrowser ? "" : "open");
  if (int rc = FireLaunchBrowser(url, command)) return rc;
  if (int rc = AuthorizationURL.AssignString(url)) return rc;
  if (int rc = URLStateParam(AuthorizationURL, WebServer.ExpectedState)) return rc;
  if (!command.IsEmpty()) {
    // Only a web address goes to the shell: it would open a file or run a program as readily.
    if (!IsWebURL(AuthorizationURL)) {
      // No browser comes: a server this launch started would listen with nobody waiting on it.
      if (!wasListening) WebServer.Stop();
      return Fail(kResultLaunchNotAllowed, kNotWebURL);
    }
    LogInfo("Launching a browser with the authorization URL: ", AuthorizationURL.CStr(), "Info");
    const int32_t space = command.FindChar(' ', 0);
    ByteString operation(command.CStr(), space < 0 ? command.Length() : space);
    ByteString parameters(space < 0 ? "" : command.CStr() + space + 1);
    const plat::ShellFunctions& shell = plat::Shell();
    if (shell.ShellExecuteA) {
      shell.ShellExecuteA(nullptr, operation.CStr(), AuthorizationURL.CStr(), parameters.CStr(), "",
                          plat::kShowNormal);
    }
  }
  if (!WebServer.IsListening()) {
    return implicit ? 0 : Fail(kResultCodeMissing, kCodeNotSet);
  }
  WebServer.AcceptRequests = 1;
  const bool timed = BrowserResponseTimeout > 0;
  const uint32_t start = plat::GetTickCount();
  const uint64_t limit =
      static_cast<uint64_t>(BrowserResponseTimeout) * (TimeoutInMilliseconds ? 1u : 1000u);
  const uint32_t timeout = limit > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(limit);
  while (WebServer.AcceptRequests) {
    if (InterruptRequested) break;
    if (!WaitForEvents(10)) return 1;
    if (InterruptRequested) WebServer.AcceptRequests = 0;
    if (timed && plat::TickTimeoutPassed(start, timeout, plat::GetTickCount())) {
      WebServer.AcceptRequests = 0;
      WebServer.Stop();
      return Fail(kResultBrowserTimeout, "Timeout.");
    }
  }
  if (!RedirectError.IsEmpty()) {
    ByteString text("Error obtaining authorization code: ");
    text.AppendString(RedirectError);
    text.AppendCStr(".");
    if (!RedirectErrorDescription.IsEmpty()) {
      text.AppendCStr("\nDescription: ");
      text.AppendString(RedirectErrorDescription);
    }
    return Fail(kResultOAuthFailure, text.CStr());
  }
  if (!ReUseWebServer) return WebServer.Stop();
  return 0;
}

}  // namespace tavrel

// The end of an exchange: the status decides between success, an HTTP error, an authentication
// retry and a redirect; SetURL is how every URL, the caller's or a redirect target, comes in.
#include <cstring>

#include "core/codec/url_coding.h"
#include "docs/mime/mime_codec.h"
#include "net/http/http_client.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

bool HasBody(int action) {
  return action == HTTPClient::kPost || action == HTTPClient::kPut || action == HTTPClient::kPatch;
}

}  // namespace

int HTTPClient::FinishResponse(int code) {
  const int action = CurrentAction;
  if (code == kResultInterrupted) {
    Close(0);
    return kResultInterrupted;
  }
  if (InterruptRequest) return kResultInterrupted;
  if (code && code != kResultInterrupted) return code;
  if (StatusLine.IsEmpty()) {
    if (ResponseComplete) {
      SetLastErrorText("Connection closed.");
      return kResultConnectionClosed;
    }
    return 0;
  }
  LogVerbose("Transfer Complete", "", "Info");
  if (LogLevel >= 1) {
    ByteString line("Response: ");
    line.AppendString(StatusLine);
    line.AppendCStr(", ");
    line.AppendInt64(BodyBytesReceived());
    line.AppendCStr(" Bytes Transferred");
    LogAtLevel(1, line.CStr(), "Info");
  }
  if ((StatusCode >= 200 && StatusCode <= 299) || StatusCode == 101) return code;

  ByteString text(StatusCode == 407 ? "Proxy error: " : "");
  text.AppendCStr("HTTP protocol error. ");
  text.AppendInt(StatusCode);
  text.AppendByte(' ');
  text.AppendString(ReasonText);
  if (!text.EndsWith(".")) text.AppendByte('.');
  SetLastErrorText(text.CStr());
  LastErrorCode = 0;

  if (StatusCode == 401 &&
      (AuthScheme == kAuthDigest || AuthScheme == kAuthNTLM || AuthScheme == kAuthNegotiate)) {
    // One answer to a challenge; a Negotiate exchange may take up to five server tokens.
    const bool negotiating =
        AuthScheme == kAuthNegotiate && !WWWServerToken.IsEmpty() && WWWRetryCount < 5;
    if (WWWRetryCount < 1 || negotiating) {
      CurrentAction = 0;
      ++WWWRetryCount;
      if (int result = BuildAuthorizationHeader(true)) return result;
      WWWServerToken.Clear();
      return RepeatAction(action);
    }
    WWWRetryCount = 0;
    return kResultHTTPProtocol;
  }
  if (StatusCode == 407 && (ProxyAuthScheme == kAuthNTLM || ProxyAuthScheme == kAuthNegotiate ||
                            ProxyAuthScheme == kAuthDigest)) {
    if (ProxyRetryCount < 1) {
      ++ProxyRetryCount;
      CurrentAction = 0;
      if (int result = BuildProxyAuthorization(true)) return result;
      return RepeatAction(action);
    }
    ProxyRetryCount = 0;
    return kResultProxyAuth;
  }
  if (FollowRedirects == 0) return kResultHTTPProtocol;
  if (StatusCode < 300 || StatusCode > 399 || StatusCode == 304 || StatusCode == 305)
    return kResultHTTPProtocol;
  if (FollowRedirects != 1 && action != kGet && action != kHead && action != kPost &&
      action != kPatch)
    return kResultHTTPProtocol;
  if (Location.IsEmpty()) {
    SetLastErrorText("HTTP protocol error. Expected header 'redirectlocation' was not found.");
    return kResultHTTPProtocol;
  }
  TextString location(Location.CStr());
  TextString previousScheme(Target.scheme);
  if (int result = SetURL(location.CStr(), true)) return result;
  int accept = FollowRedirects == 1 ? 1 : 0;
  if (FollowRedirects == 2 && http::EqualsNoCase(previousScheme.CStr(), Target.scheme.CStr()))
    accept = 1;
  const bool toGet = (action == kPost || action == kPatch) &&
                     (StatusCode == 303 || (StatusCode == 302 && GetOn302Redirect));
  // A body goes again only to the origin it was meant for, unless the host says otherwise in
  // the Redirect event.
  if (HasBody(action) && !toGet && !AtCallerOrigin()) accept = 0;
  FireRedirect(location.CStr(), &accept);
  if (!accept) return kResultHTTPProtocol;
  for (int i = 0; i < 10; ++i) WaitEvents(0, Window);
  CurrentAction = 0;
  int next = action;
  if (toGet) {
    if (BodyStream && CloseStreamAfterTransfer) BodyStream->Close();
    BodyStream = nullptr;
    PostData.Clear();
    PostDataFile.Clear();
    next = kGet;
    if (!CustomVerb.IsEmpty() && !http::EqualsNoCase(CustomVerb.CStr(), "GET")) CustomVerb.Clear();
  }
  SetLastErrorText("");
  return RepeatAction(next);
}

int HTTPClient::RepeatAction(int action) {
  if (BodyStream && HasBody(action) &&
      (BodyStreamStart < 0 || BodyStream->Seek(BodyStreamStart, 0) != BodyStreamStart)) {
    SetLastErrorText(
        "The request cannot be repeated: its body stream cannot seek back to where it began.");
    return kResultLocalFile;
  }
  RepeatingAction = true;
  return DoAction(action);
}

int HTTPClient::SetURL(const char* url, bool isRedirect) {
  if (!url) url = "";
  if (!*url) {
    URL.Clear();
    Target.path.Clear();
    Target.scheme.AssignString(DefaultScheme);
    Target.host.Clear();
    Target.port = DefaultPort;
    User.Clear();
    Password.Clear();
    return 0;
  }
  URLParts parts;
  if (isRedirect) {
    parts.scheme.AssignString(Target.scheme);
    parts.host.AssignString(Target.host);
    parts.port = Target.port;
    parts.path.AssignString(Target.path);
    parts.fragment.AssignString(Target.fragment);
    parts.ipv6 = Target.ipv6;
    if (!AllowIdenticalRedirectURL && std::strcmp(url, URL.CStr()) == 0) {
      Close(0);
      SetLastErrorText("Attempting to redirect to identical URL.  Aborting connection.");
      return kResultHTTPProtocol;
    }
    if (RedirectsRemaining < 1) {
      Close(0);
      SetLastErrorText("There were too many redirects.");
      return kResultTooManyRedirects;
    }
    --RedirectsRemaining;
  } else {
    if (std::strncmp(url, PlainSchemeName.CStr(), PlainSchemeName.Length()) == 0 &&
        url[PlainSchemeName.Length()] == ':')
      DefaultPort = 80;
    if (std::strncmp(url, SecureSchemeName.CStr(), SecureSchemeName.Length()) == 0 &&
        url[SecureSchemeName.Length()] == ':')
      DefaultPort = 443;
    parts.scheme.AssignString(DefaultScheme);
    parts.port = DefaultPort;
    RedirectsRemaining = MaxRedirectAttempts;
  }
  URLEncoding encoding{(isRedirect ? EncodeRedirectLocation : EncodeURL) != 0,
                       EncodeQueryString != 0};
  int result = ResolveURL(url, static_cast<int32_t>(std::strlen(url)), isRedirect, encoding, parts);
  if (result == kResultBadURLPort) {
    SetLastErrorText("Invalid port in URL.");
    return result;
  }
  if (result) return result;
  if (parts.defaultPort) DefaultPort = parts.defaultPort;
  if (parts.port == 0) parts.port = Target.port;
  // A redirect is kept as the absolute URL it leads to.
  TextString text;
  if (isRedirect && !parts.hasScheme) {
    text.AppendString(parts.scheme);
    text.AppendCStr("://");
    if (parts.ipv6) text.AppendByte('[');
    text.AppendString(parts.host);
    if (parts.ipv6) text.AppendByte(']');
    if (parts.port != DefaultPort) {
      text.AppendByte(':');
      text.AppendInt(parts.port);
    }
    text.AppendString(parts.path);
    text.AppendString(parts.fragment);
    if (!AllowIdenticalRedirectURL && text.Equals(URL)) {
      Close(0);
      SetLastErrorText("Attempting to redirect to identical URL.  Aborting connection.");
      return kResultHTTPProtocol;
    }
  } else {
    text.AssignCStr(url);
    // A Location without a fragment keeps the one of the request it answers.
    if (isRedirect && !std::strchr(url, '#')) text.AppendString(parts.fragment);
  }
  const bool sameServer = http::EqualsNoCase(parts.scheme.CStr(), Target.scheme.CStr()) &&
                          http::EqualsNoCase(parts.host.CStr(), Target.host.CStr()) &&
                          parts.port == Target.port;
  const bool sameAddress =
      http::EqualsNoCase(parts.host.CStr(), Target.host.CStr()) && parts.port == Target.port;
  URL.AssignString(text);
  if (!sameServer) {
    Close(0);
    ServerDigest.Reset();
  } else if (!ReuseDigest) {
    ServerDigest.Reset();
  }
  ProxyDigest.Reset();
  WWWServerToken.Clear();
  ProxyServerToken.Clear();
  Target.scheme.AssignString(parts.scheme);
  SetHost(parts.host.CStr());
  Target.port = parts.port;
  Target.path.AssignString(parts.path);
  Target.fragment.AssignString(parts.fragment);
  Target.ipv6 = parts.ipv6;
  IPv6 = parts.ipv6 ? 1 : 0;
  // The system's proxy may differ for the new URL.
  if (ProxyAutoDetect) SetProxyAutoDetect(true);
  if ((isRedirect && FollowRedirects != 1) || parts.hasUserInfo) {
    User.AssignString(parts.hasUserInfo ? parts.user : TextString());
    Password.AssignString(parts.hasUserInfo ? parts.password : TextString());
  }
  if (!isRedirect) {
    OriginScheme.AssignString(Target.scheme);
    OriginHost.AssignString(Target.host);
    OriginPort = Target.port;
  }
  result = BuildAuthorizationHeader(true);
  if (!result) result = BuildProxyAuthorization(false);
  WWWRetryCount = ProxyRetryCount = 0;
  if (!result && !isRedirect && !sameAddress) result = DropServerCookies();
  return result;
}

// ---- forms

int HTTPClient::SetPostDataEncoding(int kind) {
  // This setter numbers 0 urlencoded, 1 multipart, 2 none; SubmitForm's own encoding numbers
  // 0 POST, 1 GET, 2 multipart.
  PostDataEncoding = static_cast<uint8_t>(kind);
  switch (kind) {
    case 0:
      FormEncoding = kFormPost;
      return ContentType.AssignCStr("application/x-www-form-urlencoded");
    case 1:
      FormEncoding = kFormMultipart;
      return ContentType.AssignCStr("multipart/form-data");
    case 2:
      return ContentType.AssignCStr("");
    default:
      return 0;
  }
}

int HTTPClient::RemoveFormVar(int32_t count) {
  int result = FormNames.SetCount(count);
  if (!result) result = FormValues.SetCount(count);
  if (!result) result = FormContentTypes.SetCount(count);
  return result;
}

int HTTPClient::ResetFormPost() {
  int result = DoAction(kResetRequest);
  FormNames.Clear();
  FormValues.Clear();
  FormContentTypes.Clear();
  SetPostDataEncoding(0);
  SetTimeout(60, true);
  return result;
}

int HTTPClient::AddFormVar(const char* name, const void* value, int32_t valueLength) {
  int result = FormNames.AppendCStr(name ? name : "");
  if (!result) result = FormValues.Append(value, valueLength);
  if (!result) result = FormContentTypes.AppendCStr("");
  return result;
}

namespace {

// A form field name inside its quoted Content-Disposition parameter: a quote, CR and LF are
// percent-encoded (as browsers send them), so a name cannot end the parameter or the header.
void AppendQuotedFieldName(ByteString& out, const char* name) {
  for (const char* p = name; *p; ++p) {
    if (*p == '"')
      out.AppendCStr("%22");
    else if (*p == '\r')
      out.AppendCStr("%0D");
    else if (*p == '\n')
      out.AppendCStr("%0A");
    else
      out.AppendByte(*p);
  }
}

}  // namespace

int HTTPClient::BuildMultipartForm() {
  MIMECodec codec;
  int result = codec.DoAction(kMIMEClear);
  if (!result) result = codec.SetPartCount(FormNames.Count());
  for (int32_t i = 0; !result && i < FormNames.Count(); ++i) {
    result = codec.SetPartDecodedString(i, FormValues.Item(i), FormValues.ItemLength(i));
    if (!result) result = codec.SetPartEncoding(i, 0);
    // The part's header block replaces what the codec would build, so it carries the
    // variable's content type itself.
    const bool typed = i < FormContentTypes.Count() && FormContentTypes.ItemLength(i) > 0;
    if (!result && typed &&
        http::HasLineBreakOrNul(FormContentTypes.Item(i), FormContentTypes.ItemLength(i))) {
      SetLastErrorText(
          "The request was not sent: a form variable's content type holds a CR, LF or NUL byte.");
      return kResultBadRequestText;
    }
    if (!result) {
      ByteString headers("Content-Disposition: form-data; name=\"");
      AppendQuotedFieldName(headers, FormNames.Item(i));
      headers.AppendCStr("\"\r\n");
      if (typed) {
        headers.AppendCStr("Content-Type: ");
        headers.AppendCStr(FormContentTypes.Item(i));
        headers.AppendCStr("\r\n");
      }
      result = codec.SetPartHeaders(i, headers.CStr());
    }
  }
  if (!result) result = codec.DoAction(kMIMEEncodeText);
  if (result) {
    SetLastErrorText(codec.LastErrorText.IsEmpty() ? "The multipart form could not be built."
                                                   : codec.LastErrorText.CStr());
    return result;
  }
  result = PostData.AssignString(codec.Message);
  ByteString type("multipart/form-data; boundary=\"");
  type.AppendString(codec.Boundary);
  type.AppendByte('"');
  if (!result) result = ContentType.AssignString(type);
  return result;
}

int HTTPClient::SubmitForm(int action) {
  if (FormBusy) {
    if (action == 0) {
      FormBusy = 0;
      return DoAction(kStop);
    }
    SetLastErrorText("Busy performing current action.");
    return kResultBusy;
  }
  if (action == 0) return DoAction(kStop);
  if (action == 2) return ResetFormPost();
  FormBusy = static_cast<uint8_t>(action);
  PostData.Clear();
  ByteString pairs;
  int result = 0;
  for (int32_t i = 0; !result && i < FormNames.Count(); ++i) {
    if (i) result = pairs.AppendByte('&');
    if (!result) result = URLEncodeUnreserved(pairs, FormNames.Item(i));
    if (!result) result = pairs.AppendByte('=');
    if (!result) {
      TextString value(FormValues.Item(i), FormValues.ItemLength(i));
      result = URLEncodeUnreserved(pairs, value.CStr());
    }
  }
  if (!result) {
    switch (FormEncoding) {
      case kFormPost:
        result = PostData.AssignString(pairs);
        if (!result) result = DoAction(kPost);
        break;
      case kFormGet: {
        TextString url(URL);
        url.AppendByte('?');
        url.AppendString(pairs);
        result = SetURL(url.CStr(), false);
        if (!result) result = DoAction(kGet);
        break;
      }
      case kFormMultipart:
        result = BuildMultipartForm();
        if (!result) result = DoAction(kPost);
        break;
      default:
        break;
    }
  }
  FormBusy = 0;
  return result;
}

}  // namespace tavrel

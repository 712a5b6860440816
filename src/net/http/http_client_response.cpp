// The response side of the HTTP client: received bytes go through ResponseParser; the head
// fills the response state, the body goes to LocalFile, the output stream or TransferredData.
#include <cstring>

#include "net/http/http_client.h"
#include "net/http/portable/http_text.h"
#include "platform/clock.h"

namespace tavrel {

int HTTPClient::FailResponse(int code, const char* text) {
  if (text && *text) SetLastErrorText(text);
  ResponseResult = code;
  return code;
}

int HTTPClient::ProcessResponseData(const char* data, uint32_t length, int endOfUnit) {
  (void)endOfUnit;
  if (UsingHTTP2()) return ReceiveHTTP2(data, length);
  if (!AwaitingResponse) {
    // Bytes nobody asked for: the connection is not used for another request.
    if (length > 0) ConnectionReusable = false;
    return 0;
  }
  int32_t consumed = 0;
  int result = Parser.Feed(data, static_cast<int32_t>(length), &consumed);
  if (result) {
    if (!ResponseResult) FailResponse(result, Parser.ErrorText());
    AwaitingResponse = false;
    ConnectionReusable = false;
    CloseOutput();
    if (ReceiveStarted) FireEndTransfer(1);
    ReceiveStarted = false;
    Close(0);
    return 0;
  }
  if (Parser.Complete()) {
    if (static_cast<uint32_t>(consumed) < length) ConnectionReusable = false;
    EndResponse(0);
  } else if (BodyIsRedirect && Parser.framing() == ResponseParser::kUntilClose) {
    // A redirect body read to the close is not waited for.
    ConnectionReusable = false;
    EndResponse(0);
  }
  return 0;
}

int HTTPClient::ReportDisconnected(int code) {
  const bool cutHTTP2 = AwaitingResponse && UsingHTTP2();
  if (cutHTTP2) {
    // An HTTP/2 response ends only with its stream: a close before that cut it short.
    AwaitingResponse = false;
    if (!ResponseResult) FailResponse(kResultConnectionClosed, "Connection closed.");
    CloseOutput();
    if (ReceiveStarted) FireEndTransfer(1);
    ReceiveStarted = false;
  } else if (AwaitingResponse) {
    int result = Parser.OnClose();
    if (result) {
      AwaitingResponse = false;
      FailResponse(result, Parser.ErrorText());
      CloseOutput();
      if (ReceiveStarted) FireEndTransfer(1);
      ReceiveStarted = false;
    } else {
      EndResponse(0);
    }
  }
  ConnectionReusable = false;
  int result = ProtocolClient::ReportDisconnected(code);
  // The close's own report leaves the text empty.
  if (cutHTTP2 && ResponseResult == kResultConnectionClosed) SetLastErrorText("Connection closed.");
  return result;
}

int HTTPClient::EndResponse(int code) {
  (void)code;
  CloseOutput();
  AwaitingResponse = false;
  // EndTransfer closes what StartTransfer opened (no body, or a redirect's, gives neither).
  if (ReceiveStarted) FireEndTransfer(1);
  ReceiveStarted = false;
  ResponseComplete = 1;
  if (!KeepAlive || Parser.ServerCloses() || !ConnectionReusable || AsyncMode()) {
    if (Connected || Socket != plat::kInvalidSocket) Close(0);
  }
  return 0;
}

int HTTPClient::OnStatus(const char* version, int32_t code, const char* reason) {
  SingleLineMode = 0;
  LogVerbose("Response Received", "", "Info");
  StatusLine.AssignString(Parser.StatusLine());
  LogVerbose("Status Line: ", StatusLine.CStr(), "Info");
  StatusCode = code;
  ResponseVersion.AssignCStr(version);
  ReasonText.AssignCStr(reason);
  return FireStatus(version, code, reason);
}

int HTTPClient::OnHeader(const char* name, int32_t nameLength, const char* value,
                         int32_t valueLength) {
  // A head of many fields arrives in one read: the deadline holds while it is read too.
  if (TimeoutPassed(plat::GetTickCount())) {
    TimedOut = 1;
    return FailResponse(kResultInterrupted, kTextTimeout);
  }
  ByteString line(name, nameLength);
  if (nameLength > 0)
    line.AppendCStr(": ");
  else
    line.AppendByte(' ');
  line.Append(value, valueLength);
  LogAtLevel(3, line.CStr(), "ResponseHeaders");
  if (line.AppendCStr("\r\n") || TransferredHeaders.AppendString(line))
    return FailResponse(kResultOutOfMemory, "Out of memory.");
  TextString n(name, nameLength);
  TextString v(value, valueLength);
  return ProcessResponseHeaders(n.CStr(), v.CStr());
}

int HTTPClient::ProcessResponseHeaders(const char* name, const char* value) {
  if (*name) LastHeaderName.AssignCStr(name);
  if (FollowRedirects && http::EqualsNoCase(name, "Location")) Location.AssignCStr(value);
  if (int result = ResponseHeaders.Add(name, static_cast<int32_t>(std::strlen(name)), value,
                                       static_cast<int32_t>(std::strlen(value))))
    return FailResponse(result, "Out of memory.");
  int result = FireHeader(name, value);
  if (http::EqualsNoCase(name, "Content-Type")) {
    ResponseContentType.AssignCStr(value);
  } else if (http::EqualsNoCase(name, "WWW-Authenticate")) {
    if (AuthScheme != kAuthProprietary && AuthScheme != kAuthOAuth) Authorization.Clear();
    const char* space = std::strchr(value, ' ');
    int32_t wordLength =
        space ? static_cast<int32_t>(space - value) : static_cast<int32_t>(std::strlen(value));
    const char* rest = space ? space + 1 : "";
    if ((AuthScheme == kAuthNTLM && http::EqualsNoCase(value, wordLength, "NTLM", 4)) ||
        (AuthScheme == kAuthNegotiate && http::EqualsNoCase(value, wordLength, "Negotiate", 9)))
      WWWServerToken.AssignCStr(rest);
    else if (http::EqualsNoCase(value, wordLength, "Digest", 6))
      ServerDigest.ParseChallenge(rest, static_cast<int32_t>(std::strlen(rest)));
  } else if (http::EqualsNoCase(name, "Proxy-Authenticate")) {
    if (ProxyAuthScheme != kAuthProprietary) ProxyAuthorization.Clear();
    const char* space = std::strchr(value, ' ');
    int32_t wordLength =
        space ? static_cast<int32_t>(space - value) : static_cast<int32_t>(std::strlen(value));
    const char* rest = space ? space + 1 : "";
    if (http::EqualsNoCase(value, wordLength, "NTLM", 4))
      ProxyServerToken.AssignCStr(rest);
    else if (http::EqualsNoCase(value, wordLength, "Digest", 6))
      ProxyDigest.ParseChallenge(rest, static_cast<int32_t>(std::strlen(rest)));
  } else if (http::EqualsNoCase(name, "Set-Cookie")) {
    ParseSetCookie(value);
  }
  return result;
}

int HTTPClient::ParseSetCookie(const char* value) {
  SetCookieFields fields;
  int result = tavrel::ParseSetCookie(value, static_cast<int32_t>(std::strlen(value)), fields);
  if (result) return result;
  FireSetCookie(fields.name.CStr(), fields.value.CStr(), fields.expiration.CStr(),
                fields.domain.CStr(), fields.path.CStr(), fields.secure);
  CookieTarget request{Target.host.CStr(), Target.path.CStr(),
                       http::EqualsNoCase(Target.scheme.CStr(), SecureSchemeName.CStr())};
  Cookies.StoreFromServer(fields, request, &result);
  return result;
}

int HTTPClient::OnHeadEnd() {
  ContentLength = Parser.ContentLength();
  BodyIsRedirect = StatusCode >= 300 && StatusCode <= 399 && !Location.IsEmpty();
  if (Parser.framing() != ResponseParser::kNoBody && !BodyIsRedirect) {
    ReceiveStarted = true;
    FireStartTransfer(1);
  }
  return 0;
}

int HTTPClient::OpenOutput() {
  if (OutputStream) {
    OutputOpen = true;
    return 0;
  }
  int result = AppendToFile ? OutputFile.OpenForAppend(LocalFile.CStr())
                            : OutputFile.OpenForWriteNew(LocalFile.CStr());
  if (result) {
    FireErrorEvent(kResultLocalFile, "Can't open local file for writing.");
    return FailResponse(kResultLocalFile, "Can't open local file for writing.");
  }
  OutputOpen = true;
  return 0;
}

int HTTPClient::CloseOutput() {
  // Every end of a response body comes here: its held log text goes out now.
  FlushResponseBodyLog();
  if (!OutputOpen) return 0;
  OutputOpen = false;
  if (OutputStream) {
    if (CloseStreamAfterTransfer) OutputStream->Close();
    return 0;
  }
  return OutputFile.Close();
}

int HTTPClient::OnResponseBody(const uint8_t* data, int32_t length) {
  if (BodyIsRedirect) return 0;
  LogData(data, length, "ResponseBody");
  if (!OutputOpen && (OutputStream || !LocalFile.IsEmpty()) && StatusCode >= 200 &&
      StatusCode <= 299) {
    if (int result = OpenOutput()) return result;
  }
  if (OutputOpen) {
    // A file keeps the code of its failure; a stream that takes fewer bytes gives 302.
    int failure = OutputStream
                      ? (OutputStream->Write(data, length) != length ? kResultLocalFile : 0)
                      : OutputFile.WriteAll(data, static_cast<uint32_t>(length));
    if (failure) {
      FireErrorEvent(failure, "Error writing to LocalFile.");
      return FailResponse(failure, "Error writing to LocalFile.");
    }
  } else {
    int32_t keep = length;
    if (MaxTransferredData > 0) {
      int64_t room = MaxTransferredData - TransferredData.Length();
      if (room < keep) keep = room > 0 ? static_cast<int32_t>(room) : 0;
    }
    if (keep > 0 && TransferredData.Append(data, keep)) {
      FireErrorEvent(kResultOutOfMemory, "Error appending to TransferredData.");
      return FailResponse(kResultOutOfMemory, "Error appending to TransferredData.");
    }
  }
  int64_t received = BodyBytesReceived();
  int32_t percent = -1;
  if (ContentLength > 0) {
    int64_t p = received * 100 / ContentLength;
    percent = static_cast<int32_t>(p > 100 ? 100 : p);
  }
  if (StatusCode != 401 && StatusCode != 407)
    return FireTransferProgress(1, received, percent, data, length);
  return 0;
}

int HTTPClient::ReportConnected(int code) {
  if (code != 0 || !AsyncMode() || !AsyncRequestPending)
    return ProtocolClient::ReportConnected(code);
  AsyncRequestPending = false;
  ProtocolClient::ReportConnected(0);
  // The pending request, with a deadline of its own.
  const int32_t saved = TimeoutSeconds;
  SetTimeoutSeconds(10);
  ArmTimeout();
  ConnectionReusable = true;
  ShortString method(CurrentMethod);
  int result = PostData.IsEmpty() ? RequestNoBody(method.CStr()) : RequestWithBody(method.CStr());
  SetTimeoutSeconds(saved);
  if (result) OnError(result, LastErrorText.CStr());
  return 0;
}

int HTTPClient::WaitForResponse() {
  LogVerbose("Request Sent", "", "Info");
  if (AsyncMode()) return 0;
  for (;;) {
    if (ResponseComplete && !AwaitingResponse) return ResponseResult;
    if (ResponseResult) return ResponseResult;
    if (!AwaitingResponse) {
      // The connection ended before anything completed the response.
      return ResponseResult ? ResponseResult : 0;
    }
    if (UsingHTTP2() && HTTP2.CheckKeepalive() != 0 && !ResponseResult)
      FailResponse(HTTP2.LastErrorCode, HTTP2.LastErrorText.CStr());
    if (DoEvents() == 0) {
      // Timed out or interrupted: the next request must not meet the rest of this response.
      TextString text(LastErrorText);
      if (std::strcmp(text.CStr(), kTextTimeout) == 0) TimedOut = 1;
      AwaitingResponse = false;
      CloseOutput();
      Close(0);
      SetLastErrorText(text.IsEmpty() ? "Interrupted." : text.CStr());
      return kResultInterrupted;
    }
  }
}

}  // namespace tavrel

// The HTTP/2 exchange of the client (HTTPVersion "2.0"): the route after the handshake (h2, the
// HTTP/1.1 fallback, or a refusal), the request as a header list and DATA frames over the
// connection's HTTP2Connection, and the response events fed into the same response state as an
// HTTP/1.x response.
#include <cstdlib>
#include <cstring>

#include "core/text/format_string.h"
#include "net/http/http2/http2_exchange.h"
#include "net/http/http_client.h"
#include "net/http/portable/header_list.h"
#include "net/http/portable/http_text.h"
#include "platform/socket_api.h"

namespace tavrel {

bool HTTPClient::UsingHTTP2() const {
  return std::strcmp(NegotiatedHTTPVersion.CStr(), "2.0") == 0;
}

int64_t HTTPClient::BodyBytesReceived() const {
  return UsingHTTP2() ? HTTP2Received : Parser.Received();
}

int HTTPClient::HTTP2SendBytes(const void* data, int32_t length, const char** errorText) {
  // Frames go out after a failure too (the reset of a refused stream): the socket's send must
  // not wipe the failure's text.
  TextString kept;
  if (!LastErrorText.IsEmpty()) kept.AssignString(LastErrorText);
  int result = SendBytes(data, static_cast<uint32_t>(length), false, false);
  if (!result && !kept.IsEmpty()) SetLastErrorText(kept.CStr());
  if (result) {
    // A socket the server closed reports no text of its own.
    if (LastErrorText.IsEmpty())
      SetLastErrorText(Connected ? "The connection failed to send." : "Connection closed.");
    if (errorText) *errorText = LastErrorText.CStr();
  }
  return result;
}

int HTTPClient::HTTP2PumpOnce() {
  if (int result = HTTP2.CheckKeepalive()) return result;
  if (DoEvents() == 0) return kResultInterrupted;
  return Connected ? 0 : kResultConnectionClosed;
}

int HTTPClient::ReceiveHTTP2(const char* data, uint32_t length) {
  // The connection drops frames until a stream is open: the server's first SETTINGS wait here.
  if (HTTP2.LastOpenedStreamId == 0) {
    if (HTTP2Early.Append(data, static_cast<int32_t>(length)))
      FailResponse(kResultOutOfMemory, "Out of memory.");
    return 0;
  }
  int result = HTTP2.OnReceive(data, static_cast<int32_t>(length));
  if (result) {
    if (!ResponseResult) FailResponse(result, HTTP2.LastErrorText.CStr());
    if (AwaitingResponse) {
      AwaitingResponse = false;
      CloseOutput();
      if (ReceiveStarted) FireEndTransfer(1);
      ReceiveStarted = false;
    }
  }
  if (HTTP2.Failed) {
    // GOAWAY went out: the connection takes no further request.
    ConnectionReusable = false;
    if (Connected || Socket != plat::kInvalidSocket) Close(0);
  }
  return 0;
}

int HTTPClient::BuildPseudoHeaders(const char* method, bool hasBody, StringList& list) {
  ExpectedTransferSize = PostData.Length();
  ByteString head;
  int result = BuildRequest(hasBody, head);
  if (result) return result;
  const int32_t fragment = URL.FindChar('#', 0);
  const TextString absolute(URL.Data(), fragment >= 0 ? fragment : URL.Length());
  const HTTP2RequestTarget target{method, Target.scheme.CStr(),
                                  AbsoluteURI ? absolute.CStr() : Target.path.CStr(),
                                  Target.host.CStr(), Target.port};
  return HTTP2BuildHeaderList(target, head, list, SentHeaders);
}

int HTTPClient::SendRequestBodyHTTP2(const void* data, int32_t length, const char* name,
                                     bool last) {
  ByteString text;
  int result = HTTP2SendRequestBody(HTTP2, data, length, name, last, text);
  if (result) {
    SetLastErrorText(text.CStr());
    FireErrorEvent(result, text.CStr());
  }
  return result;
}

// The body stream or, without one, the PostData file, in pieces the peer's frame size divides.
int HTTPClient::SendBodySourceHTTP2() {
  const bool fromStream = BodyStream != nullptr;
  const char* name = fromStream ? "UploadStream" : "AttachedFile";
  FileHandle file;
  if (!fromStream && file.OpenForRead(PostDataFile.CStr(), 0, 0) != 0) {
    SetLastErrorText("Can't open file for reading.");
    return kResultLocalFile;
  }
  const int64_t size = fromStream ? BodyStream->Size() : file.Size();
  const int32_t piece = HTTP2UploadPieceSize(HTTP2.MaxFrameSize);
  ByteString buffer;
  if (buffer.SetLength(piece)) return kResultOutOfMemory;
  int64_t sent = 0;
  bool lastSent = false;
  while (!lastSent) {
    int32_t want = piece;
    if (size > 0 && size - sent < want) want = static_cast<int32_t>(size - sent);
    int32_t got = 0;
    if (want > 0) {
      if (fromStream) {
        got = BodyStream->Read(buffer.Data(), want);
      } else {
        uint32_t n = 0;
        got = file.ReadSome(buffer.Data(), static_cast<uint32_t>(want), &n) == 0
                  ? static_cast<int32_t>(n)
                  : -1;
      }
    }
    if (got < 0 || (got == 0 && size > 0 && sent < size)) {
      // Fewer bytes than announced: the Content-Length would lie.
      SetLastErrorText(fromStream ? "Error reading the body stream."
                                  : "Error reading the body file.");
      return kResultLocalFile;
    }
    sent += got;
    lastSent = got == 0 || (size > 0 && sent >= size);
    int result = SendRequestBodyHTTP2(buffer.Data(), got, name, lastSent);
    if (!result && got > 0 && TransferredRequestOn) {
      LogData(buffer.Data(), got, "RequestBody");
      result = TransferredRequest.Append(buffer.Data(), got);
    }
    if (!result && got > 0) result = OnSendProgress(BytesSentCount + got);
    if (result) return result;
    if (InterruptRequest) return kResultInterrupted;
  }
  return 0;
}

int HTTPClient::SendRequestHTTP2(const char* method, bool hasBody) {
  // A connection that was given up (GOAWAY, a protocol failure) takes no new stream.
  if (HTTP2.PrefaceSent && !HTTP2.AcceptsNewStream() &&
      (Connected || Socket != plat::kInvalidSocket))
    Close(0);
  BytesSentCount = 0;
  int result = ConnectForRequest(method);
  if (result == kResultRequestPending) return 0;
  if (result) return result;
  if (LogLevel >= 3) LogText("Remote Host IP: ", GetRemoteAddress(), "Info");
  const char* alpn = NegotiatedALPN();
  if (*alpn) LogVerbose("Received ALPN: ", alpn, "Info");
  const char* refusal = "";
  switch (HTTP2ChooseRoute(alpn, AllowHTTPFallback != 0, Target.scheme.CStr(), &refusal)) {
    case HTTP2Route::kRefused:
      // The connection cannot carry this request.
      NegotiatedHTTPVersion.Clear();
      ConnectionReusable = false;
      Close(0);
      SetLastErrorText(refusal);
      return kResultHTTP2Unavailable;
    case HTTP2Route::kFallback:
      OnSSLStatus(kTextHTTP2FallingBack);
      NegotiatedHTTPVersion.AssignCStr("1.1");
      return hasBody ? SendRequestWithBody(method) : SendRequest(method);
    case HTTP2Route::kHTTP2:
      break;
  }
  // HTTP/2 answers the server with small frames (WINDOW_UPDATE, acknowledgements) that must
  // not wait for its delayed ACK: Nagle is off on this connection, whatever TcpNoDelay says.
  if (!HTTP2.PrefaceSent && Socket != plat::kInvalidSocket)
    plat::SetSocketOption(Socket, plat::kIpprotoTcp, plat::kTcpNoDelay, 1);
  if (!HTTP2.PrefaceSent && (result = HTTP2.SendPreface()) != 0) {
    SetLastErrorText(HTTP2.LastErrorText.CStr());
    return result;
  }
  StringList list;
  if ((result = BuildPseudoHeaders(method, hasBody, list)) != 0) return result;
  const bool withheld = hasBody && BodyWithheld();
  const bool compressed = hasBody && !withheld && CompressHTTPRequest;
  const bool noBody =
      !hasBody || withheld || (PostData.IsEmpty() && PostDataFile.IsEmpty() && !BodyStream);
  if (withheld) ExpectedTransferSize = 0;
  if (LogLevel >= 3) {
    ByteString masked(SentHeaders);
    MaskAuthorizationValue(masked);
    LogAtLevel(3, masked.CStr(), "RequestHeaders");
  }
  if (DebugTrace)
    FireTransfer(0, SentHeaders.Length(), -1, SentHeaders.Data(), SentHeaders.Length());
  HTTP2Received = 0;
  HTTP2Coding = ContentDecoder::kNone;
  HTTP2Decoder.Reset();
  AwaitingResponse = true;
  ResponseComplete = 0;
  SetAcceptData(true);
  // A body known to be empty ends the stream with its HEADERS, so that the server does not wait.
  result = HTTP2.OpenStream(list, noBody);
  if (!result && !HTTP2Early.IsEmpty()) {
    ByteString early(std::move(HTTP2Early));
    HTTP2Early.Clear();
    ReceiveHTTP2(early.Data(), static_cast<uint32_t>(early.Length()));
  }
  if (result) {
    AwaitingResponse = false;
    SetLastErrorText(HTTP2.LastErrorText.CStr());
    return result;
  }
  if (hasBody && noBody) {
    if (AlwaysFireStartTransfer) {
      FireStartTransfer(0);
      FireEndTransfer(0);
    }
  } else if (hasBody) {
    FireStartTransfer(0);
    Connecting = 1;
    if (TransferredRequestOn) TransferredRequest.Clear();
    if (compressed) {
      if (CompressedBody.IsEmpty()) result = CompressRequestBody();
      if (!result)
        result =
            SendRequestBodyHTTP2(CompressedBody.Data(), CompressedBody.Length(), "PostData", true);
      if (!result && TransferredRequestOn) TransferredRequest.AssignString(CompressedBody);
    } else {
      if (!PostData.IsEmpty()) {
        if (DebugTrace) FireTransfer(0, PostData.Length(), -1, PostData.Data(), PostData.Length());
        result = SendRequestBodyHTTP2(PostData.Data(), PostData.Length(), "PostData",
                                      !BodyStream && PostDataFile.IsEmpty());
        if (!result) LogData(PostData.Data(), PostData.Length(), "RequestBody");
        if (!result && TransferredRequestOn) TransferredRequest.AppendString(PostData);
        if (!result) result = OnSendProgress(PostData.Length());
      }
      if (!result && (BodyStream || !PostDataFile.IsEmpty())) result = SendBodySourceHTTP2();
    }
    // A response that came while the body went out (an early answer) counts.
    if (result == kResultStoppedByResponse) {
      result = 0;
      SetLastErrorText("");
    }
    if (InterruptRequest || TimedOut) Close(0);
    Connecting = 0;
    FireEndTransfer(0);
  }
  const int wait = result ? result : WaitForResponse();
  if (result) AwaitingResponse = false;
  const int streamError = HTTP2.LastErrorCode;
  const TextString streamText(HTTP2.LastErrorText);
  HTTP2.CloseStream();
  if (!KeepAlive) HTTP2.Reset();
  if (result) return result;
  // The connection's failure with its text (a reset stream, a protocol error); a failure that
  // the client saw first (the connection closed) keeps the client's own text.
  if (streamError && (!streamText.IsEmpty() || !ResponseResult)) {
    SetLastErrorText(streamText.CStr());
    return streamError;
  }
  return FinishResponse(wait);
}

int HTTPClient::OnHTTP2Response(int32_t event, const char* data, int32_t length, const char* value,
                                int32_t valueLength) {
  switch (event) {
    case kHTTP2EventHeader: {
      ByteString line(data, length);
      line.AppendCStr(": ");
      line.Append(value, valueLength);
      line.AppendCStr("\r\n");
      if (TransferredHeaders.AppendString(line))
        return FailResponse(kResultOutOfMemory, "Out of memory.");
      TextString name(data, length);
      TextString text(value, valueLength);
      if (LogLevel >= 3) {
        ByteString logLine(name);
        logLine.AppendByte(':');
        logLine.AppendString(text);
        LogAtLevel(3, logLine.CStr(), "ResponseHeaders");
      }
      if (std::strcmp(name.CStr(), ":status") == 0) {
        StatusCode = std::atoi(text.CStr());
        ReasonText.AssignCStr(HTTPStatusText(StatusCode));
        ResponseVersion.AssignCStr("2.0");
        ByteString status;
        FormatString(status, "HTTP/%s %s %s", "2.0", text.CStr(), ReasonText.CStr());
        StatusLine.AssignString(status);
        LogVerbose("Status Line: ", StatusLine.CStr(), "Info");
        if (int result = FireStatus("2.0", StatusCode, ReasonText.CStr())) return result;
      } else if (http::EqualsNoCase(name.CStr(), "Content-Length")) {
        char* end = nullptr;
        const long long n = std::strtoll(text.CStr(), &end, 10);
        ContentLength = end && *end == '\0' && n >= 0 ? n : -1;
      } else if (AllowHTTPCompression && http::EqualsNoCase(name.CStr(), "Content-Encoding")) {
        if (http::EqualsNoCase(text.CStr(), "gzip"))
          HTTP2Coding = ContentDecoder::kGzip;
        else if (http::EqualsNoCase(text.CStr(), "deflate"))
          HTTP2Coding = ContentDecoder::kDeflate;
      }
      return ProcessResponseHeaders(name.CStr(), text.CStr());
    }
    case kHTTP2EventEndOfHead:
      BodyIsRedirect = StatusCode >= 300 && StatusCode <= 399 && !Location.IsEmpty();
      if (!HTTP2HeadEndsResponse(CurrentMethod.CStr(), StatusCode)) {
        if (!BodyIsRedirect) {
          ReceiveStarted = true;
          FireStartTransfer(1);
        }
        if (ContentLength == 0) {
          EndResponse(0);
        } else if (HTTP2Coding != ContentDecoder::kNone) {
          if (int result = HTTP2Decoder.Start(HTTP2Coding))
            return FailResponse(result, HTTP2Decoder.ErrorText());
        }
      } else {
        if (StatusCode == 101) SetAcceptData(false);
        EndResponse(0);
      }
      return 0;
    case kHTTP2EventBody:
      return OnResponseBody(data, length);
    case kHTTP2EventEndOfResponse:
      LogVerbose("Response Received", "", "Info");
      // A body shorter than its content-length is malformed (RFC 9113 8.1.1), as a cut body is
      // over HTTP/1.1.
      if (!ResponseResult && ContentLength >= 0 && HTTP2Received < ContentLength &&
          !HTTP2HeadEndsResponse(CurrentMethod.CStr(), StatusCode))
        FailResponse(kResultIncompleteBody,
                     "The stream ended before all data was received. Http response data is "
                     "incomplete.");
      if (int result = HTTP2Decoder.Finish()) {
        if (!ResponseResult) FailResponse(result, HTTP2Decoder.ErrorText());
      }
      if (AwaitingResponse) EndResponse(0);
      return 0;
    default:
      return 0;
  }
}

int HTTPClient::OnResponseBody(const char* data, int32_t length) {
  HTTP2Received += length;
  if (ContentLength >= 0 && HTTP2Received > ContentLength)
    return FailResponse(kResultIncompleteBody,
                        "The response body is longer than its "
                        "content-length.");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  if (HTTP2Decoder.kind() == ContentDecoder::kNone) return OnResponseBody(bytes, length);
  int result = HTTP2Decoder.Write(bytes, length, HTTP2Sink);
  if (result && !ResponseResult) FailResponse(result, HTTP2Decoder.ErrorText());
  return result;
}

}  // namespace tavrel

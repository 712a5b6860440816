// The redirect server: listening, the connections' request reading and the answer to a redirect.
#include "oauth/client/oauth_web_server.h"

#include <new>

#include "oauth/client/oauth_client.h"
#include "oauth/result_page.h"

namespace tavrel {

namespace {

const char kLoopbackHost[] = "127.0.0.1";

bool IsLoopbackName(const char* host) {
  return !host || !*host || plat::lstrcmpiA(host, "localhost") == 0;
}

}  // namespace

int OAuthWebConnection::ReadRequest(const char* data, uint32_t length, bool lineComplete) {
  switch (Reader.Feed(data, length, lineComplete)) {
    case RedirectRead::kMore:
    case RedirectRead::kIgnored:
      return 0;
    case RedirectRead::kBodyStarts:
      Buffer.SetLineMode(false);
      return 0;
    case RedirectRead::kTooLarge:
      return Server->Refuse(ConnectionId, 413);
    case RedirectRead::kBadRequest:
      return Server->Refuse(ConnectionId, 400);
    case RedirectRead::kRequest:
      break;
  }
  if (!Server->Owner) return 0;
  return Server->HandleRequest(*Server->Owner, ConnectionId, Reader.Target(), Reader.Body());
}

OAuthWebServer::OAuthWebServer() = default;

OAuthWebServer::~OAuthWebServer() = default;

int OAuthWebServer::Reset() {
  ServerSocket::Reset();
  AcceptRequests = 0;
  LastErrorCode = 0;
  Owner = nullptr;
  ExpectedState.Clear();
  return 0;
}

int OAuthWebServer::Stop() {
  Listen(false);
  LastErrorCode = 0;
  LastErrorText.Clear();
  AcceptRequests = 0;
  return 0;
}

int OAuthWebServer::StartListening(const char* host) {
  Stop();
  // The redirect server is for this machine's browser only: a loopback name binds the loopback
  // address, never every address; a host that names an address explicitly gets it.
  const char* bind = IsLoopbackName(host) ? kLoopbackHost : host;
  if (int rc = SetLocalHost(bind)) return rc;
  if (Owner) SetUseWindowsMessages(Owner->UseWindowsMessages);
  if (int rc = SetListening(true)) return rc;
  while (!IsListening()) {
    if (!Owner || !Owner->WaitForEvents(10)) return 1;
  }
  return 0;
}

int OAuthWebServer::SetSSLEnabled(bool on) {
  if (on == SSLEnabled()) return 0;
  TLSStartMode = on ? kTLSStartAtAccept : kTLSNone;
  TLSAtAccept = TLSStartMode != kTLSStartLater && TLSStartMode != kTLSNone ? 1 : 0;
  return 0;
}

ServerConnection* OAuthWebServer::CreateConnection() {
  return new (std::nothrow) OAuthWebConnection(this);
}

int OAuthWebServer::OnConnectionAccepted(int32_t id, int code, const char* description) {
  if (ServerConnection* c = GetConnection(id)) c->Buffer.SetLineMode(true);
  return ServerSocket::OnConnectionAccepted(id, code, description);
}

int OAuthWebServer::FireDataIn(int32_t id, const char* data, uint32_t length, int endOfLine) {
  if (!Owner || !AcceptRequests) return 0;
  auto* c = static_cast<OAuthWebConnection*>(GetConnection(id));
  return c ? c->ReadRequest(data, length, endOfLine != 0) : 0;
}

int OAuthWebServer::FireConnectionRequest(const char*, int32_t, int* accept) {
  if (accept) *accept = 1;
  return 0;
}

int OAuthWebServer::FireError(int32_t, int code, const char* description) {
  LastErrorCode = code;
  SetLastErrorText(description ? description : "");
  if (Owner) Owner->FireErrorEvent(code, description ? description : "");
  return 0;
}

int OAuthWebServer::SendAndClose(int32_t id, const ByteString& response) {
  const int rc = Send(id, response.CStr(), static_cast<uint32_t>(response.Length()));
  Disconnect(id);
  return rc;
}

int OAuthWebServer::Refuse(int32_t id, int status) {
  ByteString response;
  if (int rc = BuildRefusalResponse(status, response)) return rc;
  return SendAndClose(id, response);
}

int OAuthWebServer::HandleRequest(OAuthClient& client, int32_t id, const ByteString& target,
                                  const ByteString& body) {
  ByteString path, query;
  if (int rc = SplitRedirectTarget(target, body, path, query)) return rc;
  const bool implicit = client.UsesGrantType(kGrantImplicit);
  if (implicit && body.IsEmpty() && !path.Equals(ByteString(kFragmentResolverPath))) {
    if (path.Equals(ByteString("/"))) {
      ByteString page;
      int rc = BuildFragmentResolverResponse(Scheme(), client.WebServerHost.CStr(), GetLocalPort(),
                                             page);
      if (!rc) rc = Send(id, page.CStr(), static_cast<uint32_t>(page.Length()));
      return rc;
    }
  } else if (implicit) {
    path.AssignCStr("/");
  }
  const bool notFound = !path.Equals(ByteString("/"));
  bool success = false;
  if (!notFound) {
    if (int rc = client.StoreRedirect(query, ExpectedState, success)) return rc;
  }
  if (int rc = client.BuildResultPages()) return rc;
  ByteString headers, answer;
  if (notFound) {
    headers.AssignCStr("HTTP/1.1 404 Not Found\r\nConnection: Close\r\n");
    answer.AssignCStr("Not Found");
  } else {
    headers.AssignCStr("Content-Type: text/html\r\n");
    answer.AssignString(success ? client.WebServerResponse : client.WebServerFailedResponse);
  }
  client.LogInfo("Redirecting to the embedded web server with the QueryString: ", query.CStr(),
                 "Info");
  if (int rc = client.FireReturnURL(path.CStr(), query.CStr(), headers, answer)) return rc;
  ByteString response;
  if (int rc = AssembleRedirectResponse(headers, answer, response)) return rc;
  const int sent = SendAndClose(id, response);
  if (!notFound) {
    AcceptRequests = 0;
    Listen(false);
  }
  if (sent) return sent;
  return Owner && !Owner->WaitForEvents(10) ? 1 : 0;
}

}  // namespace tavrel

// The local redirect server of an OAuth client: a listening server on the client's redirect
// URI that reads the one request of each connection, stores what the authorization server sent
// in its owning client, answers with the result page and stops listening once "/" is answered.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/server_connection.h"
#include "net/server_socket.h"
#include "oauth/redirect_request.h"

namespace tavrel {

class OAuthClient;
class OAuthWebServer;

class OAuthWebConnection : public ServerConnection {
 public:
  explicit OAuthWebConnection(OAuthWebServer* server) : Server(server) {}
  int ReadRequest(const char* data, uint32_t length, bool lineComplete);

  OAuthWebServer* Server;
  RedirectRequestReader Reader;
};

class OAuthWebServer : public ServerSocket {
 public:
  OAuthWebServer();
  ~OAuthWebServer() override;

  int Reset();
  // Stops, then listens on the host (loopback for "localhost" or an empty host) and the
  // configured port; 1 when a wait pass of the owner ends the wait for the socket.
  int StartListening(const char* host);
  int Stop();
  int SetSSLEnabled(bool on);
  bool SSLEnabled() const { return TLSStartMode != kTLSNone; }
  const char* Scheme() const { return SSLEnabled() ? "https" : "http"; }
  int HandleRequest(OAuthClient& client, int32_t id, const ByteString& target,
                    const ByteString& body);
  // Answers a refused request and closes its connection.
  int Refuse(int32_t id, int status);

  // ---- replaced server operations
  ServerConnection* CreateConnection() override;
  int OnConnectionAccepted(int32_t id, int code, const char* description) override;
  int FireDataIn(int32_t id, const char* data, uint32_t length, int endOfLine) override;
  int FireConnectionRequest(const char* address, int32_t port, int* accept) override;
  int FireError(int32_t id, int code, const char* description) override;

  uint8_t AcceptRequests = 0;
  OAuthClient* Owner = nullptr;
  // The state the launched authorization URL carried; a redirect to "/" must bring it back.
  WipingString ExpectedState;
  // The certificate of an https redirect server, as set; the TLS server takes it from here.
  TextString CertStore{"MY"};
  WipingString CertStorePassword;
  TextString CertSubject;

 private:
  int SendAndClose(int32_t id, const ByteString& response);
};

}  // namespace tavrel

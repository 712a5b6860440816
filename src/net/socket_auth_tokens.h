// SocketAuthTokens: the socket's own authentication context as the connection's token source,
// used while no other source is plugged into TCPConnection::AuthTokens.
#pragma once

#include "core/text/byte_string.h"
#include "net/proxy/auth_token_source.h"

namespace tavrel {

class SocketBase;

class SocketAuthTokens : public AuthTokenSource {
 public:
  explicit SocketAuthTokens(SocketBase& socket) : socket_(socket) {}
  int SetCredentials(const char* package, const char* user, const char* password) override;
  // SocketBase::GetAuthToken with the socket's platform TLS context.
  int GetAuthToken(ByteString& out, const char* package, const char* target,
                   const char* serverToken) override;
  const char* LogText() const override;
  const char* ErrorText() const override;
  // The last Negotiate token carries no Kerberos identifier: the package fell back to NTLM.
  bool TokenIsNTLM() const override { return tokenIsNTLM_; }

 private:
  SocketBase& socket_;
  bool tokenIsNTLM_ = false;
};

// The last reply of SASL GSSAPI (RFC 4752) after the Kerberos context is established: the
// server's wrapped offer is unwrapped (not examined), and the answer "no security layer, no
// buffer" with the authorization identity is wrapped without encryption, base64 in reply.
int SASLGSSAPISecurityLayerReply(SocketBase& socket, const char* serverChallenge,
                                 const char* authorizationIdentity, ByteString& reply);

}  // namespace tavrel

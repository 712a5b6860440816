// The socket's entries to its authentication context: the base64 tokens of the protocol code,
// the wrap and unwrap of SASL GSSAPI, and the context as a connection's token source.
#include <cstring>

#include "auth/ntlm/kerberos_oid.h"
#include "core/codec/base64.h"
#include "net/socket_auth_tokens.h"
#include "net/socket_base.h"

namespace tavrel {

namespace {

// Standard or URL-safe base64 into bytes: the decoder's -1 for malformed text.
int DecodeToken(const char* text, ByteString& out) {
  int result = out.AssignCStr(text ? text : "");
  if (result) return result;
  for (int32_t i = 0; i < out.Length(); ++i) {
    if (out.Data()[i] == '-') out.Data()[i] = '+';
    if (out.Data()[i] == '_') out.Data()[i] = '/';
  }
  // The URL-safe form usually drops its padding.
  while (out.Length() % 4 != 0 && !result) result = out.AppendByte('=');
  if (result) return result;
  return Base64Decode(out, false, true, true);
}

}  // namespace

int SocketBase::BuildAuthToken(ByteString& out, const char* package, const char* target,
                               const char* input) {
  Auth.ClearServerSide();
  ByteString serverToken;
  int result = DecodeToken(input, serverToken);
  if (result) return result;
  const plat::SecHandle* tls = PlatformTLSContext();
  Auth.SetMaskSensitiveData(GetMaskSensitiveData());
  ByteString token;
  result =
      Auth.GenerateToken(token, package, target, serverToken.Bytes(), serverToken.Length(), tls);
  if (result) {
    SetLastErrorText(Auth.GetErrorText());
    return result;
  }
  return Base64Encode(out, token.Data(), token.Length(), false, 0, false);
}

int SocketBase::GetAuthToken(ByteString& out, const char* package, const char* target,
                             const char* input) {
  out.Clear();
  return BuildAuthToken(out, package, target, input);
}

int SocketBase::WrapAuthData(ByteString& out, const uint8_t* data, int32_t length,
                             bool noEncryption, uint32_t sequence) {
  ByteString wrapped;
  const int result = Auth.Wrap(data, length, noEncryption, sequence, wrapped);
  if (result) {
    SetLastErrorText(Auth.GetErrorText());
    return result;
  }
  out.Clear();
  return Base64Encode(out, wrapped.Data(), wrapped.Length(), false, 0, false);
}

int SocketBase::UnwrapAuthData(ByteString& out, const char* input, uint32_t sequence,
                               bool& noEncryption) {
  noEncryption = false;
  ByteString wrapped;
  int result = DecodeToken(input, wrapped);
  if (result) return result;
  ByteString data;
  result = Auth.Unwrap(wrapped.Bytes(), wrapped.Length(), sequence, data, noEncryption);
  if (result) {
    SetLastErrorText(Auth.GetErrorText());
    return result;
  }
  out.Clear();
  return Base64Encode(out, data.Data(), data.Length(), false, 0, false);
}

int SASLGSSAPISecurityLayerReply(SocketBase& socket, const char* serverChallenge,
                                 const char* authorizationIdentity, ByteString& reply) {
  ByteString offer;
  bool noEncryption = false;
  int result = socket.UnwrapAuthData(offer, serverChallenge, 0, noEncryption);
  if (result) return result;
  ByteString answer("\x01\0\0\0", 4);
  if (authorizationIdentity) result = answer.AppendCStr(authorizationIdentity);
  if (result) return result;
  return socket.WrapAuthData(reply, answer.Bytes(), answer.Length(), true, 0);
}

int SocketAuthTokens::SetCredentials(const char* package, const char* user, const char* password) {
  return socket_.Auth.SetCredentials(package, user, password);
}

int SocketAuthTokens::GetAuthToken(ByteString& out, const char* package, const char* target,
                                   const char* serverToken) {
  const int result = socket_.GetAuthToken(out, package, target, serverToken);
  tokenIsNTLM_ = !result && package && std::strcmp(package, "Negotiate") == 0 &&
                 !TokenHasKerberosOID(out.CStr());
  return result;
}

const char* SocketAuthTokens::LogText() const {
  return socket_.Auth.GetLogText();
}

const char* SocketAuthTokens::ErrorText() const {
  return socket_.Auth.GetErrorText();
}

}  // namespace tavrel

// The Authorization and Proxy-Authorization values of an HTTPClient (Basic, Digest, NTLM and
// Negotiate) and the log of the firewall negotiation's bytes.
#include "net/http/http_client.h"
#include "net/http/portable/digest_response.h"
#include "net/proxy/firewall_log_text.h"
#include "platform/heap.h"

namespace tavrel {

namespace {

template <class Text>
int AssignBasic(TextString& out, const Text& user, const Text& password) {
  ByteString pair;
  int result = pair.AppendString(user);
  if (!result) result = pair.AppendByte(':');
  if (!result) result = pair.AppendString(password);
  if (!result) result = out.AppendCStr("Basic ");
  if (!result) result = out.AppendBase64(pair.Data(), pair.Length(), false, 0, false);
  plat::WipeBytes(pair.Data(), static_cast<std::size_t>(pair.Length()));
  return result;
}

template <class Text>
int FillDigestRecord(DigestState& record, const Text& user, const Text& password,
                     const char* method, const TextString& path, const ByteString& body) {
  int result =
      SetUserPassword(record, user.Data(), user.Length(), password.Data(), password.Length());
  return result ? result : record.SetRequest(method, path.CStr(), body.Data(), body.Length());
}

}  // namespace

int HTTPClient::BuildDigestAuthorization(DigestState& record, ByteString& out, bool withAlgorithm) {
  return ::tavrel::BuildDigestAuthorization(record, out, withAlgorithm);
}

// "Authorization: " and the value; with masking on, the scheme word and "******".
static int LogAuthorizationLine(HTTPClient& c, const TextString& value) {
  ByteString line("Authorization: ");
  if (c.MaskSensitiveData && !value.IsEmpty()) {
    const int32_t blank = value.FindChar(' ', 0);
    line.Append(value.Data(), blank >= 0 ? blank + 1 : 0);
    line.AppendCStr("******");
  } else {
    line.AppendString(value);
  }
  return c.LogAtLevel(2, line.CStr(), "Info");
}

int HTTPClient::BuildAuthorizationHeader(bool log) {
  NegotiateIsNTLM = 0;
  if (AuthScheme == kAuthProprietary || AuthScheme == kAuthOAuth) return 0;
  Authorization.Clear();
  const bool tokenScheme = AuthScheme == kAuthNTLM || AuthScheme == kAuthNegotiate;
  if (User.IsEmpty() && Password.IsEmpty() && !tokenScheme) {
    if (log) LogAtLevel(2, "Authorization: ", "Info");
    return 0;
  }
  if (AuthScheme != kAuthBasic && AuthScheme != kAuthDigest && !tokenScheme) return 0;
  if (log) LogInfo("AuthScheme: ", HTTPAuthSchemeName(AuthScheme), "Info");
  int result = 0;
  if (AuthScheme == kAuthBasic) {
    result = AssignBasic(Authorization, User, Password);
  } else if (AuthScheme == kAuthDigest) {
    result =
        FillDigestRecord(ServerDigest, User, Password, CurrentMethod.CStr(), Target.path, PostData);
    if (result) return result;
    if (BuildDigestAuthorization(ServerDigest, Authorization, true) != 0) {
      SetLastErrorText(ServerDigest.errorText.CStr());
      return kResultDigestFailed;
    }
  } else {
    ByteString token;
    result = AuthorizationToken(token, log);
    if (result) return result;
    result = Authorization.AppendCStr(AuthScheme == kAuthNTLM ? "NTLM " : "Negotiate ");
    if (!result) result = Authorization.AppendString(token);
  }
  if (!result && log) LogAuthorizationLine(*this, Authorization);
  return result;
}

int HTTPClient::AuthorizationToken(ByteString& token, bool log) {
  AuthTokenSource& tokens = TokensInUse();
  const bool negotiate = AuthScheme == kAuthNegotiate;
  const char* package = negotiate ? "Negotiate" : "NTLM";
  TextString target;
  int result = 0;
  if (negotiate && !KerberosSPN.IsEmpty()) {
    result = target.AppendString(KerberosSPN);
  } else {
    if (negotiate) result = target.AppendCStr("HTTP/");
    if (!result) result = target.AppendString(Target.host);
  }
  if (result) return result;
  if (negotiate && (UseInternalKerberos || !KerberosKeytabFile.IsEmpty())) {
    KerberosEngine* engine = KerberosAuthClient.GetEngine(*this);
    if (!engine) {
      SetLastErrorText(kNoKerberosText);
      return kResultNoAuthPackage;
    }
    result = engine->SetKeytabFile(KerberosKeytabFile.CStr());
    if (!result && KerberosKeytabFile.IsEmpty()) result = engine->SetPassword(Password.CStr());
    if (!result) result = engine->SetServicePrincipalName(target.CStr());
    if (!result) result = engine->SetUserPrincipal(User.CStr());
    if (!result) result = engine->SetIncludePAC(KerberosIncludePAC != 0);
    if (!result && KerberosUseTCP) result = engine->SetUseTCP(true);
    if (!result)
      result = engine->SetKDCHost(KerberosKDC.IsEmpty() ? Target.host.CStr() : KerberosKDC.CStr());
    if (!result) result = engine->AuthenticateWithRetries(KerberosMaxAuthRetryCount);
    if (!result) result = engine->GetAuthToken(token);
    if (result) {
      SetLastErrorText(engine->ErrorText());
      return result;
    }
    NegotiateIsNTLM = engine->TokenIsNTLM() ? 1 : 0;
    return 0;
  }
  if (WWWServerToken.IsEmpty())
    result = tokens.SetCredentials(package, User.CStr(), Password.CStr());
  if (!result) result = tokens.GetAuthToken(token, package, target.CStr(), WWWServerToken.CStr());
  if (log && *tokens.LogText()) LogAtLevel(2, tokens.LogText(), "Info");
  if (result) {
    SetLastErrorText(tokens.ErrorText());
    return result;
  }
  if (negotiate && WWWServerToken.IsEmpty()) NegotiateIsNTLM = tokens.TokenIsNTLM() ? 1 : 0;
  return 0;
}

int HTTPClient::BuildProxyAuthorization(bool log) {
  if (ProxyAuthScheme == kAuthProprietary) return 0;
  ProxyAuthorization.Clear();
  const int scheme = ProxyAuthScheme;
  if (scheme != kAuthBasic && scheme != kAuthDigest && scheme != kAuthNTLM) return 0;
  if (log) LogInfo("Proxy AuthScheme: ", HTTPAuthSchemeName(scheme), "Info");
  int result = 0;
  if (scheme == kAuthBasic) {
    if (ProxyUser.IsEmpty() && ProxyPassword.IsEmpty()) return 0;
    result = AssignBasic(ProxyAuthorization, ProxyUser, ProxyPassword);
  } else if (scheme == kAuthDigest) {
    result = FillDigestRecord(ProxyDigest, ProxyUser, ProxyPassword, CurrentMethod.CStr(),
                              Target.path, PostData);
    if (result) return result;
    if (BuildDigestAuthorization(ProxyDigest, ProxyAuthorization, false) != 0) {
      SetLastErrorText(ProxyDigest.errorText.CStr());
      return kResultDigestFailed;
    }
  } else {
    AuthTokenSource& tokens = TokensInUse();
    if (ProxyServerToken.IsEmpty())
      result = tokens.SetCredentials("NTLM", ProxyUser.CStr(), ProxyPassword.CStr());
    ByteString token;
    if (!result)
      result = tokens.GetAuthToken(token, "NTLM", ProxyServer.CStr(), ProxyServerToken.CStr());
    if (log && *tokens.LogText()) LogAtLevel(2, tokens.LogText(), "Info");
    if (result) {
      SetLastErrorText(tokens.ErrorText());
      return result;
    }
    result = ProxyAuthorization.AppendCStr("NTLM ");
    if (!result) result = ProxyAuthorization.AppendString(token);
  }
  if (result || !log) return result;
  LogAuthorizationLine(*this, ProxyAuthorization);
  ByteString line("Authenticating to Proxy: Server '");
  line.AppendString(ProxyServer);
  line.AppendCStr("' on port ");
  line.AppendInt(ProxyPort);
  line.AppendCStr(" with AuthScheme ");
  line.AppendCStr(HTTPAuthSchemeName(scheme));
  line.AppendCStr(". User:'");
  line.AppendString(ProxyUser);
  line.AppendCStr("', Password:'");
  if (!ProxyPassword.IsEmpty()) line.AppendCStr("******");
  line.AppendByte('\'');
  LogAtLevel(2, line.CStr(), "Info");
  return 0;
}

int HTTPClient::LogFirewallRequest(const void* data, uint32_t n) {
  if (LogLevel >= 1) {
    ByteString text;
    if (FirewallLogText(data, n, MaskSensitiveData != 0, text) == 0)
      FireLog(1, text.CStr(), "FirewallRequest");
  }
  return TCPConnection::SendFirewallRequest(data, n);
}

int HTTPClient::LogFirewallResponse(const char* data, uint32_t n) {
  if (LogLevel >= 1) {
    ByteString text;
    if (FirewallLogText(data, n, false, text) == 0) FireLog(1, text.CStr(), "FirewallResponse");
  }
  return 0;
}

}  // namespace tavrel

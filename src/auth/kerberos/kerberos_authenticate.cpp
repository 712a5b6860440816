// One Kerberos authentication: the AS exchange (or a cached ticket-granting ticket), the TGS
// exchange for the service, and the GSS-API token of the service AP-REQ. The transport (UDP
// datagrams or TCP records to the KDC, the socket deadline) belongs to the client object.
#include <cstdlib>
#include <cstring>

#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_session.h"
#include "core/text/format_string.h"

namespace tavrel {

namespace {

constexpr int kResultBusy = 950;
constexpr int kResultBadUser = 951;
constexpr int kResultTimeout = 301;
constexpr int kResultNoPlatformPackage = 702;

}  // namespace

int KerberosSession::AuthenticateWithPlatform() {
  // The platform's security packages belong to the Windows client.
  SetErrorText("Not supported");
  return kResultNoPlatformPackage;
}

int KerberosSession::ApplyRealmKDC() {
  if (Config.FileName.IsEmpty()) return 0;
  if (Realm.IsEmpty())
    if (int rc = Realm.AssignString(Config.DefaultRealm)) return rc;
  if (*KDCHost()) return 0;
  StringList kdcs;
  if (int rc = Config.GetKDCs(Realm.CStr(), kdcs)) return rc;
  if (kdcs.Count() == 0) return 0;
  TextString host(kdcs.Item(0));
  int32_t port = KDCPort();
  // "[::1]:88" is a bracketed address and its port.
  const char* text = host.CStr();
  const char* colon = nullptr;
  if (text[0] == '[') {
    const char* close = std::strchr(text, ']');
    if (close) {
      colon = close[1] == ':' ? close + 1 : nullptr;
      host.Assign(text + 1, static_cast<int32_t>(close - text - 1));
    }
  } else {
    colon = std::strchr(text, ':');
    if (colon) host.Assign(text, static_cast<int32_t>(colon - text));
  }
  if (colon)
    port = static_cast<int32_t>(std::strtol(kdcs.Item(0) + (colon - text) + 1, nullptr, 10));
  return SetKDCAddress(host.CStr(), port);
}

int KerberosSession::ReceiveKDCReply(const ByteString& bytes) {
  if (State != 1 && State != 3) return 0;
  if (int rc = ReplyBuffer.AppendString(bytes)) return rc;
  const int32_t before = State;
  const int rc = ParseKDCReply(ReplyBuffer);
  if (rc) {
    PendingResult = rc;
    PendingResultText.AssignString(ErrorText);
    return rc;
  }
  ReplyBuffer.Clear();
  if (State != 5) State = before + 1;
  return 0;
}

int KerberosSession::AuthenticateWithRetries() {
  if (int rc = ApplyRealmKDC()) return rc;
  int first = 0;
  for (int32_t retries = 0;; ++retries) {
    const int rc = Authenticate();
    if (rc == 0) return 0;
    if (!first) first = rc;
    if (retries >= MaxAuthRetryCount) return first;
  }
}

int KerberosSession::Authenticate() {
  if (UsePlatformKerberosAPI) return AuthenticateWithPlatform();
  if (State != 0) {
    SetErrorText("Busy performing other action.");
    return kResultBusy;
  }
  ClearKDCInterrupt();
  PendingResult = 0;
  PendingResultText.Clear();
  PreauthRequiredCount = 0;
  ReplyBuffer.Clear();
  SessionKey.Clear();
  Ticket.Clear();
  GSSToken.Clear();
  EncodedToken.Clear();
  Salt.Clear();
  ContextKey.Clear();
  if (!*KDCHost()) {
    SetErrorText("Invalid KDC host");
    return kResultKerberosBadMessage;
  }
  TextString line;
  FormatString(line, "Transport Protocol: %s", UseTCP ? "TCP" : "UDP");
  Log(1, line.CStr(), "Info");
  Log(1, "Starting authentication", "Info");
  FormatString(line, "Authentication Info:\r\n\tKDC: %s:%d\r\n\tSPN: %s\r\n\tUser: %s", KDCHost(),
               KDCPort(), SPN.CStr(), UserName.CStr());
  Log(1, line.CStr(), "Info");
  if (KeytabFile.Entries.Count()) {
    FormatString(line, "Using Keytab file (version: %d, entries count: %d)", KeytabFile.Version,
                 KeytabFile.Entries.Count());
    Log(1, line.CStr(), "Info");
  }

  int rc = 0;
  ByteString request;
  auto send = [&](int32_t type, bool firstRequest, const char* description) {
    int r = BuildKDCRequest(type, request, firstRequest);
    if (!r) r = LogPacket(0, description, request);
    if (!r) r = SendToKDC(request);
    return r;
  };
  if (CredentialsCacheFile.IsEmpty()) {
    if (UserName.IsEmpty() || Realm.IsEmpty()) {
      SetErrorText("Invalid username.");
      return kResultBadUser;
    }
    rc = BuildKDCRequest(10, request, true);
    if (!rc) rc = LogPacket(0, "KRB_AS_REQ", request);
    if (!rc) {
      State = 1;
      rc = SetKDCActive(true);
    }
    if (!rc) rc = SendToKDC(request);
  } else {
    rc = LoadCredentialsCache(CredentialsCacheFile.CStr());
    if (!rc) {
      Log(1, "Kerberos Credentials Cache file is set, AS-Req will not be sent.", "Info");
      State = 2;
      rc = SetKDCActive(true);
    }
  }
  if (!rc) rc = ArmKDCTimeout();
  while (!rc) {
    if (State == 6) break;
    if (State == 2) {
      State = 3;
      rc = send(12, false, "KRB_TGS_REQ");
    } else if (State == 4) {
      State = 6;
      ByteString apRequest;
      rc = BuildAPRequest(apRequest, ByteString(), false);
      if (!rc) rc = WrapGSSInitialToken(apRequest, GSSToken);
    } else if (State == 5) {
      rc = send(10, false, "KRB_AS_REQ");
      State = 1;
    }
    if (rc) break;
    if (!WaitForKDC()) {
      rc = kResultTimeout;
      break;
    }
    if (PendingResult) {
      rc = PendingResult;
      SetErrorText(PendingResultText.CStr());
    }
  }

  State = 0;
  ReplyBuffer.Clear();
  ClearKDCInterrupt();
  PendingResult = 0;
  PendingResultText.Clear();
  const TextString saved(ErrorText);
  const int deactivated = SetKDCActive(false);
  if (rc) {
    SetErrorText(saved.CStr());
    return rc;
  }
  SetErrorText("");
  Log(1, "Authentication complete", "Info");
  return deactivated;
}

}  // namespace tavrel

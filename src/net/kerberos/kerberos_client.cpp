#include "net/kerberos/kerberos_client.h"

#include <cstring>

#include "auth/sspi/sspi_context.h"
#include "core/codec/base64.h"

namespace tavrel {

namespace {

constexpr uint32_t kKDCPort = 88;
constexpr uint32_t kKDCTimeoutSeconds = 60;
constexpr int kResultConnectionLost = 10057;
constexpr char kConnectionLostText[] = "Connection closed.";

}  // namespace

KerberosClient::KerberosClient() {
  Init();
}

int KerberosClient::Init() {
  if (int rc = KDCChannel.Attach(this)) return rc;
  UseTCP = 0;
  IncludePAC = 0;
  MaxAuthRetryCount = 0;
  if (int rc = SetTimeout(kKDCTimeoutSeconds, true)) return rc;
  return SetRemotePort(kKDCPort);
}

void KerberosClient::SetErrorText(const char* text) {
  KerberosSession::SetErrorText(text);
  SetLastErrorText(text);
}

int KerberosClient::SetUseTCP(bool on) {
  if (on && IsActive()) {
    SetErrorText("TCP cannot be enabled. UDP is already in use.");
    return 202;
  }
  UseTCP = on ? 1 : 0;
  return 0;
}

int KerberosClient::Interrupt() {
  if (UseTCP) {
    KDCChannel.Connection.Interrupt();
    KDCChannel.Connection.Interrupted = 0;
    return 0;
  }
  RequestInterrupt();
  Interrupted = 0;
  return 0;
}

int KerberosClient::SetKDCHost(const char* host) {
  return SetKDCAddress(host ? host : "", static_cast<int32_t>(RemotePort));
}

int KerberosClient::SetKeytabFile(const char* fileName) {
  if (!fileName) fileName = "";
  if (std::strcmp(fileName, KeytabFile.FileName.CStr()) == 0) return 0;
  if (*fileName) Password.Clear();
  return LoadKeytab(fileName);
}

int KerberosClient::SetKDCAddress(const char* host, int32_t port) {
  if (int rc = KDCHostText.AssignCStr(host)) return rc;
  if (*host)
    if (int rc = SetRemoteHost(host)) return rc;
  return SetRemotePort(static_cast<uint32_t>(port));
}

int KerberosClient::AuthenticateWithRetries(int32_t maxRetries) {
  MaxAuthRetryCount = maxRetries;
  return KerberosSession::AuthenticateWithRetries();
}

int KerberosClient::AuthenticateWithPlatform() {
  TextString user;
  if (!UserName.IsEmpty()) {
    int rc = user.AssignString(Realm);
    if (!rc) rc = user.AppendCStr("\\");
    if (!rc) rc = user.AppendString(UserName);
    if (rc) return rc;
  }
  SSPIContext context;
  int rc = context.SetCredentials("Kerberos", user.CStr(), Password.CStr());
  if (!rc) rc = context.GenerateToken(GSSToken, "Kerberos", SPN.CStr(), nullptr, 0, nullptr, 0);
  if (rc) SetErrorText(context.ErrorText().CStr());
  return rc;
}

int KerberosClient::GetAuthToken(ByteString& out) {
  out.Clear();
  if (!EncodeAuthToken) return out.AssignString(GSSToken);
  EncodedToken.Clear();
  if (int rc = Base64Encode(EncodedToken, GSSToken.CStr(), GSSToken.Length(), false, 0, false))
    return rc;
  return out.AssignString(EncodedToken);
}

int KerberosClient::SetKDCActive(bool active) {
  if (UseTCP) return KDCChannel.SetActive(active);
  if (active == IsActive()) return 0;
  return SetActive(active);
}

int KerberosClient::SendToKDC(const ByteString& bytes) {
  if (bytes.IsEmpty()) return 0;
  if (!UseTCP) return Send(bytes.CStr(), static_cast<uint32_t>(bytes.Length()));
  const int rc =
      KDCChannel.Send(bytes, KDCHostText.CStr(), static_cast<int32_t>(RemotePort), GetTimeout());
  if (rc) SetErrorText(KDCChannel.ErrorText());
  // The deadline of the run holds for the connection too.
  KDCChannel.Connection.TimeoutDeadline = TimeoutDeadline;
  KDCChannel.Connection.TimeoutArmedAt = TimeoutArmedAt;
  return rc;
}

int KerberosClient::ArmKDCTimeout() {
  ArmTimeout();
  if (UseTCP) {
    KDCChannel.Connection.SetTimeout(GetTimeout(), true);
    KDCChannel.Connection.ArmTimeout();
  }
  return 0;
}

int KerberosClient::WaitForKDC() {
  SocketBase& socket = UseTCP ? static_cast<SocketBase&>(KDCChannel.Connection) : *this;
  const int more = socket.PumpEvents();
  if (UseTCP && more) CheckChannel();
  if (more) return 1;
  SetErrorText(socket.LastErrorText.CStr());
  return 0;
}

void KerberosClient::CheckChannel() {
  if (PendingResult || (State != 1 && State != 3)) return;
  if (KDCChannel.Refused()) {
    PendingResult = kResultRecordTooLong;
    PendingResultText.AssignCStr(kRecordTooLongText);
  } else if (KDCChannel.Connection.Socket == plat::kInvalidSocket) {
    const int rc = KDCChannel.Resend(GetTimeout());
    KDCChannel.Connection.TimeoutDeadline = TimeoutDeadline;
    KDCChannel.Connection.TimeoutArmedAt = TimeoutArmedAt;
    if (rc == 0) return;
    // The KDC closed the stream before its answer: nothing more can come.
    PendingResult = rc == 1 ? kResultConnectionLost : rc;
    PendingResultText.AssignCStr(rc == 1 ? kConnectionLostText : KDCChannel.ErrorText());
  }
}

void KerberosClient::ClearKDCInterrupt() {
  InterruptRequest = 0;
  Interrupted = 0;
  KDCChannel.Connection.InterruptRequest = 0;
  KDCChannel.Connection.InterruptedReported = 0;
  KDCChannel.Connection.Interrupted = 0;
}

int KerberosClient::OnDataIn(const char* data, uint32_t n, const char* sourceAddress,
                             uint32_t sourcePort) {
  // Only the KDC answers: a datagram from another address or port (a forged KRB-ERROR) must
  // neither end nor steer the run.
  const char* kdc = IPv6 ? RemoteIPv6Text : FormatIPv4(RemoteIPv4);
  if (sourcePort != RemotePort || !sourceAddress || std::strcmp(sourceAddress, kdc) != 0) return 0;
  ReceiveKDCReply(ByteString(data, static_cast<int32_t>(n)));
  return 0;
}

int KerberosClient::OnDatagram(const uint8_t* data, uint32_t n, const char*, int32_t) {
  // The connection goes to the KDC alone: every record is its answer. A refused answer ends the
  // run through PendingResult; the stream itself stays sound and is kept for the next run.
  ReceiveKDCReply(ByteString(data, static_cast<int32_t>(n)));
  return 0;
}

}  // namespace tavrel

#include "net/kerberos/kerberos_client.h"

#include <cstring>

#include "core/codec/base64.h"

namespace tavrel {

namespace {

constexpr uint32_t kKDCPort = 88;
constexpr uint32_t kKDCTimeoutSeconds = 60;

}  // namespace

KerberosClient::KerberosClient() {
  Init();
}

int KerberosClient::Init() {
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
  if (on) {
    SetErrorText("Not supported");
    return 702;
  }
  UseTCP = 0;
  return 0;
}

int KerberosClient::Interrupt() {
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

int KerberosClient::GetAuthToken(ByteString& out) {
  out.Clear();
  if (!EncodeAuthToken) return out.AssignString(GSSToken);
  EncodedToken.Clear();
  if (int rc = Base64Encode(EncodedToken, GSSToken.CStr(), GSSToken.Length(), false, 0, false))
    return rc;
  return out.AssignString(EncodedToken);
}

int KerberosClient::SetKDCActive(bool active) {
  if (active == IsActive()) return 0;
  return SetActive(active);
}

int KerberosClient::SendToKDC(const ByteString& bytes) {
  if (bytes.IsEmpty()) return 0;
  return Send(bytes.CStr(), static_cast<uint32_t>(bytes.Length()));
}

int KerberosClient::ArmKDCTimeout() {
  ArmTimeout();
  return 0;
}

int KerberosClient::WaitForKDC() {
  if (PumpEvents()) return 1;
  SetErrorText(LastErrorText.CStr());
  return 0;
}

void KerberosClient::ClearKDCInterrupt() {
  InterruptRequest = 0;
  Interrupted = 0;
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

}  // namespace tavrel

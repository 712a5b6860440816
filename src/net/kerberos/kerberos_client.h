// KerberosClient: the Kerberos session on a UDP socket to the KDC, or with UseTCP on its TCP
// channel. The session builds and reads the messages and drives a run; this class sends each
// request as one datagram to RemoteHost and RemotePort (or as one record on the channel), takes
// only datagrams from that address and port as replies, and waits on the socket in use with its
// deadline (60 seconds unless changed). It is the engine of the HTTP client's internal Negotiate
// path.
#pragma once

#include <cstdint>

#include "auth/kerberos/kerberos_session.h"
#include "net/kerberos/kdc_tcp_channel.h"
#include "net/proxy/auth_token_source.h"
#include "net/udp_socket.h"

namespace tavrel {

class KerberosClient : public UDPSocket,
                       public KerberosSession,
                       public KerberosEngine,
                       private RecordReceiver {
 public:
  KerberosClient();
  ~KerberosClient() override = default;

  // Timeout 60 s, port 88, the TCP channel attached and inactive, UDP in use.
  int Init();
  // 202 "TCP cannot be enabled. UDP is already in use." while the UDP socket is bound.
  int SetUseTCP(bool on) override;
  // The wait of the socket in use ends with "Interrupted.".
  int Interrupt();
  // The level of the client's lines and of its TCP connection.
  int SetLogLevel(int32_t level) override;
  // The client's keys (kerberos_client_config.cpp); the rest goes to the engine's root keys.
  int Config(ConfigSetting& setting, const char** answer) override;

  // ---- KerberosEngine
  int SetPassword(const char* password) override { return Password.AssignCStr(password); }
  int SetServicePrincipalName(const char* spn) override { return SPN.AssignCStr(spn); }
  int SetUserPrincipal(const char* user) override {
    return KerberosSession::SetUserPrincipal(user);
  }
  int SetKDCHost(const char* host) override;
  // Reads the keytab when the name differs from the one loaded.
  int SetKeytabFile(const char* fileName) override;
  int SetIncludePAC(bool on) override {
    IncludePAC = on ? 1 : 0;
    return 0;
  }
  int AuthenticateWithRetries(int32_t maxRetries) override;
  // The token from the platform's "Kerberos" package for SPN, as Realm\UserName with Password
  // (both empty: the logged-on user); the package's code and text on failure.
  int AuthenticateWithPlatform() override;
  // The base64 text of GSSToken.
  int GetAuthToken(ByteString& out) override;
  const char* ErrorText() const override { return KerberosSession::ErrorText.CStr(); }

  // ---- the session's transport
  void SetErrorText(const char* text) override;
  const char* KDCHost() const override { return KDCHostText.CStr(); }
  int32_t KDCPort() const override { return static_cast<int32_t>(RemotePort); }
  int SetKDCAddress(const char* host, int32_t port) override;
  int SetKDCActive(bool active) override;
  int SendToKDC(const ByteString& bytes) override;
  int ArmKDCTimeout() override;
  int WaitForKDC() override;
  void ClearKDCInterrupt() override;

  int OnDataIn(const char* data, uint32_t n, const char* sourceAddress,
               uint32_t sourcePort) override;

  TextString KDCHostText;
  KDCTCPChannel KDCChannel;
  int32_t EncodeAuthToken = 1;

 private:
  // A complete record of the TCP channel.
  int OnDatagram(const uint8_t* data, uint32_t n, const char* host, int32_t port) override;
  // Ends the wait of a TCP run whose stream was refused or closed by the KDC.
  void CheckChannel();
};

}  // namespace tavrel

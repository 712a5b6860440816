#include "net/tcp_client.h"

#include "core/config_setting.h"

namespace tavrel {

TCPClient::TCPClient() = default;

int TCPClient::Config(ConfigSetting& s, const char** answer) {
  if (s.NameIs("ParseSSLServerCert")) {
    if (s.IsQuery) return AnswerConfigBool(ParseSSLServerCert, answer);
    ParseSSLServerCert = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  return TCPConnection::Config(s, answer);
}

int TCPClient::OnConnectComplete(int code) {
  LastConnectCode = code;
  ConnectReported = true;
  return FireConnectedCode(code);
}

int TCPClient::OnDisconnected(int code) {
  return FireDisconnectedCode(code);
}

int TCPClient::OnDataReceived(const char* data, uint32_t n, int lineEnded) {
  return FireDataInThunk(data, n, lineEnded);
}

int TCPClient::OnWritable() {
  if (Connected && IsConnectionReady()) return FireReadyToSendThunk();
  return 0;
}

int TCPClient::FireConnectionStatus(const char* event, int code) {
  if (code != 0 && LastErrorText.IsEmpty()) DescribeSocketError(code);
  return OnConnectionStatus(event ? event : "", code, code == 0 ? "OK" : LastErrorText.CStr());
}

int TCPClient::SetAcceptData(bool on) {
  return TCPConnection::SetAcceptData(on);
}

int TCPClient::ConnectTo(const char* host, int32_t port) {
  int result = SetRemoteHost(host);
  if (result == 0) result = SetRemotePort(port);
  if (result == 0) result = ConnectAndWait();
  return result;
}

int TCPClient::ConnectAndWait() {
  InterruptRequest = 0;
  Interrupted = 0;
  ConnectReported = false;
  LastConnectCode = 0;
  ArmTimeout();
  int result = Connect(true);
  if (result != 0) return result;
  while (!ConnectReported && Socket != plat::kInvalidSocket) {
    if (PumpEvents() == 0) {
      CloseSocket();
      return kResultInterrupted;
    }
  }
  if (!ConnectReported) return LastConnectCode ? LastConnectCode : plat::kWsaENotConn;
  return LastConnectCode;
}

int TCPClient::DisconnectSSL() {
  return Close(0);
}

}  // namespace tavrel

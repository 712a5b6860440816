/*
 * Adapts a plain connection to one whose data may pass through TLS. While TLSActive is 0 the line
 * settings live in Buffer, and while it is set they live in DecryptedBuffer. SetSSLActive carries
 * them across at the switch, so a limit or terminator set earlier stays in force on the new path.
 */
#include "net/tcp_client.h"

#include "core/config_setting.h"

namespace tavrel {

TCPClient::TCPClient() {
  SSLCert.Store.AssignCStr("MY");
  AcceptServerCertificate.Store.AssignCStr("MY");
}

int TCPClient::Config(ConfigSetting& s, const char** answer) {
  if (s.NameIs("ParseSSLServerCert")) {
    if (s.IsQuery) return AnswerConfigBool(ParseSSLServerCert, answer);
    ParseSSLServerCert = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  return TCPConnection::Config(s, answer);
}

int TCPClient::FireConnectionStatus(const char* event, int code) {
  if (code != 0 && LastErrorText.IsEmpty()) DescribeSocketError(code);
  return OnConnectionStatus(event ? event : "", code, code == 0 ? "OK" : LastErrorText.CStr());
}

int TCPClient::SetAcceptData(bool on) {
  // The wish is noted even when it cannot be applied yet. During a TLS handshake the connection
  // must keep reading, so the base call waits until the handshake has ended and this value is
  // applied.
  AcceptDataRequest = on ? 1 : 0;
  if (TLSActive && !IsConnectionReady()) return 0;
  return TCPConnection::SetAcceptData(on);
}

int TCPClient::SetMaxLineLength(uint32_t n) {
  if (!TLSActive) return TCPConnection::SetMaxLineLength(n);
  const int result = CheckMaxLineLength(n);
  if (result != 0) return result;
  return DecryptedBuffer.Reserve(n) ? 0 : kResultOutOfMemory;
}

namespace {
// Moves the terminator, the line mode and the capacity to the buffer that carries the
// plaintext; the other one is left without a terminator at 2048 bytes.
int MoveLineSettings(LineBuffer& from, LineBuffer& to) {
  const char* terminator = nullptr;
  uint32_t length = 0;
  from.GetTerminator(&terminator, &length);
  if (from.IsLineMode()) {
    to.SetLineMode(true);
  } else if (!to.SetTerminator(terminator, length)) {
    return kResultOutOfMemory;
  }
  // A source buffer with no capacity yet gives the target 2048 bytes.
  if (!to.Reserve(from.Capacity() ? from.Capacity() : 2048)) return kResultOutOfMemory;
  from.SetLineMode(false);
  if (!from.Reserve(2048)) return kResultOutOfMemory;
  return 0;
}
}  // namespace

int TCPClient::SetSSLActive(bool on) {
  if ((TLSActive != 0) == on) return 0;
  const int result =
      on ? MoveLineSettings(Buffer, DecryptedBuffer) : MoveLineSettings(DecryptedBuffer, Buffer);
  if (result != 0) return result;
  // Set only after the settings have moved, so a failed move leaves the old path selected.
  TLSActive = on ? 1 : 0;
  if (on)
    TLSPathFlags = 3;
  else if (!IsConnectionReady())
    TLSPathFlags = 0;
  return 0;
}

// The first step that fails ends the call, and its code is returned.
int TCPClient::ConnectTo(const char* host, int32_t port) {
  int result = SetRemoteHost(host);
  if (result == 0) result = SetRemotePort(port);
  if (result == 0) result = ConnectAndWait();
  return result;
}

}  // namespace tavrel

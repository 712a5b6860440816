// The TLS client path of TCPClient: the engine choice, connecting and starting TLS, the bytes
// between the socket and the own engine, decrypted delivery, the handshake's reports and the
// disconnect. The platform path (SChannel) lives in tcp_client_schannel.cpp; this file routes
// the connection's bytes and reports to whichever path runs.
#include <cstdio>
#include <cstring>

#include "core/text/line_buffer.h"
#include "net/http/http_fetch.h"
#include "net/tcp_client.h"
#include "pki/revocation/revocation_fetch.h"
#include "pki/x509/x509_decode.h"
#include "platform/message_pump.h"
#include "platform/platform_version.h"
#include "tls/tls_settings.h"

namespace tavrel {

namespace {

constexpr int kResultInvalidValue = 202;
// Two bits that count only as a pair: CheckSSLProvider compares the masked value with the whole
// mask, so 0x1000 alone does not pass as TLS 1.3 enabled.
constexpr uint32_t kTLS13Bits = 0x3000;
constexpr char kAlreadyConnectedText[] =
    "Already connected. If you want to reconnect, close the current connection first.";
constexpr char kWouldBlockText[] =
    "Operation would block (to force disconnection, set Linger to FALSE).";
// Below this much room a partial unit goes on, so that a line longer than the buffer flows.
constexpr uint32_t kMinimumRoom = 256;

}  // namespace

// ---- the engine choice

int TCPClient::SetSSLProvider(int32_t value) {
  if (value == kSSLProviderPlatform && (UseInternalSecurityAPI & kOwnEngineForced)) {
    return SetErrorAndReturn(kResultInvalidValue,
                             "The value set for SSLProvider is not compatible with the value set "
                             "for UseInternalSecurityAPI");
  }
  if (value < 0 || value > kSSLProviderOwn)
    return SetErrorAndReturn(kResultInvalidValue, "Invalid value for SSLProvider");
  // Only the choice is stored here. UseInternalSecurityAPI follows when CheckSSLProvider next
  // runs, at a connect or in StartSSL.
  SSLProviderValue = value;
  return 0;
}

// Turns the stored provider choice into the engine flags. One connect runs it twice, in
// SetConnected before the socket opens and again in OnConnectComplete, so a second run must leave
// the same result as the first.
int TCPClient::CheckSSLProvider() {
  const bool tls13 = (SSLEnabledProtocols & kTLS13Bits) == kTLS13Bits;
  if (SSLProviderValue == kSSLProviderPlatform && tls13 && !plat::PlatformHasTLS13()) {
    if (!IgnoreUnsupportedTLSVersions) {
      return SetErrorAndReturn(kResultInvalidValue,
                               "TLS1.3 is not supported on the current version of Windows.");
    }
    // The setting itself changes, not a copy: 0x3C00 becomes 0x0C00, and later connects go without
    // TLS 1.3 too until the property is set again.
    SSLEnabledProtocols &= ~kTLS13Bits;
    NeedsInternalTLS = 0;
  }
  switch (SSLProviderValue) {
    case kSSLProviderAutomatic:
      // Automatic takes back only the bit that the own-engine choice sets and leaves the other
      // bits standing, while the platform choice below clears the whole word.
      UseInternalSecurityAPI &= ~kOwnEngineByProvider;
      return 0;
    case kSSLProviderPlatform:
      UseInternalSecurityAPI = 0;
      NeedsInternalTLS = 0;
      return 0;
    case kSSLProviderOwn:
      UseInternalSecurityAPI |= kOwnEngineByProvider;
      return 0;
    default:
      return SetErrorAndReturn(kResultInvalidValue, "Invalid value for SSLProvider");
  }
}

// ---- state

bool TCPClient::IsConnectionReady() const {
  // Ready means that application data can flow, not merely that the socket is open: under TLS the
  // handshake must have reached state 2. The platform path is asked first, so the own engine's
  // state does not count while that path runs.
  if (!Firewall.IsConnected()) return false;
  if (!TLSActive) return true;
  if (PlatformTLSOn) return PlatformTLSState == 2;
  return UsesOwnEngine() && Engine.tlsState == 2;
}

// The latest text replaces LastErrorText, but the first code and its text stay in AsyncErrorCode
// and AsyncErrorText until ConnectAndWait or StartSSL clears them. The wait loops read that pair,
// so they return the original cause and not a follow-up error.
int TCPClient::SetTLSErrorText(int code, const char* text) {
  SetLastErrorText(text ? text : "");
  if (AsyncErrorCode == 0) {
    AsyncErrorCode = code;
    AsyncErrorText.AssignCStr(text ? text : "");
  }
  return code;
}

// ---- connecting and disconnecting

int TCPClient::SetConnected(bool connect, int code) {
  if (!TLSActive) return connect ? TCPConnection::Connect(true) : Close(code);
  if (connect) {
    // A connect is refused during a handshake as well as on a usable connection. Engine state left
    // from an earlier session does not block it, since that part of the test needs an open socket.
    if (IsConnectionReady() ||
        (Socket != plat::kInvalidSocket && (Engine.tlsState != 0 || PlatformTLSOn)))
      return SetErrorAndReturn(kResultAlreadyConnected, kAlreadyConnectedText);
    if (int rc = CheckSSLProvider()) return rc;
    TextString message;
    if (int rc = RefuseSSL2And3(UsesOwnEngine(), true, static_cast<int32_t>(SSLEnabledProtocols),
                                message)) {
      return SetErrorAndReturn(rc, message.CStr());
    }
    FireSSLStatusEvent("Attempting to connect to server.");
    // Only the TCP connect starts here; TLS begins in OnConnectComplete. A return of 0 therefore
    // does not mean that the connection is usable, and ConnectAndWait goes on to wait for that.
    return TCPConnection::Connect(true);
  }
  if (PlatformTLSOn) return ClosePlatformConnection(code);
  if (Engine.tlsState != 2) {
    // The handshake never finished: the engine stops without a word to the peer.
    Engine.OnDisconnect(code, false);
    // A close with code 0 ends the attempt without these reports. A failure goes to the host as
    // the result of its connect, cut to the low 16 bits: 65537 would arrive as 1.
    if (code != 0) {
      FireConnectionStatusEvent("SSL handshake failed.", code, LastErrorText.CStr());
      FireConnectedCode(code & 0xFFFF);
    }
    return Close(code);
  }
  // With Linger on, output that the socket cannot take yet stops the disconnect: the connection
  // stays open and the caller can try again. With Linger off the close goes ahead regardless.
  if (FlushTLSData() == kResultWouldBlock && Linger)
    return SetErrorAndReturn(kResultWouldBlock, kWouldBlockText);
  // What the peer sent before the close is delivered, then close_notify goes out.
  if (AcceptData && !InReceive && Socket != plat::kInvalidSocket) {
    // The pass can run host handlers, and one of them may disconnect again. That nested call finds
    // InReceive set and skips this block instead of starting a second pass inside the first.
    InReceive = 1;
    TCPConnection::OnReceive(kReceiveOnePass);
    InReceive = 0;
  }
  // The second argument is false when this side closes and true in OnPeerClosedDuringTLS. The
  // flush has to come before Close, while there is still a socket to write to, and its result is
  // ignored so that a blocked socket does not hold up the close.
  Engine.OnDisconnect(code, false);
  FlushPartialRecord();
  return Close(code);
}

// Records the socket's outcome first, which releases WaitForSocketConnect whether the connect
// worked or not. Under TLS a failure is reported to the host at once, but success is held back:
// OnHandshakeComplete fires the connected event with 0 once the handshake is done.
int TCPClient::OnConnectComplete(int code) {
  LastConnectCode = code;
  ConnectReported = true;
  if (!TLSActive) return FireConnectedCode(code);
  ReportStatus(code == 0 ? "Remote host connection complete." : "Remote host connection failed.",
               code);
  if (code != 0) {
    ReportStatus("Connection to host failed.", code);
    return FireConnectedCode(code);
  }
  int rc = CheckSSLProvider();
  TextString message;
  // The cipher suite list is checked only for the own engine, before any handshake byte is sent.
  // Its error, like one from the platform start below, falls through to the shared failure branch.
  if (!rc && UsesOwnEngine()) {
    rc = ValidateEnabledCipherSuites(SSLEnabledCipherSuites.CStr(), message);
    if (rc) SetLastErrorText(message.CStr());
  }
  if (!rc && !UsesOwnEngine()) {
    FireSSLStatusEvent("Using platform security API.");
    FireSSLStatusEvent("Socket connection established.");
    rc = StartSChannelHandshake();
    if (!rc) return 0;
  }
  if (rc) {
    SetTLSErrorText(rc, LastErrorText.CStr());
    return FireConnectedCode(rc);
  }
  rc = StartOwnEngine();
  if (rc) {
    SetTLSErrorText(rc, LastErrorText.CStr());
    // The error is recorded before this call so that a waiting ConnectAndWait finds the cause. As
    // the handshake has not finished, SetConnected also reports the failure to the host, which is
    // why this method then returns 0.
    SetConnected(false, rc);
  }
  return 0;
}

int TCPClient::OnDisconnected(int code) {
  if (!TLSActive) return FireDisconnectedCode(code);
  // Whatever was decrypted goes to the host first, whether or not it was reading.
  const uint8_t accepting = AcceptData;
  // DrainDecrypted stops at once while AcceptData is 0, so the flag is raised for this one call
  // and then put back to the host's choice.
  AcceptData = 1;
  DrainDecrypted();
  AcceptData = accepting;
  FireConnectionStatusEvent("SSL connection terminated.", code,
                            code == 0 ? "OK" : LastErrorText.CStr());
  FireDisconnectedCode(code);
  // Comes after the disconnect event, so this cleanup has not yet run while the host's handler
  // does.
  OnPeerClosedDuringTLS();
  return 0;
}

int TCPClient::OnPeerClosedDuringTLS() {
  if (PlatformTLSOn) {
    CloseTLS(false);
    SChannelInput.Clear();
    SChannelQueue.Clear();
    return 0;
  }
  Engine.OnDisconnect(CloseCode, true);
  PartialRecord.Clear();
  return 0;
}

int TCPClient::WaitForSocketConnect() {
  while (!ConnectReported && Socket != plat::kInvalidSocket) {
    if (PumpEvents() == 0) return kResultInterrupted;
    if (AsyncErrorCode) return SetErrorAndReturn(AsyncErrorCode, AsyncErrorText.CStr());
  }
  // LastConnectCode is still 0 if the socket vanished before any report came. The fallback keeps
  // that case from looking like a successful connect.
  if (!ConnectReported) return LastConnectCode ? LastConnectCode : plat::kWsaENotConn;
  return LastConnectCode;
}

int TCPClient::WaitUntilUsable(bool waitForSocket) {
  if (waitForSocket) {
    if (int rc = WaitForSocketConnect()) return rc;
  }
  while (!IsConnectionReady()) {
    // The recorded error is tested before the lost socket: a failed handshake usually closes the
    // socket too, and the caller should get the cause rather than "Peer disconnected".
    if (AsyncErrorCode) return SetErrorAndReturn(AsyncErrorCode, AsyncErrorText.CStr());
    if (Socket == plat::kInvalidSocket || !Connected)
      return SetErrorAndReturn(kResultPeerDisconnected, "Peer disconnected");
    if (PumpEvents() == 0) return kResultInterrupted;
  }
  return 0;
}

int TCPClient::ConnectAndWait() {
  if (TLSActive && IsConnectionReady()) return 0;
  InterruptRequest = 0;
  Interrupted = 0;
  // These must be cleared before the connect starts. A ConnectReported left from an earlier
  // connect would end the wait at once, and an old AsyncErrorCode would fail the new attempt.
  ConnectReported = false;
  LastConnectCode = 0;
  AsyncErrorCode = 0;
  AsyncErrorText.Clear();
  ArmTimeout();
  if (!TLSActive) {
    int result = Connect(true);
    if (result != 0) return result;
    result = WaitForSocketConnect();
    if (result == kResultInterrupted) CloseSocket();
    return result;
  }
  // Delivery is held off until the connection is usable. Plaintext that arrives right behind the
  // handshake waits in DecryptedHolding while AcceptData is 0.
  SetAcceptData(false);
  int result = SetConnected(true, 0);
  if (result == 0) result = WaitUntilUsable(true);
  if (result == 0) {
    SetAcceptData(true);
    return 0;
  }
  // The failure's text outlives the close.
  TextString kept(LastErrorText);
  if (Socket != plat::kInvalidSocket) SetConnected(false, 0);
  SetLastErrorText(kept.CStr());
  // OnHandshakeComplete takes its read setting from this field, so after a failure it is set back
  // to 1 for a later connect that does not come through here.
  AcceptDataRequest = 1;
  return result;
}

// A connection that is not ready gets a plain Close, with no TLS goodbye. Otherwise SetConnected
// does the orderly close, and if it returns would-block under Linger, that code is passed on with
// the connection still open.
int TCPClient::DisconnectSSL() {
  if (!TLSActive || !IsConnectionReady()) return Close(0);
  if (int rc = SetConnected(false, 0)) return rc;
  while (IsConnectionReady()) {
    if (PumpEvents() == 0) return kResultInterrupted;
    if (CloseCode) return CloseCode;
  }
  return 0;
}

// ---- starting TLS

int TCPClient::CopySettingsIntoEngine() {
  // The engine works from copies taken at each start, so a property changed later reaches it at
  // the next handshake. The rc chain keeps the first failure and skips the string copies after it.
  TLSEngine& e = Engine;
  e.enabledProtocols = static_cast<int32_t>(SSLEnabledProtocols);
  e.securityFlags = static_cast<int32_t>(SSLSecurityFlags);
  int rc = e.SetEnabledCipherSuites(SSLEnabledCipherSuites.CStr());
  e.allowRenegotiation = SSLEnableRenegotiation ? 1 : 0;
  if (!rc) rc = e.serverName.AssignString(RemoteHostText);
  e.reuseSession = ReuseSSLSession;
  if (!rc) rc = e.caCerts.AssignString(CACerts);
  if (!rc) rc = e.caFilePaths.AssignString(CACertFilePaths);
  if (!rc) rc = e.excludedCACerts.AssignString(SSLExcludedCACerts);
  if (!rc) rc = e.serverCACerts.AssignString(SSLServerCACerts);
  if (rc) return SetErrorAndReturn(rc, kTextOutOfMemory);
  // The client certificate loads from its store now, with its key and chain.
  if (int failed = CopyClientCertificateIntoEngine()) return failed;
  if (!rc) rc = e.supportedGroups12.AssignString(TLS12SupportedGroups);
  if (!rc) rc = e.keyShareGroups13.AssignString(TLS13KeyShareGroups);
  if (!rc) rc = e.supportedGroups13.AssignString(TLS13SupportedGroups);
  if (!rc) rc = e.signatureSchemes13.AssignString(TLS13SignatureAlgorithms);
  if (!rc) rc = e.signatureAlgorithms12.AssignString(TLS12SignatureAlgorithms);
  if (!rc) rc = e.alpnProtocols.AssignCStr(ALPNOffer());
  if (!rc) rc = e.acceptedServerCert.AssignString(AcceptedServerCert);
  e.logPackets = LogSSLPackets ? 1 : 0;
  e.maskSensitiveData = GetMaskSensitiveData() ? 1 : 0;
  if (!rc) rc = e.keyLogFile.AssignString(SSLKeyLogFile);
  e.useExtendedMasterSecret = SSLUseExtendedMasterSecret ? 1 : 0;
  e.revocationFlags = RevocationFlagsOf(CheckCRL, CheckOCSP);
  // The engine's revocation checks download through this library's own HTTP client.
  if (e.revocationFlags && !DefaultRevocationFetcher()) SupplyDefaultRevocationFetcher(HTTPFetch);
  return rc ? SetErrorAndReturn(rc, kTextOutOfMemory) : 0;
}

int TCPClient::ResetTLS() {
  ResetPlatformTLS();
  Engine.Reset(&EngineLink, 1);
  PartialRecord.Clear();
  // Plaintext still held from an earlier session must not be delivered as data of the new one.
  DecryptedHolding.Clear();
  NegotiatedALPNText.Clear();
  SSLNegotiatedVersion.Clear();
  SSLNegotiatedCipher.Clear();
  SSLNegotiatedCipherSuite.Clear();
  SSLNegotiatedKeyExchange.Clear();
  SSLNegotiatedKeySize = SSLNegotiatedKeyExchangeSize = 0;
  return 0;
}

int TCPClient::StartTLS() {
  return Engine.StartHandshake();
}

int TCPClient::StartOwnEngine() {
  // The reset has to come before the settings are copied, since it puts the engine back to its
  // starting state.
  ResetTLS();
  if (int rc = CopySettingsIntoEngine()) return rc;
  FireSSLStatusEvent("Using internal security API.");
  return StartTLS();
}

// Serves two cases. Without an open connection it starts a connect, and TLS follows from
// OnConnectComplete; on an open connection the handshake starts at once over the existing socket.
// In both, a return of 0 means started, not finished.
int TCPClient::StartSSL() {
  if (int rc = CheckSSLProvider()) return rc;
  if (int rc = SetSSLActive(true)) return SetErrorAndReturn(rc, kTextOutOfMemory);
  TLSStart = 1;
  AsyncErrorCode = 0;
  AsyncErrorText.Clear();
  if (Socket == plat::kInvalidSocket || !Connected) return SetConnected(true, 0);
  if (!UsesOwnEngine()) {
    FireSSLStatusEvent("Using platform security API.");
    const int rc = StartSChannelHandshake();
    // SetTLSErrorText would keep the first code by itself but still overwrite LastErrorText, so it
    // is called only when nothing has been recorded yet.
    if (rc && AsyncErrorCode == 0) SetTLSErrorText(rc, LastErrorText.CStr());
    return rc;
  }
  const int rc = StartOwnEngine();
  if (rc && AsyncErrorCode == 0) SetTLSErrorText(rc, LastErrorText.CStr());
  return rc;
}

int TCPClient::StartSSLExplicit() {
  // The call may come while another operation's timeout is running. ArmTimeout replaces those
  // values, so they are saved here and put back on the way out, on success and failure alike.
  const uint32_t deadline = TimeoutDeadline, armedAt = TimeoutArmedAt;
  ArmTimeout();
  InterruptRequest = 0;
  int result = StartSSL();
  if (result == 0) result = WaitUntilUsable(false);
  if (result == 0 || IsConnectionReady()) SetAcceptData(true);
  // Readiness is tested again because turning delivery on can run host handlers, and the
  // connection may be gone afterwards. A result of 0 is then changed to a peer disconnect.
  if (!IsConnectionReady()) {
    TextString kept(LastErrorText);
    if (Socket != plat::kInvalidSocket) SetConnected(false, 0);
    SetLastErrorText(kept.CStr());
    if (result == 0) result = kResultPeerDisconnected;
  }
  TimeoutDeadline = deadline;
  TimeoutArmedAt = armedAt;
  return result;
}

int TCPClient::CopyTLSSettings(const TCPConnection& other) {
  const auto* client = dynamic_cast<const TCPClient*>(&other);
  if (!client) return 0;
  const int rc = Engine.CopyConfiguration(client->Engine);
  // The engine must report to this connection, so its owner is pointed at this object's link
  // whatever the copy brought along.
  Engine.owner = &EngineLink;
  TLSActive = 1;
  return rc;
}

// The pointer is borrowed from the engine and must not be freed. It leads to the RSA key if that
// has a private part and otherwise to the EC key; the void type does not tell which, so the caller
// has to know. Null means no own certificate.
void* TCPClient::GetSSLCertKey() {
  if (Engine.ownCertificate.IsEmpty()) return nullptr;
  return Engine.ownRSAKey.HasPrivateKey() ? static_cast<void*>(&Engine.ownRSAKey)
                                          : static_cast<void*>(&Engine.ownECKey);
}

// ---- the handshake's reports

int TCPClient::StoreNegotiatedParameters() {
  const NegotiatedParameters& n = Engine.negotiated;
  SSLNegotiatedKeySize = static_cast<uint32_t>(n.keySize);
  SSLNegotiatedKeyExchangeSize = static_cast<uint32_t>(n.keyExchangeSize);
  int rc = SSLNegotiatedVersion.AssignString(n.version);
  if (!rc) rc = SSLNegotiatedCipher.AssignString(n.cipher);
  if (!rc) rc = SSLNegotiatedCipherSuite.AssignString(n.cipherSuite);
  if (!rc) rc = SSLNegotiatedKeyExchange.AssignString(n.keyExchange);
  return rc;
}

// The order matters to the host: the negotiated values are stored before any event, so handlers
// can read them, and the connected event comes before reading is turned on and before the
// ready-to-send event.
int TCPClient::OnHandshakeComplete() {
  StoreNegotiatedParameters();
  NegotiatedALPNText.AssignString(Engine.negotiatedAlpn);
  FireConnectionStatusEvent("SSL handshake complete.", 0, "OK");
  FireConnectedCode(0);
  ReadyToSend = 1;
  TCPConnection::SetAcceptData(AcceptDataRequest != 0);
  FireReadyToSendThunk();
  return 0;
}

int TCPClient::AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate,
                                           const char* statusText, int& accept) {
  X509Certificate decoded;
  DecodeCertificateBytes(certificate, decoded);
  const char* chain = chainText ? chainText : "";
  int32_t length = 0;
  while (chain[length]) ++length;
  // The verdict so far goes in as the default answer, so a handler that leaves it alone confirms
  // it. Any nonzero answer becomes 1, for example -1.
  int answer = accept;
  OnServerCertificateRaw(chain, length, decoded.tbs.subjectText.CStr(),
                         decoded.tbs.issuerText.CStr(), statusText ? statusText : "", &answer);
  accept = answer ? 1 : 0;
  return 0;
}

// ---- bytes in

int TCPClient::OnDataReceived(const char* data, uint32_t n, int lineEnded) {
  // Routes the socket's bytes three ways: to the platform path, straight to the host while no TLS
  // session has begun, or to the own engine. The line mark belongs to plain data only, so neither
  // TLS path gets it.
  if (TLSActive && PlatformTLSOn) return OnHandshakeData(data, n);
  if (!TLSActive || Engine.tlsState == 0) return FireDataInThunk(data, n, lineEnded);
  return ReceiveTLSData(data, n);
}

int TCPClient::ReceiveTLSData(const char* data, uint32_t n) {
  const int rc =
      Engine.ReceiveData(reinterpret_cast<const uint8_t*>(data), static_cast<int32_t>(n));
  if (rc == 0) return 0;
  if (AsyncErrorCode == 0) SetTLSErrorText(rc, LastErrorText.CStr());
  // The engine has said what it had to (a fatal alert): no close_notify follows it. The
  // connection ends here; the receive loop finishes the close it defers.
  Engine.suppressAlerts = 1;
  // A finished session does not go through SetConnected here: that would flush, could be refused
  // under Linger and would run another receive pass on a stream that has just failed. Both
  // branches deal with the error fully, so the method returns 0.
  if (Engine.tlsState != 2) {
    SetConnected(false, rc);
  } else {
    Engine.OnDisconnect(rc, false);
    Close(rc);
  }
  return 0;
}

int TCPClient::DeliverDecryptedData(const char* data, uint32_t n) {
  // Without a delimiter, with nothing waiting and room for all of it, the plaintext would pass
  // through the holding and the buffer only to go on at once as one piece: it goes on from
  // where it lies (a download then copies each byte once less, twice less).
  if (n && AcceptData && DecryptedHolding.IsEmpty() && DecryptedBuffer.Length() == 0 &&
      n <= DecryptedBuffer.Capacity() && !DecryptedBuffer.IsLineMode()) {
    const char* terminator = nullptr;
    uint32_t terminatorLength = 0;
    DecryptedBuffer.GetTerminator(&terminator, &terminatorLength);
    if (terminatorLength == 0) return FireDataInThunk(data, n, 0);
  }
  // Plaintext that cannot be stored would leave a gap in the stream, so the connection is closed
  // rather than continued.
  if (n && DecryptedHolding.Append(data, static_cast<int32_t>(n)) != 0) {
    FireErrorEvent(kResultOutOfMemory, "Out of memory [ssllb]. Aborting connection.");
    Close(kResultOutOfMemory);
    return kResultOutOfMemory;
  }
  return DrainDecrypted();
}

// Moves plaintext from DecryptedHolding, which grows as needed, through DecryptedBuffer, which has
// limited room and finds the units. With 10000 bytes waiting and an empty buffer of 4096, the
// rounds move 4096, 4096 and 1808. It ends when the holding is used up, the host stops accepting
// or a handler returns an error.
int TCPClient::DrainDecrypted() {
  int32_t taken = 0;
  int result = 0;
  const char* terminator = nullptr;
  uint32_t terminatorLength = 0;
  DecryptedBuffer.GetTerminator(&terminator, &terminatorLength);
  // Without a delimiter the data is no unit of its own: it goes on as it comes, marked so.
  const bool units = terminatorLength != 0 || DecryptedBuffer.IsLineMode();
  for (;;) {
    const char* unit = nullptr;
    uint32_t length = 0;
    // AcceptData is read again before each unit because the handler just called may have turned it
    // off. The remaining units then stay in the buffer for the next drain.
    while (units && AcceptData && DecryptedBuffer.ReadToken(&unit, &length)) {
      result = FireDataInThunk(unit, length, 1);
      if (result) break;
    }
    if (result || !AcceptData) break;
    // Room freed by the units just read counts only after compacting, so this comes before the
    // space is measured.
    DecryptedBuffer.Compact();
    char* space = nullptr;
    uint32_t room = 0;
    DecryptedBuffer.GetWriteSpace(&space, &room);
    const uint32_t waiting = static_cast<uint32_t>(DecryptedHolding.Length() - taken);
    length = 0;  // all there is
    // For example, an unfinished line of 3900 bytes in a buffer of 4096 leaves 196 free, below
    // 256. It goes to the host marked 0, and the line's end follows later as a unit marked 1.
    if ((!units || room < kMinimumRoom) && DecryptedBuffer.ReadAvailable(&unit, &length)) {
      // No unit can end in what is left, or there is none to look for: it goes on as it is.
      result = FireDataInThunk(unit, length, 0);
      if (result) break;
      continue;
    }
    if (waiting == 0 || room == 0) break;
    const uint32_t move = waiting < room ? waiting : room;
    std::memcpy(space, DecryptedHolding.CStr() + taken, move);
    DecryptedBuffer.Commit(move);
    taken += static_cast<int32_t>(move);
  }
  // The holding is shortened once, not in each round, which saves moving the remainder again and
  // again. This also runs after a handler's error, as the counted bytes are already in the buffer
  // and would otherwise be delivered twice.
  if (taken) DecryptedHolding.Erase(0, taken);
  return result;
}

int TCPClient::OnReceive(int mode) {
  // Plaintext held while the host was not accepting is older than anything the socket brings now,
  // so it goes out first. The peer may also send nothing more, and then no new data would prompt
  // its delivery.
  if (TLSActive && AcceptData && IsConnectionReady()) {
    if (int rc = DrainDecrypted()) return rc;
  }
  return TCPConnection::OnReceive(mode);
}

// ---- bytes out

int TCPClient::FlushPartialRecord() {
  return PartialRecord.Flush(*this);
}

int TCPClient::SendTLSData(const void* data, uint32_t n) {
  if (PlatformTLSOn) return SChannelSend(data, n);
  int32_t sent = 0;
  // TLS records must reach the peer whole and in order, so the rest of an earlier record goes
  // first. If that blocks, nothing of the new data is encrypted and LastSentCount becomes 0.
  int rc = FlushPartialRecord();
  if (rc == 0) {
    rc = Engine.SendApplicationData(static_cast<const uint8_t*>(data), static_cast<int32_t>(n),
                                    sent);
  }
  LastSentCount = static_cast<uint32_t>(sent);
  if (rc == kResultWouldBlock) ReadyToSend = 0;
  return rc;
}

int TCPClient::SendData(const void* data, uint32_t n) {
  if (!TLSActive) return TCPConnection::SendData(data, n);
  LastSentCount = 0;
  // During the platform handshake a send is answered as by a full socket, so the caller waits and
  // tries again. During the own engine's handshake the readiness test below answers "not
  // connected" instead.
  if (PlatformTLSOn && PlatformHandshaking) {
    ReadyToSend = 0;
    plat::SetSocketLastError(plat::kWsaEWouldBlock);
    return plat::kWsaEWouldBlock;
  }
  if (!IsConnectionReady()) {
    plat::SetSocketLastError(plat::kWsaENotConn);
    return plat::kWsaENotConn;
  }
  return SendTLSData(data, n);
}

int TCPClient::FlushTLSData() {
  if (PlatformTLSOn) return SendRawQueued(nullptr, 0);
  int rc = FlushPartialRecord();
  if (rc == 0) rc = Engine.FlushPendingOutput();
  return rc;
}

int TCPClient::OnWritable() {
  // Leftover TLS bytes use the writable socket first, during the handshake as well. The host hears
  // that it can send only when they no longer block and the connection is ready.
  if (TLSActive && (Engine.tlsState != 0 || PlatformTLSOn) && FlushTLSData() == kResultWouldBlock)
    return 0;
  if (Connected && IsConnectionReady()) return FireReadyToSendThunk();
  return 0;
}

// ---- line settings

int TCPClient::SetEOL(const void* bytes, uint32_t length) {
  if (!TLSActive) return TCPConnection::SetEOL(bytes, length);
  SetLastErrorText("");
  if (length > 65535 || !DecryptedBuffer.SetTerminator(bytes, length))
    return SetErrorAndReturn(kResultOutOfMemory, kTextOutOfMemory);
  // A new delimiter can complete units in data already held: text waiting for CRLF may contain
  // whole lines once the delimiter is LF. They are delivered now instead of with the next receive.
  if (IsConnectionReady()) return DrainDecrypted();
  return 0;
}

// Under TLS the socket's own buffer carries encrypted bytes, so lines are looked for in
// DecryptedBuffer. Unlike SetEOL this does not drain; the mode takes effect at the next delivery.
int TCPClient::SetLineMode(bool on) {
  (TLSActive ? DecryptedBuffer : Buffer).SetLineMode(on);
  return 0;
}

}  // namespace tavrel

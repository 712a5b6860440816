/*
 * Holds the engine's life cycle and its link to the owner: defaults, configuration copying, the
 * start and end of a handshake, version checks and the entry to key derivation. tlsState steers
 * it: 0 is idle, 1 is handshaking and 2 is established. StartHandshake enters state 1,
 * OnHandshakeComplete moves to 2 and OnDisconnect returns to 0. Reports, certificate questions and
 * data are forwarded to owner, and each of those calls copes with a null owner. Reset sets
 * defaults, while StartHandshake clears only what belongs to one handshake, so the configuration
 * survives it.
 */
#include "tls/tls_engine.h"

#include <cstdio>

#include "tls/key_derivation.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"

namespace tavrel {

// Each engine starts with a cache of its own; CopyConfiguration replaces it with the other
// engine's, and the shared pointer keeps that cache alive as long as one engine uses it.
TLSEngine::TLSEngine() : sessionCache(std::make_shared<SessionCache>()) {}
TLSEngine::~TLSEngine() = default;

// The engine's own certificates and keys, the saved session and the session cache are not assigned
// here, so they outlast a reset.
void TLSEngine::Reset(TLSTransport* newOwner, int32_t newRole) {
  owner = newOwner;
  role = newRole;
  requireClientCertificate = allowWeakParameters = 0;
  reuseSession = readWholeChain = allowRenegotiation = 1;
  resumed = debugDump = tls13 = tlsState = securityFlags = 0;
  // All sixteen low bits are set, so each version whose mask bits lie within them counts as
  // enabled. IsVersionAcceptable applies its own limits on top.
  enabledProtocols = 0xFFFF;
  preferredDHBits = 2048;
  handshakeState = renegotiating = 0;
  pendingInput.Clear();
  signatureAlgorithms12.AssignCStr(kDefaultTLS12SignatureAlgorithms);
  supportedGroups12.AssignCStr(kDefaultTLS12SupportedGroups);
  signatureSchemes13.AssignCStr(kDefaultTLS13SignatureAlgorithms);
  supportedGroups13.AssignCStr(kDefaultTLS13SupportedGroups);
  keyShareGroups13.AssignCStr(kDefaultTLS13KeyShareGroups);
  alpnProtocols.Clear();
  serverName.Clear();
  enabledCipherSuites.AssignCStr("*");
  pendingHandshake.Clear();
  negotiatedAlpn.Clear();
  lastFailureText.Clear();
  offeredExtensions.Clear();
  secureRenegotiation = peerSecureRenegotiation = 0;
  clientVerifyData.Clear();
  serverVerifyData.Clear();
  useExtendedMasterSecret = 1;
  extendedMasterSecret = 0;
  current.Reset();
  pending.Reset();
  // The role is written after both states are reset, so that a reset can't undo it. StartHandshake
  // keeps the same order.
  current.isClient = pending.isClient = newRole;
  current.keyExchange.isClient = pending.keyExchange.isClient = newRole;
  secrets13.Clear();
  resumptionSecret.Clear();
  ticketNonce.Clear();
  pskAccepted = earlyDataInUse = 0;
  collectingFlight = false;
  outputBatch.Clear();
  transcript.Clear();
  unsentOutput.Clear();
  suppressAlerts = 0;
  handshakeFragmentLimit = kMaxPlaintextLength;
  warningAlertsInARow = 0;
  changeCipherSpecDue = 0;
}

int TLSEngine::SetEnabledCipherSuites(const char* text) {
  // Null and empty text both mean the wildcard. The list is stored in upper case, so callers may
  // write suite names in either case.
  int rc = enabledCipherSuites.AssignCStr(text && *text ? text : "*");
  return rc ? rc : enabledCipherSuites.ToUpper();
}

// Makes this engine behave like other, with its role, options, certificates, saved session and
// cache. The owner and the progress of a handshake are not taken over. The first failed copy skips
// the remaining guarded copies, while plain fields are still assigned; a nonzero result therefore
// means a partly configured engine.
int TLSEngine::CopyConfiguration(const TLSEngine& other) {
  role = other.role;
  requireClientCertificate = other.requireClientCertificate;
  allowWeakParameters = other.allowWeakParameters;
  reuseSession = other.reuseSession;
  readWholeChain = other.readWholeChain;
  allowRenegotiation = other.allowRenegotiation;
  debugDump = other.debugDump;
  securityFlags = other.securityFlags;
  revocationFlags = other.revocationFlags;
  enabledProtocols = other.enabledProtocols;
  preferredDHBits = other.preferredDHBits;
  useExtendedMasterSecret = other.useExtendedMasterSecret;
  maxEarlyDataSize = other.maxEarlyDataSize;
  logPackets = other.logPackets;
  maskSensitiveData = other.maskSensitiveData;
  suppressAlerts = other.suppressAlerts;
  handshakeFragmentLimit = other.handshakeFragmentLimit;
  environment = other.environment;
  // from and to are paired by index, so a new setting needs a line at the same position in both
  // lists. The loop below takes its bound from to.
  const TextString* from[] = {&other.signatureAlgorithms12,
                              &other.supportedGroups12,
                              &other.signatureSchemes13,
                              &other.supportedGroups13,
                              &other.keyShareGroups13,
                              &other.alpnProtocols,
                              &other.serverName,
                              &other.enabledCipherSuites,
                              &other.keyLogFile};
  TextString* to[] = {&signatureAlgorithms12,
                      &supportedGroups12,
                      &signatureSchemes13,
                      &supportedGroups13,
                      &keyShareGroups13,
                      &alpnProtocols,
                      &serverName,
                      &enabledCipherSuites,
                      &keyLogFile};
  int rc = 0;
  for (size_t i = 0; !rc && i < sizeof to / sizeof to[0]; ++i) rc = to[i]->AssignString(*from[i]);
  if (!rc) rc = current.Copy(other.current, true);
  if (!rc) rc = pending.Copy(other.pending, true);
  if (!rc) rc = ownRSAKey.Copy(other.ownRSAKey);
  if (!rc) rc = ownECKey.Copy(other.ownECKey);
  if (!rc) rc = ownSigningCertificate.Copy(other.ownSigningCertificate);
  if (!rc) rc = ownCertificate.AssignString(other.ownCertificate);
  if (!rc) rc = ownIntermediates.AssignString(other.ownIntermediates);
  if (!rc) rc = serverCACerts.AssignString(other.serverCACerts);
  if (!rc) rc = caCerts.AssignString(other.caCerts);
  if (!rc) rc = caFilePaths.AssignString(other.caFilePaths);
  if (!rc) rc = excludedCACerts.AssignString(other.excludedCACerts);
  if (!rc) rc = acceptedServerCert.AssignString(other.acceptedServerCert);
  if (!rc) rc = session.sessionId.AssignString(other.session.sessionId);
  if (!rc) rc = session.masterSecret.AssignString(other.session.masterSecret);
  if (!rc) rc = session.serverName.AssignString(other.session.serverName);
  session.version = other.session.version;
  session.cipherSuite = other.session.cipherSuite;
  session.extendedMasterSecret = other.session.extendedMasterSecret;
  if (!rc) rc = session.ticket.AssignString(other.session.ticket);
  if (!rc) rc = session.CopyTicket13(other.session);
  // Accepted connections resume the sessions of every other connection of their server.
  sessionCache = other.sessionCache;
  // These buffers belong to one connection and must start empty, whatever was in them.
  transcript.Clear();
  pendingHandshake.Clear();
  pendingInput.Clear();
  return rc;
}

int TLSEngine::StartHandshake() {
  // Keys and parameters of an earlier connection must be gone before the first message; both
  // states then need the role again.
  current.Reset();
  pending.Reset();
  current.isClient = pending.isClient = role;
  tls13 = 0;
  // State 1 is set before anything is sent, so a failure inside SendClientHello is already
  // recorded as a handshake failure by Fail.
  tlsState = 1;
  handshakeState = role ? 0 : kHandshakeStateAwaitClientHello;
  negotiatedAlpn.Clear();
  transcript.Clear();
  pendingInput.Clear();
  pendingHandshake.Clear();
  changeCipherSpecDue = 0;
  secureRenegotiation = allowRenegotiation;
  secrets13.Clear();
  pskAccepted = earlyDataInUse = 0;
  earlyDataSkipLimit = earlyDataSkipped = 0;
  warningAlertsInARow = 0;
  helloRetrySent = 0;
  // A server has nothing to send yet and waits for the ClientHello; a client goes on to send its
  // own.
  if (!role) return 0;
  ReportStatus("Socket connection established.");
  return SendClientHello();
}

void TLSEngine::OnDisconnect(int code, bool remote) {
  (void)code;
  // A second call for the same connection ends here, so neither the error nor the closing alert is
  // repeated.
  if (tlsState == 0) return;
  // Only a client cut off by its peer reports an error during the handshake. A server, or a local
  // close, passes through to the cleanup silently.
  if (tlsState == 1 && role && remote) {
    if (!lastFailureText.IsEmpty()) {
      // The failure that ended the handshake was reported already; it stays the error text.
      TextString kept(lastFailureText);
      // This goes straight to the owner because the engine's own Fail would call ReportError
      // again. The copy keeps the text intact should the owner's handler lead back into this
      // engine and change lastFailureText.
      if (owner) owner->Fail(kResultTLSProtocol, kept.CStr());
    } else {
      Fail(kResultTLSProtocol, "Remote host disconnected during SSL negotiation.");
    }
  } else if (tlsState == 2) {
    // The alert has to go out before the state drops to 0 and unsentOutput is discarded below.
    SendAlert(kAlertWarning, kAlertCloseNotify);
  }
  tlsState = 0;
  pendingInput.Clear();
  pendingHandshake.Clear();
  unsentOutput.Clear();
}

// ---- TLSTransport, forwarded to the owner

int TLSEngine::ReportError(int code, const char* text) {
  return owner ? owner->ReportError(code, text) : 0;
}

int TLSEngine::ReportStatus(const char* text) {
  return owner ? owner->ReportStatus(text) : 0;
}

int TLSEngine::AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate,
                                           int statusCode, const char* statusText, int& accept) {
  // The host starts from the verdict and sees the code before a failure's text.
  accept = statusCode == 0 ? 1 : 0;
  TextString text;
  if (statusCode != 0) {
    char code[24];
    // Status 26 puts "[0x1a] " in front of the text. Status 0 gets no prefix.
    std::snprintf(code, sizeof code, "[0x%x] ", static_cast<unsigned>(statusCode));
    text.AssignCStr(code);
  }
  text.AppendCStr(statusText ? statusText : "");
  return owner ? owner->AuthenticatePeerCertificate(chainText, certificate, statusCode, text.CStr(),
                                                    accept)
               : 0;
}

// Writes a label and, when there is data, rows of 16 bytes in hex followed by the same bytes as
// text. Null or empty data leaves just the label.
void TLSEngine::DumpHex(const char* label, const uint8_t* data, int32_t length) {
  if (!debugDump) return;
  TextString text;
  text.AssignCStr("==");
  text.AppendCStr(label);
  if (data && length > 0) {
    char head[32];
    std::snprintf(head, sizeof head, "==(%d bytes)\r\n", static_cast<int>(length));
    text.AppendCStr(head);
    for (int32_t line = 0; line < length; line += 16) {
      const int32_t n = length - line < 16 ? length - line : 16;
      for (int32_t i = 0; i < n; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", data[line + i]);
        text.AppendCStr(hex);
      }
      // The padding replaces the missing hex cells, so the text column lines up on a short last
      // row: with 5 bytes, 15 characters of hex and 3 * 11 + 4 = 37 spaces reach column 52, as 48
      // + 4 do on a full row.
      text.AppendRepeated(' ', 3 * (16 - n) + 4);
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = data[line + i];
        // Control characters become dots so they can't break the layout; bytes from 128 up are
        // written unchanged.
        text.AppendByte(c < 32 || c == 127 ? '.' : c);
      }
      text.AppendCStr("\r\n");
    }
  }
  ReportStatus(text.CStr());
}

int TLSEngine::WriteTransport(const uint8_t* data, int32_t length) {
  return owner ? owner->WriteTransport(data, length) : 0;
}

int TLSEngine::Fail(int code, const char* text) {
  // The error is reported first and then passed to the owner, whose return value replaces code.
  // Without an owner the caller gets code back.
  ReportError(code, text);
  // Only the first failure of a handshake is kept, since later ones tend to be its consequences.
  // OnDisconnect uses the kept text as the reason for the lost connection.
  if (tlsState == 1 && lastFailureText.IsEmpty()) lastFailureText.AssignCStr(text ? text : "");
  return owner ? owner->Fail(code, text) : code;
}

int TLSEngine::FailKeyExchangeKey(int code) {
  char text[80];
  std::snprintf(text, sizeof text, "Could not generate the key exchange key pair (error 0x%X).",
                static_cast<unsigned>(code));
  return Fail(code, text);
}

int TLSEngine::OnHandshakeComplete(int code) {
  // The state changes before the owner is told, so an owner that calls back into the engine from
  // its handler finds the connection established.
  tlsState = 2;
  lastFailureText.Clear();
  return owner ? owner->OnHandshakeComplete(code) : 0;
}

int TLSEngine::DeliverApplicationData(const uint8_t* data, int32_t length) {
  return owner ? owner->DeliverApplicationData(data, length) : 0;
}

int TLSEngine::RequestServerCertificate(const char* offeredSuites, const char* offeredAlgorithms,
                                        int& storeType, ByteString& store, ByteString& password,
                                        ByteString& subject) {
  return owner ? owner->RequestServerCertificate(offeredSuites, offeredAlgorithms, storeType, store,
                                                 password, subject)
               : 0;
}

// ---- versions

bool TLSEngine::IsVersionEnabled(uint16_t version) const {
  // A version without mask bits gives 0, and the test for it is needed because (mask & 0) == 0
  // would count an unknown version as enabled. Where a version has several bits, all of them must
  // be set.
  const int32_t bits = ProtocolMaskBits(version);
  return bits != 0 && (enabledProtocols & bits) == bits;
}

bool TLSEngine::IsVersionAcceptable(uint16_t version) const {
  // SSL 3.0 stays refused whatever the mask says.
  if (version >= kVersionTLS10 && version <= kVersionTLS12 && IsVersionEnabled(version)) {
    return true;
  }
  // TLS 1.3 hellos carry the TLS 1.2 number in their version field, so 1.2 has to pass here even
  // when only 1.3 is enabled.
  return IsVersionEnabled(kVersionTLS13) && (version == kVersionTLS12 || version == kVersionTLS13);
}

uint16_t TLSEngine::HighestEnabledVersion() {
  // TLS 1.3 is answered with the 1.2 number for the same reason, so a caller can't tell from this
  // value whether 1.3 is enabled. With nothing usable enabled, the failure is reported here and 0
  // returned.
  if (IsVersionEnabled(kVersionTLS12) || IsVersionEnabled(kVersionTLS13)) return kVersionTLS12;
  if (IsVersionEnabled(kVersionTLS11)) return kVersionTLS11;
  if (IsVersionEnabled(kVersionTLS10)) return kVersionTLS10;
  Fail(kResultTLSUnsupported, "No supported protocol versions enabled");
  return 0;
}

uint16_t TLSEngine::LowestEnabledVersion() {
  // With only TLS 1.3 enabled this gives 1.2, the same as HighestEnabledVersion.
  if (IsVersionEnabled(kVersionTLS10)) return kVersionTLS10;
  if (IsVersionEnabled(kVersionTLS11)) return kVersionTLS11;
  if (IsVersionEnabled(kVersionTLS12) || IsVersionEnabled(kVersionTLS13)) return kVersionTLS12;
  Fail(kResultTLSUnsupported, "No supported protocol versions enabled");
  return 0;
}

void TLSEngine::SelectedVersionText(uint16_t version, TextString& out) {
  out.AssignCStr("Selected TLS Version: ");
  // A version without mask bits is shown by its number, so an unexpected choice by the peer is
  // still readable in the log.
  if (ProtocolMaskBits(version)) {
    out.AppendCStr(TLSVersionName(version));
  } else {
    out.AppendCStr("Unknown (");
    out.AppendInt(version);
    out.AppendCStr(")");
  }
}

void TLSEngine::EnabledVersionsText(TextString& out) const {
  out.AssignCStr("Enabling TLS versions: ");
  static constexpr uint16_t kOrder[] = {kVersionTLS13, kVersionTLS12, kVersionTLS11, kVersionTLS10};
  // Newest first, and each name brings its own trailing space. The text follows the mask alone, so
  // SSL 3.0 is listed when its bits are set although IsVersionAcceptable refuses it.
  for (uint16_t v : kOrder) {
    if (IsVersionEnabled(v)) {
      out.AppendCStr(TLSVersionName(v));
      out.AppendCStr(" ");
    }
  }
  if (IsVersionEnabled(kVersionSSL30)) out.AppendCStr("SSL3.0");
}

// ---- key derivation

int TLSEngine::ComputeMasterSecret(const uint8_t* preMaster, int32_t length) {
  // The extended form binds the secret to the handshake messages, so transcript must already run
  // through the ClientKeyExchange when this is called. SSL 3.0 uses the plain form even if the
  // flag is set.
  const bool extended = pending.version >= kVersionTLS10 && extendedMasterSecret;
  if (extended) ReportStatus("Use extended master secret");
  int rc = DeriveMasterSecret(pending, preMaster, length, extended, transcript);
  if (rc) return rc;
  // The master secret is written out only when a key log file is configured, under the client
  // random that identifies the connection. A failed write fails the derivation.
  if (!keyLogFile.IsEmpty()) {
    rc = WriteKeyLogLine("CLIENT_RANDOM", pending.clientRandom, pending.masterSecret);
    if (rc) return rc;
  }
  ReportStatus("Master Secret Key generated");
  return 0;
}

int TLSEngine::DeriveKeyBlock(ConnectionState& state) {
  // The namespace is needed: inside the class the bare name would find this method and call it
  // without end.
  return tavrel::DeriveKeyBlock(state);
}

int TLSEngine::RandomWithTime(int32_t length, ByteString& out) {
  int rc = out.SetLength(length);
  if (!rc) rc = Environment().Random(out.Bytes(), length);
  // At four bytes or fewer the time would leave no randomness, so short values stay fully random.
  if (rc || length < 5) return rc;
  const uint32_t now = Environment().UnixTime();
  // The time goes over the first four bytes, highest byte first: 0x01020304 is stored as 01 02 03
  // 04. A 32-byte value keeps 28 random bytes.
  for (int i = 0; i < 4; ++i) out.Bytes()[i] = static_cast<uint8_t>(now >> (24 - 8 * i));
  return 0;
}

}  // namespace tavrel

// The TLS 1.3 server's reading of a ClientHello: the version (a client without TLS 1.3 goes to
// the TLS 1.0-1.2 server), suite, signature scheme and group, and a HelloRetryRequest when the
// client sent no share the server accepts.
#include <cstdio>

#include "tls/handshake/certificate_message.h"
#include "tls/handshake/server_choice.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

constexpr uint8_t kAlertMissingExtension = 109;
constexpr uint8_t kHelloRetryRandom[32] = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

bool Listed(const std::vector<uint16_t>& list, uint16_t code) {
  for (uint16_t c : list) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

int TLSEngine::OnClientHelloTLS13(const uint8_t* body, int32_t length) {
  const bool retry = helloRetrySent != 0;
  if (handshakeState != kHandshakeStateAwaitClientHello || role) {
    // No renegotiation exists in TLS 1.3; a TLS 1.2 connection goes its own way.
    if (handshakeState == 10 && !tls13) return OnClientHello(body, length);
    return OnUnexpectedMessage("ClientHello");
  }
  tls13 = 1;
  tls13Unavailable = 0;
  ClientHelloInfo hello;
  if (const int alert = ReadClientHello(body, length, hello)) {
    SendFatalAlert(static_cast<uint8_t>(alert), nullptr);
    return -1;
  }
  const bool onlyTLS13 = (enabledProtocols & 0xFFFF) == kProtocolMaskTLS13;
  if (onlyTLS13 && hello.version >= kVersionSSL30 && !hello.extensions.Has(kExtSupportedVersions)) {
    // A client that cannot speak TLS 1.3 at all.
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported, "Could not agree on tls version. Only tls 1.3 is accepted.");
  }
  uint16_t version = 0;
  if (int rc = NegotiateVersion(hello, false, version)) return rc;
  if (version != kVersionTLS13) {
    tls13 = 0;
    if (retry) return OnUnexpectedMessage("ClientHello");
    if (onlyTLS13) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSUnsupported,
                  "Could not agree on tls version. Only tls 1.3 is accepted.");
    }
    return OnClientHello(body, length);
  }
  if (const uint8_t alert = CheckClientHelloExtensions(hello, true)) {
    SendFatalAlert(alert, nullptr);
    return -1;
  }
  std::vector<uint16_t> clientGroups;
  if (const TLSExtension* ext = hello.extensions.Find(kExtSupportedGroups)) {
    ReadUInt16List(*ext, clientGroups);
  }
  AcceptedGroups(clientGroups, supportedGroups13.CStr(), acceptedGroups);
  const ServerKeyKind key = OwnKeyKind(ownRSAKey, ownECKey, ownCertificate);
  CipherSuiteInfo suite;
  if (SelectCipherSuite(hello.cipherSuites, key, &acceptedGroups, enabledCipherSuites.CStr(), false,
                        allowWeakParameters != 0, true, version, suite) != 0) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported, "Could not agree on a cipher suite");
  }
  if (suite.minVersion != kVersionTLS13) {
    ReportStatus("No TLS1.3 cipher suite is selected, disable TLS1.3");
    tls13 = 0;
    tls13Unavailable = 1;
    if (retry) return OnUnexpectedMessage("ClientHello");
    return OnClientHello(body, length);
  }

  TextString line;
  EnabledVersionsText(line);
  ReportStatus(line.CStr());
  if (!retry) {
    resumed = 0;
    extendedMasterSecret = 0;
    clientMessagesSeen = 0;
    peerSentCertificate = 0;
    certificateRequested = 0;
    localSignatureScheme.Clear();
    remoteSignatureScheme.Clear();
    if (int rc = PreparePendingState()) return rc;
  }
  pending.clientVersion = hello.version;
  pending.version = kVersionTLS13;
  int rc = pending.clientRandom.AssignString(hello.random);
  if (!rc) rc = offeredExtensions.CopyFrom(hello.extensions);
  if (rc) return rc;
  offeredSuites = hello.cipherSuites;
  if (hello.compressionMethods.size() != 1 || hello.compressionMethods[0] != 0) {
    // RFC 8446 4.1.2: exactly the one null method.
    SendFatalAlert(kAlertIllegalParameter, nullptr);
    return Fail(kResultTLSUnsupported, "Could not agree on a compression method");
  }

  // Key shares: one per group, each of a group the client lists. A (EC)DHE offer has both
  // extensions; supported_groups alone asks for no retry but is incomplete (RFC 8446 9.2).
  std::vector<uint16_t> shareGroups;
  std::vector<ByteString> shareKeys;
  if (hello.extensions.Has(kExtSupportedGroups) && !hello.extensions.Has(kExtKeyShare)) {
    SendFatalAlert(kAlertMissingExtension, nullptr);
    return Fail(kResultTLSProtocol, "The ClientHello has supported_groups without key_share");
  }
  if (const TLSExtension* ext = hello.extensions.Find(kExtKeyShare)) {
    WireReader in(ext->data);
    ByteString list;
    if (!in.ReadVector(2, list) || in.Remaining() != 0) {
      SendFatalAlert(kAlertDecodeError, nullptr);
      return -1;
    }
    WireReader entries(list);
    while (entries.Remaining() > 0) {
      uint16_t group = 0;
      ByteString share;
      if (ReadKeyShareEntry(entries, group, share)) {
        SendFatalAlert(kAlertDecodeError, nullptr);
        return -1;
      }
      // An empty share is no value of any group (RFC 8446 4.2.8).
      if (share.IsEmpty() || Listed(shareGroups, group) || !Listed(clientGroups, group)) {
        SendFatalAlert(kAlertIllegalParameter, nullptr);
        return -1;
      }
      shareGroups.push_back(group);
      shareKeys.push_back(std::move(share));
    }
  }
  // A ticket of this server resumes the session.
  ReadServerNameOf(hello, clientServerName);
  selectedIdentity = -1;
  pskAccepted = 0;
  earlyDataInUse = 0;
  ticketEarlyDataLimit = 0;
  earlyDataReceived = 0;
  // Early data comes only before the first ClientHello's answer.
  earlyDataSkipLimit = earlyDataSkipped = 0;
  resumptionSecret.Clear();
  ticketNonce.Clear();
  if (const TLSExtension* psk = hello.extensions.Find(kExtPreSharedKey)) {
    if (hello.extensions.At(hello.extensions.Count() - 1).type != kExtPreSharedKey) {
      SendFatalAlert(kAlertIllegalParameter, nullptr);
      return -1;
    }
    bool dheMode = false;
    if (const TLSExtension* modes = hello.extensions.Find(kExtPSKKeyExchangeModes)) {
      for (int32_t i = 1; i < modes->data.Length(); ++i) dheMode |= modes->data.Bytes()[i] == 1;
    }
    if (dheMode) {
      if ((rc = ProcessPreSharedKey(*psk, suite, selectedIdentity))) return rc;
      if (selectedIdentity >= 0) {
        pskAccepted = 1;
        resumed = 1;
        ReportStatus("Resuming previous SSL session.");
        // 0-RTT only on the first ClientHello, with a ticket issued under a limit, and only
        // while the server still allows it.
        earlyDataInUse = !retry && hello.extensions.Has(kExtEarlyData) &&
                         ticketEarlyDataLimit >= 1 && maxEarlyDataSize >= 1;
      }
    }
  }
  // Early data not taken is passed over, as much of it as the ticket or this server allows.
  const bool earlyDataOffered = !retry && hello.extensions.Has(kExtEarlyData);
  const uint32_t earlyDataAllowed = RejectedEarlyDataLimit(ticketEarlyDataLimit, maxEarlyDataSize);
  if (earlyDataOffered && !earlyDataInUse) earlyDataSkipLimit = earlyDataAllowed;
  TextString offeredAlgorithms;
  std::vector<uint16_t> clientSchemes;
  const TLSExtension* schemes = hello.extensions.Find(kExtSignatureAlgorithms);
  if (schemes) {
    ReadUInt16List(*schemes, clientSchemes);
    ReadSignatureSchemeNames(*schemes, offeredAlgorithms);
  }
  if (hello.extensions.Has(kExtExtendedMasterSecret) && useExtendedMasterSecret) {
    extendedMasterSecret = 1;
  }
  {
    TextString suiteNames;
    for (uint16_t id : hello.cipherSuites) {
      const CipherSuiteParameters* row = FindCatalogueSuite(id);
      if (!row) continue;
      if (!suiteNames.IsEmpty()) suiteNames.AppendCStr(",");
      suiteNames.AppendCStr(row->name);
    }
    int storeType = 0;
    ByteString store, password, subject;
    if ((rc = RequestServerCertificate(suiteNames.CStr(), offeredAlgorithms.CStr(), storeType,
                                       store, password, subject))) {
      return rc;
    }
  }

  // The signature scheme: the client's first one that the own key can make.
  if (!schemes) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return -1;
  }
  std::vector<uint16_t> usable;
  // Without a certificate of its own the server signs nothing.
  if (!ownCertificate.IsEmpty()) {
    UsableSignatureSchemes(ownCertificate, signatureSchemes13.CStr(), usable);
  }
  int32_t scheme = -1;
  for (uint16_t c : clientSchemes) {
    if (scheme < 0 && Listed(usable, c)) scheme = c;
  }
  if (scheme < 0 && !pskAccepted) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return -1;
  }
  pending.peerSignatureScheme = pending.ownSignatureScheme = scheme;
  char trace[96];
  std::snprintf(trace, sizeof trace, "Selected Tls13_PeerSignatureScheme:%s",
                scheme < 0 ? "" : SignatureSchemeName(scheme));
  ReportStatus(trace);
  std::snprintf(trace, sizeof trace, "Selected Tls13_OurSignatureScheme:%s",
                scheme < 0 ? "" : SignatureSchemeName(scheme));
  ReportStatus(trace);

  SelectedVersionText(version, line);
  ReportStatus(line.CStr());
  line.AssignCStr("Selected Cipher Suite: ");
  line.AppendString(suite.name);
  ReportStatus(line.CStr());
  if (acceptedGroups.empty()) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported, "Could not agree on a group");
  }
  int32_t share = -1;
  for (size_t i = 0; share < 0 && i < shareGroups.size(); ++i) {
    if (Listed(acceptedGroups, shareGroups[i])) share = static_cast<int32_t>(i);
  }
  if (share < 0) {
    if (retry) {
      SendFatalAlert(kAlertDecodeError, nullptr);
      return -1;
    }
    if ((rc = pending.sessionId.AssignString(hello.sessionId))) return rc;
    pending.readContext.suite = suite;
    pending.writeContext.suite = suite;
    pending.UpdatePRFHash();
    selectedGroup = acceptedGroups.front();
    if (earlyDataOffered) {
      earlyDataInUse = 0;
      earlyDataSkipLimit = earlyDataAllowed;
    }
    return SendHelloRetryRequest(suite.id, static_cast<uint16_t>(selectedGroup));
  }
  // After a HelloRetryRequest the hello must bring the group asked for and keep the suite
  // (RFC 8446 4.1.2, 4.1.4).
  if (retry && (shareGroups[static_cast<size_t>(share)] != selectedGroup ||
                suite.id != pending.readContext.suite.id)) {
    SendFatalAlert(kAlertIllegalParameter, nullptr);
    return -1;
  }
  selectedGroup = shareGroups[static_cast<size_t>(share)];
  {
    TextString name;
    NamedGroupName(selectedGroup, name);
    line.AssignCStr("Selected Group: ");
    line.AppendString(name);
    ReportStatus(line.CStr());
  }
  KeyExchangeParams& exchange = pending.keyExchange;
  ResetKeyExchange(exchange, 0);
  rc = SetKeyExchangeGroup(exchange, selectedGroup);
  if (rc) return rc;
  if ((rc = GenerateKeyShareKey(exchange)) != 0) return FailKeyExchangeKey(rc);
  const ByteString& peerShare = shareKeys[static_cast<size_t>(share)];
  // A finite-field share is exactly as long as p (RFC 8446 4.2.8.1); an EC share is agreed with
  // once here, so that a point off the curve or a small-order key is refused before the
  // ServerHello rather than after it (RFC 8446 4.2.8).
  const bool finiteField = !exchange.isECGroup && !exchange.isMLKEMGroup && !exchange.isHybridGroup;
  if ((finiteField && peerShare.Length() != (exchange.keyBits + 7) / 8) ||
      exchange.SetPeerPublicValue(peerShare.Bytes(), peerShare.Length()) != 0 ||
      exchange.CheckPeerValue() != 0) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Invalid key exchange value received");
  }
  if ((rc = pending.sessionId.AssignString(hello.sessionId))) return rc;
  pending.readContext.suite = suite;
  pending.writeContext.suite = suite;
  pending.UpdatePRFHash();
  return SendServerFlightTLS13();
}

int TLSEngine::SendHelloRetryRequest(uint32_t suite, uint16_t group) {
  // The transcript restarts from the hash of the first ClientHello (RFC 8446 4.4.1).
  ByteString hash;
  int rc = TranscriptHash(pending.prfHash, transcript.Bytes(), transcript.Length(), hash);
  if (rc) return rc;
  transcript.Clear();
  const uint8_t head[4] = {254, 0, 0, static_cast<uint8_t>(hash.Length())};
  rc = transcript.Append(head, 4);
  if (!rc) rc = transcript.AppendString(hash);
  ByteString message;
  if (!rc) rc = BeginHandshakeMessage(2, message);
  if (!rc) rc = AppendUInt(message, kVersionTLS12, 2);
  if (!rc) rc = message.Append(kHelloRetryRandom, 32);
  if (!rc) rc = AppendVector(message, pending.sessionId.Bytes(), pending.sessionId.Length(), 1);
  if (!rc) rc = AppendUInt(message, suite, 2);
  if (!rc) rc = AppendUInt(message, 0, 1);
  if (!rc) rc = AppendUInt(message, 12, 2);
  if (!rc) rc = AppendUInt(message, kExtKeyShare, 2);
  if (!rc) rc = AppendUInt(message, 2, 2);
  if (!rc) rc = AppendUInt(message, group, 2);
  if (!rc) rc = AppendUInt(message, kExtSupportedVersions, 2);
  if (!rc) rc = AppendUInt(message, 2, 2);
  if (!rc) rc = AppendUInt(message, pending.version, 2);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) rc = SendCompatibilityChangeCipherSpec(*this, pending.sessionId);
  if (rc) return rc;
  ReportStatus("HelloRetryRequest message sent");
  helloRetrySent = 1;
  return 0;
}

}  // namespace tavrel

// The TLS 1.0-1.2 server's reading of a ClientHello: renegotiation, the version, the session to
// resume, the suites and extensions, the certificate hook, and the choice of suite and group.
#include <cstdio>
#include <cstring>

#include "pki/x509/x509_decode.h"
#include "tls/handshake/server_choice.h"
#include "tls/tls_engine.h"
#include "tls/tls_hello.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

constexpr int32_t kStateEstablished = 10;
constexpr uint8_t kAlertNoRenegotiation = 100;
constexpr uint16_t kRenegotiationSCSV = 0x00FF;
constexpr uint16_t kFallbackSCSV = 0x5600;

bool Offers(const std::vector<uint16_t>& suites, uint16_t code) {
  for (uint16_t s : suites) {
    if (s == code) return true;
  }
  return false;
}

void JoinSuiteNames(const std::vector<uint16_t>& suites, TextString& out) {
  out.Clear();
  for (uint16_t id : suites) {
    const CipherSuiteParameters* row = FindCatalogueSuite(id);
    if (!row) continue;
    if (!out.IsEmpty()) out.AppendCStr(",");
    out.AppendCStr(row->name);
  }
}

// Whether the suite's ServerKeyExchange carries a signature of the own key.
bool SignsKeyExchange(const CipherSuiteInfo& suite) {
  const int32_t kind = suite.keyExchange;
  return kind == kKexDHEDSS || kind == kKexDHERSA || kind == kKexECDHEECDSA || kind == kKexECDHERSA;
}

}  // namespace

void ReadServerNameOf(const ClientHelloInfo& hello, TextString& out) {
  out.Clear();
  const TLSExtension* ext = hello.extensions.Find(kExtServerName);
  if (!ext) return;
  WireReader in(ext->data);
  ByteString list;
  if (!in.ReadVector(2, list)) return;
  WireReader names(list);
  while (names.Remaining() > 0) {
    const uint32_t type = names.ReadUInt(1);
    ByteString name;
    if (!names.ReadVector(2, name)) return;
    if (type == 0) {
      out.Assign(reinterpret_cast<const char*>(name.Bytes()), name.Length());
      return;
    }
  }
}

int ReadClientHello(const uint8_t* body, int32_t length, ClientHelloInfo& hello) {
  WireReader in(body, length);
  hello.version = static_cast<uint16_t>(in.ReadUInt(2));
  in.ReadBytes(32, hello.random);
  in.ReadVector(1, hello.sessionId);
  ByteString suites, methods;
  in.ReadVector(2, suites);
  in.ReadVector(1, methods);
  hello.extensions.Clear();
  if (!in.Failed() && in.Remaining() > 0) {
    if (hello.extensions.Read(in) || in.Remaining() != 0) return kAlertDecodeError;
  }
  if (in.Failed() || (suites.Length() & 1) || hello.sessionId.Length() > 32) {
    return kAlertDecodeError;
  }
  if (hello.extensions.HasDuplicateType()) return kAlertIllegalParameter;
  hello.cipherSuites.clear();
  for (int32_t i = 0; i + 1 < suites.Length(); i += 2) {
    hello.cipherSuites.push_back(
        static_cast<uint16_t>(suites.Bytes()[i] << 8 | suites.Bytes()[i + 1]));
  }
  hello.compressionMethods.assign(methods.Bytes(), methods.Bytes() + methods.Length());
  return 0;
}

int TLSEngine::NegotiateVersion(const ClientHelloInfo& hello, bool forbidTLS13, uint16_t& version) {
  version = 0;
  if (hello.version < kVersionSSL30) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported, "SSL 2.0 not supported");
  }
  std::vector<uint16_t> candidates;
  if (const TLSExtension* ext = hello.extensions.Find(kExtSupportedVersions)) {
    // A client that knows supported_versions never writes SSL 3.0 or lower as the legacy
    // version (RFC 8446 D.5).
    if (hello.version <= kVersionSSL30) {
      SendFatalAlert(kAlertProtocolVersion, nullptr);
      return Fail(kResultTLSProtocol,
                  "A ClientHello with supported_versions names SSL3.0 as its legacy version");
    }
    ReadSupportedVersions(*ext, candidates);
    return NegotiateSupportedVersion(hello.version, candidates, forbidTLS13, version);
  }
  // Without supported_versions: the highest enabled version up to the client's.
  const uint16_t top = hello.version >= kVersionTLS12 ? kVersionTLS12 : hello.version;
  // SSL 3.0 is never negotiated, and TLS 1.2 not by a server that enables only TLS 1.3.
  for (uint16_t v = top; v >= kVersionTLS10 && !version; --v) {
    if (IsVersionEnabled(v)) version = v;
  }
  if (version) return 0;
  const uint16_t lowest = LowestEnabledVersion();
  char text[96];
  std::snprintf(text, sizeof text,
                "Client wants %s protocol, but the lowest enabled protocol is %s",
                TLSVersionName(hello.version), lowest ? TLSVersionName(lowest) : "");
  SendFatalAlert(kAlertHandshakeFailure, nullptr);
  return Fail(kResultTLSProtocol, text);
}

int TLSEngine::OnClientHello(const uint8_t* body, int32_t length) {
  const bool renegotiation = handshakeState == kStateEstablished;
  if (renegotiation) {
    // Only a first handshake that confirmed renegotiation_info (or sent the SCSV) may be
    // renegotiated (RFC 5746).
    if (!allowRenegotiation || !secureRenegotiation) {
      ReportStatus("Renegotiate is disabled. Send NO_RENEGOTIATION alert message.");
      return SendAlert(kAlertWarning, kAlertNoRenegotiation);
    }
  } else if (handshakeState != kHandshakeStateAwaitClientHello || role) {
    return OnUnexpectedMessage("ClientHello");
  }
  TextString line;
  EnabledVersionsText(line);
  ReportStatus(line.CStr());
  resumed = 0;
  // A renegotiation of a connection with the extended master secret must keep it (RFC 7627 5.2
  // and 7, else the new handshake is open to the attack the extension prevents).
  const bool previousExtendedMasterSecret = renegotiation && extendedMasterSecret;
  extendedMasterSecret = 0;
  clientMessagesSeen = 0;
  peerSentCertificate = 0;
  certificateRequested = 0;
  selectedGroup = 0;
  localSignatureScheme.Clear();
  remoteSignatureScheme.Clear();
  if (int rc = PreparePendingState()) return rc;

  ClientHelloInfo hello;
  if (const int alert = ReadClientHello(body, length, hello)) {
    SendFatalAlert(static_cast<uint8_t>(alert), nullptr);
    return -1;
  }
  pending.clientVersion = hello.version;

  uint16_t version = 0;
  if (int rc = NegotiateVersion(hello, true, version)) return rc;
  // The fallback SCSV says the client tried a higher version first: when this server has one,
  // something between took that attempt down (RFC 7507).
  const bool tls13Possible = IsVersionEnabled(kVersionTLS13) && !tls13Unavailable;
  const uint16_t highest = tls13Possible ? kVersionTLS13 : HighestEnabledVersion();
  if (!renegotiation && Offers(hello.cipherSuites, kFallbackSCSV) && version < highest) {
    SendFatalAlert(kAlertInappropriateFallback, nullptr);
    return Fail(kResultTLSProtocol, "The client fell back to a version below the highest enabled");
  }
  if (const uint8_t alert = CheckClientHelloExtensions(hello, false)) {
    SendFatalAlert(alert, nullptr);
    return -1;
  }
  if (previousExtendedMasterSecret && !hello.extensions.Has(kExtExtendedMasterSecret)) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSProtocol, "The renegotiation drops the extended master secret");
  }
  tls13 = 0;
  pending.version = version;
  // A server that could not have chosen TLS 1.3 (no TLS 1.3 suite enabled that the client
  // offers) does not claim a downgrade: a TLS 1.3 client would refuse the connection.
  if (tls13Possible &&
      (version == kVersionTLS12 || version == kVersionTLS11 || version == kVersionTLS10)) {
    // RFC 8446 4.1.3: "DOWNGRD" then 1 for TLS 1.2, 0 below it.
    static constexpr uint8_t kSentinel[7] = {'D', 'O', 'W', 'N', 'G', 'R', 'D'};
    uint8_t* tail = pending.serverRandom.Bytes() + 24;
    std::memcpy(tail, kSentinel, 7);
    tail[7] = version == kVersionTLS12 ? 1 : 0;
  }
  int rc = pending.clientRandom.AssignString(hello.random);
  if (rc) return rc;
  offeredSuites = hello.cipherSuites;
  if ((rc = offeredExtensions.CopyFrom(hello.extensions))) return rc;
  ReadServerNameOf(hello, clientServerName);

  CachedSession cached;
  bool haveCandidate =
      !renegotiation && sessionCache && reuseSession && sessionCache->Find(hello.sessionId, cached);

  {
    TextString names;
    JoinSuiteNames(hello.cipherSuites, names);
    line.AssignCStr("Offered cipher suites: ");
    line.AppendString(names);
    ReportStatus(line.CStr());
  }
  bool nullCompression = false;
  for (uint8_t m : hello.compressionMethods) nullCompression |= m == 0;
  if (!nullCompression) {
    // Every client must offer the null method (RFC 5246 7.4.1.2): a list without it is wrong,
    // not a disagreement.
    SendFatalAlert(kAlertIllegalParameter, nullptr);
    return Fail(kResultTLSUnsupported, "Could not agree on a compression method");
  }

  // Extensions.
  acceptedGroups.clear();
  std::vector<uint16_t> clientGroups;
  bool renegotiationInfo = false;
  TextString offeredAlgorithms;
  std::vector<uint16_t> offeredSchemes;
  for (int32_t i = 0; i < hello.extensions.Count(); ++i) {
    const TLSExtension& ext = hello.extensions.At(i);
    switch (ext.type) {
      case kExtSupportedGroups: {
        if (ReadUInt16List(ext, clientGroups)) {
          SendFatalAlert(kAlertDecodeError, nullptr);
          return -1;
        }
        AcceptedGroups(clientGroups, supportedGroups12.CStr(), acceptedGroups);
        break;
      }
      case kExtSignatureAlgorithms:
        ReadSignatureSchemeNames(ext, offeredAlgorithms);
        ReadUInt16List(ext, offeredSchemes);
        break;
      case kExtExtendedMasterSecret:
        if (useExtendedMasterSecret) extendedMasterSecret = 1;
        break;
      case kExtRenegotiationInfo: {
        renegotiationInfo = true;
        WireReader ri(ext.data);
        ByteString value;
        if (!ri.ReadVector(1, value) || ri.Remaining() != 0) {
          SendFatalAlert(kAlertDecodeError, nullptr);
          return -1;
        }
        if (value.IsEmpty()) {
          // An empty value belongs to a first handshake; in a renegotiation it would undo the
          // binding to the one before.
          if (renegotiation) {
            SendFatalAlert(kAlertHandshakeFailure, nullptr);
            return Fail(kResultTLSRecord, "Invalid EXT_RENEGOTIATION_INFO");
          }
          clientVerifyData.Clear();
          serverVerifyData.Clear();
        } else if (clientVerifyData.IsEmpty() || !value.Equals(clientVerifyData)) {
          SendFatalAlert(kAlertIllegalParameter, nullptr);
          return Fail(kResultTLSRecord, "Invalid EXT_RENEGOTIATION_INFO");
        } else {
          renegotiating = 1;
          ReportStatus("Rehandshake start");
        }
        secureRenegotiation = 1;
        break;
      }
      default:
        break;
    }
  }
  bool scsv = false;
  for (uint16_t s : hello.cipherSuites) scsv |= s == kRenegotiationSCSV;
  if (renegotiation && (scsv || !renegotiationInfo)) {
    // A renegotiation must carry the previous handshake's verify data (RFC 5746 3.7).
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSRecord, "Invalid EXT_RENEGOTIATION_INFO");
  }
  if (!renegotiation) {
    if (scsv) {
      clientVerifyData.Clear();
      serverVerifyData.Clear();
    }
    secureRenegotiation = scsv || renegotiationInfo;
  }

  // The certificate hook: the application may put another certificate in place.
  {
    TextString suiteNames;
    JoinSuiteNames(hello.cipherSuites, suiteNames);
    int storeType = 0;
    ByteString store, password, subject;
    if ((rc = RequestServerCertificate(suiteNames.CStr(), offeredAlgorithms.CStr(), storeType,
                                       store, password, subject))) {
      return rc;
    }
    (void)storeType;
  }

  ServerKeyKind key = OwnKeyKind(ownRSAKey, ownECKey, ownCertificate);
  // An EdDSA key signs for a client that can check its signature, or for none.
  if (!EdDSAKeyServesClient(key, version, offeredSchemes)) key = ServerKeyKind{};
  // A client that lists finite-field groups gets one of them for DHE, and no DHE suite when the
  // server knows none of them (RFC 7919 4).
  const int32_t namedDH = ChooseNamedDHGroup(clientGroups, preferredDHBits);
  // Under TLS 1.2 a suite that signs its key exchange needs a pair the client lists; without one
  // another shared suite (RSA key transport) may still serve.
  const bool sentSchemes = hello.extensions.Has(kExtSignatureAlgorithms);
  const bool canSign = version < kVersionTLS12 ||
                       KeyExchangeSignatureScheme(key, 0, sentSchemes, offeredSchemes) != 0;
  std::vector<uint16_t> candidates;
  for (uint16_t s : hello.cipherSuites) {
    if (namedDH < 0 && IsFiniteFieldDHESuite(s)) continue;
    if (!canSign && FindCatalogueSuite(s) && SignsKeyExchange(CipherSuiteInfo(s))) continue;
    candidates.push_back(s);
  }
  CipherSuiteInfo suite;
  if (SelectCipherSuite(candidates, key, &acceptedGroups, enabledCipherSuites.CStr(),
                        requireClientCertificate != 0, allowWeakParameters != 0, false, version,
                        suite) != 0) {
    const bool withoutDHE = namedDH < 0 && candidates.size() != hello.cipherSuites.size();
    SendFatalAlert(withoutDHE ? kAlertInsufficientSecurity : kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported, "Could not agree on a cipher suite");
  }
  SelectedVersionText(version, line);
  ReportStatus(line.CStr());
  line.AssignCStr("Selected Cipher Suite: ");
  line.AppendString(suite.name);
  ReportStatus(line.CStr());

  ResetKeyExchange(pending.keyExchange, 0);
  if (namedDH > 0 && IsFiniteFieldDHESuite(static_cast<uint16_t>(suite.id)) && !suite.IsExport()) {
    selectedGroup = namedDH;
    TextString name;
    NamedGroupName(selectedGroup, name);
    line.AssignCStr("Selected Group: ");
    line.AppendString(name);
    ReportStatus(line.CStr());
  }
  if (suite.UsesECKeyExchange()) {
    const int32_t kind = suite.keyExchange;
    if (kind == kKexECDHECDSA || kind == kKexECDHRSA) {
      selectedGroup = CertificateCurveGroup(key.curveId);
    } else if (!acceptedGroups.empty()) {
      selectedGroup = acceptedGroups.front();
    }
    if (selectedGroup <= 0 || SetKeyExchangeGroup(pending.keyExchange, selectedGroup) != 0) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSUnsupported, "Could not agree on a group");
    }
    TextString name;
    NamedGroupName(selectedGroup, name);
    line.AssignCStr("Selected Group: ");
    line.AppendString(name);
    ReportStatus(line.CStr());
  }

  // A cached session resumes only with everything it was made with (RFC 7627 5.3 for the
  // extended master secret).
  if (haveCandidate && (cached.cipherSuite != suite.id || cached.version != version ||
                        cached.extendedMasterSecret != extendedMasterSecret ||
                        !cached.serverName.Equals(clientServerName))) {
    haveCandidate = false;
  }
  if (haveCandidate) {
    rc = pending.sessionId.AssignString(cached.sessionId);
  } else {
    rc = RandomWithTime(32, pending.sessionId);
  }
  if (rc) return rc;
  pending.readContext.suite = suite;
  pending.writeContext.suite = suite;
  pending.UpdatePRFHash();
  keyExchangeSignature = 0;
  if (!haveCandidate && version >= kVersionTLS12 && SignsKeyExchange(suite)) {
    // A pair the client listed, so that it can check the signature (RFC 5246 7.4.1.4.1).
    keyExchangeSignature =
        KeyExchangeSignatureScheme(key, pending.prfHash, sentSchemes, offeredSchemes);
    if (!keyExchangeSignature) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSUnsupported,
                  "No signature algorithm of the client fits the certificate's key");
    }
  }
  return SendServerFlight(haveCandidate ? &cached : nullptr);
}

}  // namespace tavrel

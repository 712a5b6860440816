// The TLS 1.3 server's reading of the client's certificate and its CertificateVerify.
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "pubkey/keys/key_holder.h"
#include "tls/tls13_key_schedule.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Checks the certificate a client sends, then the signature that proves it holds the key, moving
// handshakeState one step at a time. The Certificate handler keeps the first certificate in
// pending.peerCertificate and the CertificateVerify handler takes the key from there, so the first
// must run before the second. A client without a certificate skips the signature step and is next
// expected to send Finished. Every failure returns before the state moves on.
constexpr int32_t kStateExpectCertificateVerify = 4;
constexpr int32_t kStateExpectFinished = 8;
constexpr int kResultCertificateRefused = 280;

// Whether a TLS 1.3 scheme can be made with the key (rsa_pkcs1 schemes never, RFC 8446 4.4.3).
bool SchemeFitsKey(int32_t scheme, const KeyHolder& key) {
  switch (key.keyType) {
    case kKeyRSA:
      // The two ranges are the PSS schemes for both kinds of RSA key; the codes between them,
      // 0x0807 and 0x0808, belong to EdDSA.
      return (scheme >= 0x0804 && scheme <= 0x0806) || (scheme >= 0x0809 && scheme <= 0x080B);
    case kKeyEC:
      // In TLS 1.3 an ECDSA scheme fixes the curve as well as the hash: a key with curveId 0 fits
      // 0x0403 but not 0x0503.
      return (scheme == 0x0403 && key.ecParts.curveId == 0) ||
             (scheme == 0x0503 && key.ecParts.curveId == 1) ||
             (scheme == 0x0603 && key.ecParts.curveId == 2);
    case kKeyEdDSA:
      return (scheme == 0x0807 && key.edParts.curveId == 3) ||
             (scheme == 0x0808 && key.edParts.curveId == 4);
    default:
      return false;
  }
}

}  // namespace

int TLSEngine::OnClientCertificateTLS13(const uint8_t* body, int32_t length) {
  ReportStatus("Certificate message received");
  WireReader in(body, length);
  ByteString context, list;
  // The context must be empty because SendCertificateRequestTLS13 sent an empty one. Bytes left
  // after the list also make the message malformed.
  if (!in.ReadVector(1, context) || !in.ReadVector(3, list) || in.Remaining() != 0 ||
      !context.IsEmpty()) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Certificate");
  }
  WireReader entries(list);
  std::vector<ByteString> received;
  while (entries.Remaining() > 0) {
    ByteString der, extensions;
    if (!entries.ReadVector(3, der) || !entries.ReadVector(2, extensions)) {
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "Certificate");
    }
    if (der.IsEmpty()) continue;
    // With readWholeChain off only the first certificate is kept, yet the loop still parses the
    // rest, so a malformed later entry fails the message.
    if (received.empty() || readWholeChain) received.push_back(std::move(der));
  }
  if (received.empty()) {
    if (requireClientCertificate) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSProtocol,
                  "Client did not send any certificates and SSLAuthenticateClients is true");
    }
    // Without a certificate there is nothing to sign with, so state 4 is skipped.
    handshakeState = kStateExpectFinished;
    return 0;
  }
  if (int rc = pending.peerCertificate.AssignString(received.front())) return rc;
  if (int rc = current.peerCertificate.AssignString(received.front())) return rc;
  // The copies above are already stored when the chain is refused; only peerSentCertificate and
  // the state stay as they were.
  if (!VerifyPeerCertificateChain(received)) return kResultCertificateRefused;
  peerSentCertificate = 1;
  handshakeState = kStateExpectCertificateVerify;
  return 0;
}

int TLSEngine::OnCertificateVerifyTLS13(const uint8_t* body, int32_t length) {
  ReportStatus("CertificateVerify message received");
  X509Certificate certificate;
  if (DecodeCertificateBytes(pending.peerCertificate, certificate) != 0) {
    return OnUnexpectedMessage("CertificateVerify");
  }
  const KeyHolder& key = certificate.tbs.keyInfo.key;
  WireReader in(body, length);
  const int32_t scheme = static_cast<int32_t>(in.ReadUInt(2));
  ByteString signature;
  if (!in.ReadVector(2, signature) || in.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "CertificateVerify");
  }
  // The scheme must be one the CertificateRequest offered and one the key makes.
  bool offered = false;
  StringList names;
  SplitTrimmed(signatureSchemes13.CStr(), ',', names);
  for (int32_t i = 0; i < names.Count(); ++i) {
    offered |= SignatureSchemeFromName(names.Item(i)) == scheme;
  }
  // Both tests are needed: 0x0503 may be on the configured list and still not fit a key with
  // curveId 0.
  if (!offered || !SchemeFitsKey(scheme, key)) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Could not verify certificate verify signature");
  }
  ByteString content;
  // The signature covers the transcript up to the message before this one, so CertificateVerify
  // may be added to the transcript only after this check.
  int rc = CertificateVerifyContent(current.prfHash, transcript, true, content);
  if (rc) return rc;
  const char* hash = SignatureSchemeHashName(scheme);
  const bool pss = key.keyType == kKeyRSA;
  // The PSS salt is as long as the digest, and the fourth character of the hash name tells which:
  // SHA256 gives '2' and 32 bytes, SHA384 gives '3' and 48, otherwise 64. Other key types use no
  // salt.
  const int32_t salt = pss ? (hash[3] == '2' ? 32 : hash[3] == '3' ? 48 : 64) : 0;
  if (VerifyWithKeyEngine(key, hash, content.Bytes(), content.Length(), signature.Bytes(),
                          signature.Length(), pss, salt) != 0) {
    ReportStatus("Could not validate client certificate verify message");
    SendFatalAlert(kAlertDecryptError, nullptr);
    return Fail(kResultTLSProtocol, "Could not verify certificate verify signature");
  }
  current.peerSignatureScheme = scheme;
  remoteSignatureScheme.AssignCStr(SignatureSchemeName(scheme));
  handshakeState = kStateExpectFinished;
  return 0;
}

}  // namespace tavrel

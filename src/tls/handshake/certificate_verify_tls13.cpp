// TLS 1.3 CertificateVerify for both roles: the schemes the own certificate can sign with, the
// signature over the side's CertificateVerify content, and the check of the peer's with the
// scheme rules of RFC 8446 4.4.3.
#include <cstdio>

#include "crypto/crypto_provider.h"
#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "tls/handshake/certificate_message.h"
#include "tls/handshake/server_choice.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Signs and checks the TLS 1.3 proof that a side holds its certificate's key.
// UsableSignatureSchemes narrows the configured names to those the own key can make, and
// SendCertificateVerifyTLS13 signs with the first of them unless pending already holds a choice.
// OnCertificateVerifyTLS13 runs after the peer's Certificate has been stored, and lets the
// handshake reach Finished once the scheme and the signature both hold. Both directions sign or
// check content built from the running transcript, so the order of messages matters.
constexpr int32_t kStateFinished = 8;
constexpr int32_t kStateCertificateVerify = 4;

// The scheme of a curve: P-256, P-384, P-521, Ed25519, Ed448; 0 for another.
uint16_t CurveScheme(int32_t curveId) {
  // Indexed by curveId: 1 gives 0x0503, 3 gives 0x0807. The 0 for other curves is no scheme, so
  // callers must not take it for a match.
  static constexpr uint16_t kSchemes[] = {0x0403, 0x0503, 0x0603, 0x0807, 0x0808};
  return curveId >= 0 && curveId <= 4 ? kSchemes[curveId] : 0;
}

// The range holds the PSS schemes for ordinary RSA keys; 0x0809 to 0x080B, for keys marked as PSS,
// fall outside it, as does PKCS #1 (0x0401).
bool IsRSAPSSRSAEScheme(int32_t code) {
  return code >= 0x0804 && code <= 0x0806;
}

// Whether a key can make signatures of the scheme under TLS 1.3.
bool SchemeFitsKey(int32_t scheme, const KeyHolder& key) {
  switch (key.keyType) {
    case kKeyRSA:
      return IsRSAPSSRSAEScheme(scheme);
    case kKeyEC:
      // The bound of 2 keeps an EC-typed key off the EdDSA entries of the table: curve 3 would
      // otherwise match 0x0807.
      return scheme == CurveScheme(key.ecParts.curveId) && key.ecParts.curveId <= 2;
    case kKeyEdDSA:
      return key.edParts.IsEdDSACurve() && scheme == CurveScheme(key.edParts.curveId);
    default:
      return false;
  }
}

// Hashes an empty input just to learn the digest's size, such as 32 for SHA256; 0 if the digest
// fails.
int32_t SaltLength(const char* hashName) {
  ByteString digest;
  return DigestByName("", 0, hashName, digest) == 0 ? digest.Length() : 0;
}

}  // namespace

// Returns 0 even when nothing fits, so callers must look at out as well. Order in out is the order
// of names, which makes the first entry the preferred one.
int UsableSignatureSchemes(const ByteString& certificate, const char* names,
                           std::vector<uint16_t>& out) {
  out.clear();
  StringList configured;
  if (int rc = SplitTrimmed(names ? names : "", ',', configured)) return rc;
  X509Certificate decoded;
  const KeyHolder* key = nullptr;
  if (!certificate.IsEmpty() && DecodeCertificateBytes(certificate, decoded) == 0) {
    key = &decoded.tbs.keyInfo.key;
  }
  // Stays 0 for a curve without a scheme, and the test on keep then drops every configured name.
  uint16_t only = 0;
  if (key && key->keyType == kKeyEC) only = CurveScheme(key->ecParts.curveId);
  if (key && key->keyType == kKeyEdDSA) only = CurveScheme(key->edParts.curveId);
  const bool curveKey = key && (key->keyType == kKeyEC || key->keyType == kKeyEdDSA);
  for (int32_t i = 0; i < configured.Count(); ++i) {
    const int32_t code = SignatureSchemeFromName(configured.Item(i));
    if (code < 0) continue;
    // A certificate that is empty or does not decode leaves key null and is treated like an RSA
    // key: the configured RSA-PSS schemes stay.
    const bool keep = curveKey ? only != 0 && code == only : IsRSAPSSRSAEScheme(code);
    bool repeated = false;
    for (uint16_t c : out) repeated |= c == code;
    if (keep && !repeated) out.push_back(static_cast<uint16_t>(code));
  }
  return 0;
}

int TLSEngine::SendCertificateVerifyTLS13() {
  if (pending.localCertificate.IsEmpty()) return 0;
  // A scheme already set in pending wins over the configured order; otherwise the choice made
  // below is stored there, so later readers of pending see what was signed with.
  int32_t scheme = pending.ownSignatureScheme;
  if (!scheme) {
    std::vector<uint16_t> usable;
    if (int rc =
            UsableSignatureSchemes(pending.localCertificate, signatureSchemes13.CStr(), usable)) {
      return rc;
    }
    if (usable.empty()) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSUnsupported, "No signature scheme fits the certificate's key");
    }
    scheme = pending.ownSignatureScheme = usable.front();
  }
  const char* hash = SignatureSchemeHashName(scheme);
  ByteString content;
  // Built before this message is sent, since the signature covers the handshake up to but not
  // including itself. The PRF hash comes from current once it is set there, else from pending.
  int rc = CertificateVerifyContent(current.prfHash ? current.prfHash : pending.prfHash, transcript,
                                    role != 0, content);
  if (rc || !hash) return rc ? rc : kResultTLSUnsupported;
  // RSA-PSS signs with a salt as long as the hash (RFC 8446 4.2.3).
  ByteString signature;
  rc = SignWithOwnCertificate(ownSigningCertificate, content, hash,
                              IsTLS13RSAPSSScheme(scheme, kVersionTLS13), signature);
  if (rc) return Fail(rc, "Could not sign the CertificateVerify message");
  ByteString message;
  rc = BeginHandshakeMessage(15, message);
  if (!rc) rc = AppendUInt(message, static_cast<uint32_t>(scheme), 2);
  if (!rc) rc = AppendVector(message, signature.Bytes(), signature.Length(), 2);
  if (!rc) rc = SendHandshakeMessage(message);
  if (rc) return rc;
  // Recorded once the message is out, so a failed send leaves the old name in place.
  localSignatureScheme.AssignCStr(SignatureSchemeName(scheme));
  ReportStatus("CertificateVerify message sent");
  return 0;
}

int TLSEngine::OnCertificateVerifyTLS13(const uint8_t* body, int32_t length) {
  ReportStatus("CertificateVerify message received");
  if (handshakeState != kStateCertificateVerify) return OnUnexpectedMessage("CertificateVerify");
  WireReader in(body, length);
  const int32_t scheme = static_cast<int32_t>(in.ReadUInt(2));
  ByteString signature;
  // The signature must fill the rest of the body exactly; a trailing byte makes the message
  // malformed.
  if (!in.ReadVector(2, signature) || in.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "CertificateVerify");
  }
  X509Certificate certificate;
  if (DecodeCertificateBytes(pending.peerCertificate, certificate) != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "CertificateVerify");
  }
  const KeyHolder& key = certificate.tbs.keyInfo.key;
  // One of the schemes we offered, never PKCS #1 v1.5, and one the certificate's key makes.
  StringList offered;
  // The offer is read again from the setting, not from a saved copy, so a change to
  // signatureSchemes13 during a handshake changes what is accepted here.
  SplitTrimmed(signatureSchemes13.CStr(), ',', offered);
  bool wasOffered = false;
  for (int32_t i = 0; i < offered.Count(); ++i) {
    wasOffered |= SignatureSchemeFromName(offered.Item(i)) == scheme;
  }
  const char* hash = SignatureSchemeHashName(scheme);
  // SchemeFitsKey is what rules out PKCS #1 even if it was configured: 0x0401 with an RSA key lies
  // outside the PSS range.
  if (!wasOffered || !hash || !SchemeFitsKey(scheme, key)) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "CertificateVerify with a signature scheme that was not offered");
  }
  ByteString content;
  // The side flag is the reverse of the one used for sending, because the content names the
  // signer: a client here checks a server's signature. With the wrong side a valid signature would
  // fail.
  int rc = CertificateVerifyContent(current.prfHash ? current.prfHash : pending.prfHash, transcript,
                                    role == 0, content);
  if (rc) return rc;
  const bool pss = IsTLS13RSAPSSScheme(scheme, kVersionTLS13);
  const int verdict =
      VerifyWithKeyEngine(key, hash, content.Bytes(), content.Length(), signature.Bytes(),
                          signature.Length(), pss, pss ? SaltLength(hash) : 0);
  if (verdict != 0) {
    if (!role) ReportStatus("Could not validate client certificate verify message");
    SendFatalAlert(kAlertDecryptError, nullptr);
    return Fail(kResultTLSProtocol, "Could not verify certificate verify signature");
  }
  // Stored after the signature has held, in both states, so neither names a scheme that was not
  // verified.
  pending.peerSignatureScheme = scheme;
  current.peerSignatureScheme = scheme;
  remoteSignatureScheme.AssignCStr(SignatureSchemeName(scheme));
  handshakeState = kStateFinished;
  return 0;
}

}  // namespace tavrel

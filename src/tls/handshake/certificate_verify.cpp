// The client's CertificateVerify for TLS 1.0-1.2: the transcript signed with the own
// certificate's key, under TLS 1.2 with a scheme that fits the key and that the server's
// CertificateRequest lists; below TLS 1.2 an EdDSA key has no signature to give.
#include "pki/certificate/certificate.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

struct SchemeChoice {
  uint16_t code;
  const char* hash;
  const char* text;
};

// RSA PKCS#1 schemes by preference; ECDSA schemes go by the key's curve (RFC 8446 4.2.3).
constexpr SchemeChoice kRSASchemes[] = {{0x0401, "SHA256", "sha256-rsa"},
                                        {0x0501, "SHA384", "sha384-rsa"},
                                        {0x0601, "SHA512", "sha512-rsa"},
                                        {0x0201, "SHA1", "sha1-rsa"}};
constexpr SchemeChoice kECSchemes[] = {{0x0403, "SHA256", "sha256-ecdsa"},
                                       {0x0503, "SHA384", "sha384-ecdsa"},
                                       {0x0603, "SHA512", "sha512-ecdsa"}};
// Ed25519 and Ed448 sign the transcript itself (RFC 8422 5.10); the hash name is not used.
constexpr SchemeChoice kEdDSASchemes[] = {{0x0807, "SHA512", "ed25519"},
                                          {0x0808, "SHA512", "ed448"}};

bool Listed(const std::vector<uint16_t>& list, uint16_t code) {
  for (uint16_t c : list) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

int TLSEngine::SendCertificateVerify() {
  if (pending.localCertificate.IsEmpty()) return 0;
  // The key's kind, also when its private part lives on a token.
  const bool rsa = !ownRSAKey.n.IsEmpty();
  const char* hash = rsa ? (pending.prfHash == 2   ? "SHA384"
                            : pending.prfHash == 1 ? "SHA256"
                                                   : "MD5SHA1")
                         : "SHA1";
  const SchemeChoice* scheme = nullptr;
  if (pending.version >= kVersionTLS12) {
    if (rsa) {
      for (const SchemeChoice& s : kRSASchemes) {
        if (!scheme && Listed(requestedSchemes, s.code)) scheme = &s;
      }
    } else if (ownECKey.curveId >= 0 && ownECKey.curveId <= 2) {
      const SchemeChoice& s = kECSchemes[ownECKey.curveId];
      if (Listed(requestedSchemes, s.code)) scheme = &s;
    } else if (ownECKey.IsEdDSACurve()) {
      const SchemeChoice& s = kEdDSASchemes[ownECKey.curveId - 3];
      if (Listed(requestedSchemes, s.code)) scheme = &s;
    }
    if (!scheme) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSUnsupported,
                  "No signature scheme of the CertificateRequest fits the certificate's key");
    }
    hash = scheme->hash;
  } else if (!rsa && ownECKey.IsEdDSACurve()) {
    // TLS 1.0 and 1.1 sign only with RSA, DSA and ECDSA keys; an Ed25519 or Ed448 signature
    // over their hash would be one no server can check.
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSUnsupported,
                "The certificate's key cannot sign a CertificateVerify below TLS 1.2");
  }
  ByteString signature;
  if (int rc = SignWithOwnCertificate(ownSigningCertificate, transcript, hash, false, signature)) {
    return Fail(rc, "Could not sign the CertificateVerify message");
  }
  ByteString message;
  int rc = BeginHandshakeMessage(15, message);
  if (!rc && scheme) rc = AppendUInt(message, scheme->code, 2);
  if (!rc) rc = AppendVector(message, signature.Bytes(), signature.Length(), 2);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) {
    localSignatureScheme.AssignCStr(scheme ? scheme->text : hash);
    ReportStatus("CertificateVerify message sent");
  }
  return rc;
}

}  // namespace tavrel

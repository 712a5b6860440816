// The server's ServerKeyExchange: a temporary RSA key for export suites, finite-field or
// elliptic-curve Diffie-Hellman parameters, each signed with the own certificate's key unless
// the suite is anonymous.
#include "pki/certificate/certificate.h"
#include "pki/x509/x509_decode.h"
#include "tls/handshake/server_choice.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/keys/rsa_premaster.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// A big-endian value with one leading zero byte (a sign byte) dropped.
int AppendUnsignedVector(ByteString& out, const ByteString& value) {
  // The bytes 00 C1 05 go out as C1 05 with length 2. A lone 00 is kept, so zero still takes one
  // byte, and an empty value becomes a vector of length 0.
  const int32_t skip = value.Length() > 1 && value.Bytes()[0] == 0 ? 1 : 0;
  return AppendVector(out, value.Bytes() + skip, value.Length() - skip, 2);
}

int AppendBigInteger(ByteString& out, const BigInteger& value) {
  ByteString bytes;
  int rc = value.ToBytes(bytes);
  return rc ? rc : AppendUnsignedVector(out, bytes);
}

// SendServerKeyExchangeDHE picks the hash for versions below TLS 1.2 by this: SHA-1 alone for
// these kinds, the MD5 and SHA-1 pair for the others.
bool IsDSSKind(int32_t kind) {
  return kind == kKexDHEDSS || kind == kKexDHEDSSExport;
}

}  // namespace

// True only for an export suite whose own certificate offers no RSA key of 512 bits or less. A
// missing certificate, one that does not decode and one with another kind of key all count as
// needing a temporary key.
bool ConnectionState::NeedsTemporaryRSAKey() const {
  if (!readContext.suite.IsExport()) return false;
  if (localCertificate.IsEmpty()) return true;
  X509Certificate certificate;
  RSAKeyParts key;
  if (DecodeCertificateBytes(localCertificate, certificate) != 0 ||
      certificate.tbs.keyInfo.key.GetRSAParts(key, true) != 0) {
    return true;
  }
  // Leading zero bytes do not count towards the size. A modulus of 65 bytes that starts with 00
  // gives 64 * 8 = 512 and needs no temporary key; 65 bytes without a zero give 520 and do.
  int32_t bytes = key.n.Length();
  for (int32_t i = 0; i < key.n.Length() && key.n.Bytes()[i] == 0; ++i) --bytes;
  return bytes * 8 > 512;
}

int TLSEngine::SendServerKeyExchange() {
  const int32_t kind = pending.writeContext.suite.keyExchange;
  switch (kind) {
    case kKexRSAExport:
      // Returning 0 without sending lets SendServerFlight go on to its next message, as it does
      // for the kinds under default.
      return pending.NeedsTemporaryRSAKey() ? SendServerKeyExchangeRSA() : 0;
    case kKexDHEDSS:
    case kKexDHEDSSExport:
    case kKexDHERSA:
    case kKexDHERSAExport:
    case kKexDHAnon:
    case kKexDHAnonExport:
      return SendServerKeyExchangeDHE();
    case kKexECDHEECDSA:
    case kKexECDHERSA:
    case kKexECDHAnon:
      return SendServerKeyExchangeECDHE();
    default:
      return 0;
  }
}

// The signature covers the client random, the server random and the parameters, in that order; the
// client builds the same bytes to verify it. The randoms tie the parameters to this handshake, so
// both must be set in pending before the call.
int TLSEngine::SignServerKeyExchangeParams(const ByteString& params, const char* hashName, bool pss,
                                           ByteString& signature) {
  ByteString data;
  int rc = data.AppendString(pending.clientRandom);
  if (!rc) rc = data.AppendString(pending.serverRandom);
  if (!rc) rc = data.AppendString(params);
  if (rc) return rc;
  rc = SignWithOwnCertificate(ownSigningCertificate, data, hashName, pss, signature);
  if (rc) return Fail(rc, "Could not sign the ServerKeyExchange parameters");
  // The name is put together from key kind, hash and an optional suffix: an RSA key with the
  // legacy pair gives RSA_MD5SHA1.
  localSignatureScheme.AssignCStr(ownRSAKey.HasPrivateKey() ? "RSA"
                                  : ownECKey.IsEdDSACurve() ? "EdDSA"
                                                            : "ECDSA");
  localSignatureScheme.AppendCStr("_");
  localSignatureScheme.AppendCStr(hashName);
  if (pss) localSignatureScheme.AppendCStr("_PSS");
  return 0;
}

// Appends to a message that already holds the parameters. legacyHash counts only below TLS 1.2;
// from TLS 1.2 on the negotiated scheme decides both the hash and the padding.
int TLSEngine::AppendServerKeyExchangeSignature(const ByteString& params, const char* legacyHash,
                                                ByteString& message) {
  const char* hash = legacyHash;
  bool pss = false;
  int rc = 0;
  if (pending.version >= kVersionTLS12) {
    // The pair was chosen from the client's list with the suite; 0 cannot reach here.
    hash = KeyExchangeSignatureHash(keyExchangeSignature, pss);
    // The scheme stands before the signature vector on the wire, so it is appended before signing.
    rc = AppendUInt(message, keyExchangeSignature, 2);
  }
  ByteString signature;
  if (!rc) rc = SignServerKeyExchangeParams(params, hash, pss, signature);
  if (!rc) rc = AppendVector(message, signature.Bytes(), signature.Length(), 2);
  return rc;
}

int TLSEngine::SendServerKeyExchangeRSA() {
  // The key is kept in pending.rsaKey, so it outlives this message. Its modulus and then its
  // exponent form the signed parameters.
  int rc = GetTemporaryRSAKey(pending.rsaKey);
  ByteString params;
  if (!rc) rc = AppendUnsignedVector(params, pending.rsaKey.n);
  if (!rc) rc = AppendUnsignedVector(params, pending.rsaKey.e);
  ByteString signature, message;
  if (!rc) rc = SignServerKeyExchangeParams(params, "MD5SHA1", false, signature);
  if (!rc) rc = BeginHandshakeMessage(12, message);
  if (!rc) rc = message.AppendString(params);
  if (!rc) rc = AppendVector(message, signature.Bytes(), signature.Length(), 2);
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("ServerKeyExchange message with ephemeral RSA keys sent");
  return rc;
}

int TLSEngine::SendServerKeyExchangeDHE() {
  const CipherSuiteInfo& suite = pending.writeContext.suite;
  KeyExchangeParams& exchange = pending.keyExchange;
  // The order matters: the old exchange is cleared, the group is set up, and only then are p, g
  // and the public value read from it.
  ResetKeyExchange(exchange, 0);
  // The client's named group when it listed one (RFC 7919 3), else the server's own prime.
  int rc = SetupDHGroup(exchange, suite.IsExport(), preferredDHBits, selectedGroup);
  ByteString params, value;
  if (!rc) rc = AppendBigInteger(params, exchange.p);
  if (!rc) rc = AppendBigInteger(params, exchange.g);
  if (!rc) rc = exchange.GetPublicValue(value);
  if (!rc) {
    // Ys in its minimal form.
    int32_t skip = 0;
    while (skip + 1 < value.Length() && value.Bytes()[skip] == 0) ++skip;
    // The loop stops one byte before the end, so 00 00 05 becomes 05 but a lone 00 stays. Unlike
    // AppendUnsignedVector, it drops all leading zeros.
    rc = AppendVector(params, value.Bytes() + skip, value.Length() - skip, 2);
  }
  ByteString message;
  if (!rc) rc = BeginHandshakeMessage(12, message);
  if (!rc) rc = message.AppendString(params);
  const int32_t kind = suite.keyExchange;
  // For an anonymous suite the message ends with the parameters; neither a scheme nor a signature
  // follows.
  if (!rc && !suite.IsAnonymous()) {
    rc = AppendServerKeyExchangeSignature(params, IsDSSKind(kind) ? "SHA1" : "MD5SHA1", message);
  }
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("ServerKeyExchange message with Diffie-Hellman keys sent");
  return rc;
}

int TLSEngine::SendServerKeyExchangeECDHE() {
  const CipherSuiteInfo& suite = pending.writeContext.suite;
  KeyExchangeParams& exchange = pending.keyExchange;
  // No curve is chosen here, so pending.keyExchange must already be set up for the curve that
  // selectedGroup names to the client. A failure is reported before any part of the message is
  // built.
  if (int failed = exchange.GenerateECKey()) return FailKeyExchangeKey(failed);
  ByteString params, point;
  int rc = exchange.GetPublicValue(point);
  if (!rc) rc = AppendUInt(params, 3, 1);  // named_curve
  if (!rc) rc = AppendUInt(params, static_cast<uint32_t>(selectedGroup), 2);
  // The point's length takes one byte. For group 23 (secp256r1) with an uncompressed point of 65
  // bytes, params is 03 00 17 41 and the point, 69 bytes in all.
  if (!rc) rc = AppendVector(params, point.Bytes(), point.Length(), 1);
  ByteString message;
  if (!rc) rc = BeginHandshakeMessage(12, message);
  if (!rc) rc = message.AppendString(params);
  if (!rc && !suite.IsAnonymous()) {
    // Below TLS 1.2 ECDSA signs SHA-1 (RFC 4492 5.4), RSA the MD5 and SHA-1 pair.
    rc = AppendServerKeyExchangeSignature(params, ownRSAKey.HasPrivateKey() ? "MD5SHA1" : "SHA1",
                                          message);
  }
  if (!rc) rc = SendHandshakeMessage(message);
  if (!rc) ReportStatus("ServerKeyExchange message with Diffie-Hellman keys sent");
  return rc;
}

}  // namespace tavrel

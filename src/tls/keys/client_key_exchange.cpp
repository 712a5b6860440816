// The server's ClientKeyExchange: the pre-master secret of an RSA, ECDH or DH exchange and
// from it the master secret.
#include "tls/keys/rsa_premaster.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

constexpr int32_t kExpectClientKeyExchange = 8;
constexpr int32_t kExpectClientKeyExchangeAfterCertificate = 4;

}  // namespace

int TLSEngine::OnClientKeyExchange(const uint8_t* body, int32_t length) {
  if (handshakeState != kExpectClientKeyExchange &&
      handshakeState != kExpectClientKeyExchangeAfterCertificate) {
    SendFatalAlert(kAlertUnexpectedMessage, nullptr);
    ReportStatus("Unexpected ClientKeyExchange message received from peer. Aborting.");
    return Fail(kResultTLSProtocol, "ClientKeyExchange");
  }
  const int32_t kind = pending.readContext.suite.keyExchange;
  WireReader in(body, length);
  WipingString premaster;
  int rc = 0;
  if (kind == kKexRSA || kind == kKexRSAExport) {
    ReportStatus("ClientKeyExchange message with rsa encrypted pre-master-secret received");
    ByteString block;
    if (pending.version >= kVersionTLS10) {
      in.ReadVector(2, block);
    } else {
      in.ReadBytes(length, block);
    }
    // Bytes after the value make the message malformed (RFC 5246 7.4.7).
    if (in.Failed() || in.Remaining() != 0)
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ClientKeyExchange");
    const RSAKeyParts& key = pending.rsaKey.n.IsEmpty() ? ownRSAKey : pending.rsaKey;
    if (!key.HasPrivateKey()) {
      return Fail(kResultTLSUnsupported,
                  "Public Key Encryption only supported with RSA certificates");
    }
    // No log line and no branch tells a bad block from a good one.
    rc = DecryptRSAPremaster(key, block.Bytes(), block.Length(), pending.clientVersion,
                             Environment(), premaster);
  } else {
    const bool ecdh = kind >= kKexECDHEECDSA && kind <= kKexECDHAnon;
    ReportStatus(ecdh ? "ClientKeyExchange with client's Elliptic Curve Diffie-Hellman public "
                        "key received"
                      : "ClientKeyExchange with client's diffie-hellman public key received");
    ByteString value;
    in.ReadVector(ecdh ? 1 : 2, value);
    if (in.Failed() || in.Remaining() != 0)
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ClientKeyExchange");
    // An empty value stands for the DH key of a client certificate, which is not supported;
    // without such a certificate the message is malformed.
    if (value.IsEmpty()) {
      if (peerSentCertificate) {
        return RefuseRecord(
            kAlertHandshakeFailure, kResultTLSUnsupported,
            "Certificates with Fixed Diffie-Hellman keys not supported at this time");
      }
      return RefuseRecord(kAlertDecodeError, kResultTLSProtocol,
                          "Client has no certificate and didn't provide DH keys");
    }
    KeyExchangeParams& exchange = pending.keyExchange;
    rc = exchange.SetPeerPublicValue(value.Bytes(), value.Length());
    if (!rc && (kind == kKexECDHECDSA || kind == kKexECDHRSA)) rc = exchange.ownKey.Copy(ownECKey);
    if (!rc) rc = exchange.ComputeSharedSecret(premaster);
    // The signed form of a finite-field secret: one leading zero byte off gives the minimal
    // unsigned pre-master secret.
    if (!rc && !ecdh && premaster.Length() > 1 && premaster.Bytes()[0] == 0) {
      rc = premaster.DeleteLeft(1);
    }
    if (rc == kResultKexBadPeerValue || rc == kResultKexMismatch) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Invalid key exchange value received");
    }
  }
  if (!rc) rc = ComputeMasterSecret(premaster.Bytes(), premaster.Length());
  premaster.Clear();
  return rc;
}

}  // namespace tavrel

// The key-exchange messages of the TLS 1.0-1.2 client: the server's ServerKeyExchange with its
// signature, and the ClientKeyExchange of each kind.
#include <cstdio>

#include "pki/x509/signature_engines.h"
#include "pki/x509/x509_decode.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/keys/rsa_premaster.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"
#include "tls/tls_wire.h"

namespace tavrel {
namespace {

// Carries the client through the TLS 1.0-1.2 key exchange, from the server's parameters to the
// traffic keys. OnServerKeyExchange checks the order of messages and hands the body to the
// elliptic-curve or finite-field reader, which fills pending.keyExchange and, unless the suite is
// anonymous, has the signature checked against the stored peer certificate. SendClientKeyExchange
// later uses that state, or the certificate's RSA key, to make the pre-master secret, send the
// client's share and derive the key block.
bool IsAnonymousKind(int32_t kind) {
  return kind == kKexDHAnon || kind == kKexDHAnonExport || kind == kKexECDHAnon;
}

// Decides the hash a signature is checked with when none is named: MD5SHA1 for these kinds, SHA1
// for the others.
bool IsRSASignedKind(int32_t kind) {
  return kind == kKexRSA || kind == kKexRSAExport || kind == kKexDHRSA || kind == kKexDHERSA ||
         kind == kKexDHERSAExport || kind == kKexECDHERSA;
}

struct SchemeHash {
  int32_t code;
  const char* hash;
  bool pss;
};

// The 16-bit PSS schemes and, for DHE, the RSA PKCS#1 ones.
constexpr SchemeHash kPSSSchemes[] = {{0x0804, "SHA256", true}, {0x0809, "SHA256", true},
                                      {0x0805, "SHA384", true}, {0x080A, "SHA384", true},
                                      {0x0806, "SHA512", true}, {0x080B, "SHA512", true}};

// Maps the hash byte of a TLS 1.2 signature pair. The first byte of the PSS codes, 8, is no hash
// and gives null, so callers look those up in kPSSSchemes.
const char* TLS12HashByte(int32_t hash) {
  switch (hash) {
    case 1:
      return "MD5";
    case 2:
      return "SHA1";
    case 3:
      return "SHA224";
    case 4:
      return "SHA256";
    case 5:
      return "SHA384";
    case 6:
      return "SHA512";
    default:
      return nullptr;
  }
}

// Whether the client's hello listed the TLS 1.2 signature pair; without signature_algorithms
// only SHA-1 pairs count as offered (RFC 5246 7.4.1.4.1).
bool OfferedSignaturePair(const TLSExtensionList& offered, int32_t scheme) {
  const TLSExtension* list = offered.Find(kExtSignatureAlgorithms);
  // The high byte is the hash: 0x0201 passes with its 2, 0x0401 does not.
  if (!list) return (scheme >> 8) == 2;
  std::vector<uint16_t> pairs;
  // A list that cannot be read counts as offering nothing.
  if (ReadUInt16List(*list, pairs) != 0) return false;
  for (uint16_t pair : pairs) {
    if (pair == scheme) return true;
  }
  return false;
}

}  // namespace

// Returns 0 to go on; any other value is the result of a refusal that the caller passes up.
int TLSEngine::RefuseUnofferedSignaturePair(int32_t scheme) {
  // A server may only sign with a pair the client listed: MD5 or SHA-1 among others it never
  // asked for would let a weak hash in (RFC 5246 7.4.1.4.1, RFC 9155).
  if (OfferedSignaturePair(offeredExtensions, scheme)) return 0;
  return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                      "ServerKeyExchange signed with a signature algorithm that was not offered");
}

int TLSEngine::OnServerKeyExchange(const uint8_t* body, int32_t length) {
  ReportStatus("ServerKeyExchange message received");
  const int32_t kind = pending.readContext.suite.keyExchange;
  // Once, after the Certificate (unless anonymous), before CertificateRequest and
  // ServerHelloDone.
  const bool needsCertificate = !IsAnonymousKind(kind);
  // Bit 1 of serverMessagesSeen stands for the Certificate and bit 2 for this message. A value of
  // 1 passes; 3 is a repeat and is refused, as is any higher bit. The kinds listed by name take
  // their key from the certificate and have no such message.
  if (handshakeState != 1 || (serverMessagesSeen & ~1) != 0 ||
      (needsCertificate && !(serverMessagesSeen & 1)) || kind == kKexRSA || kind == kKexECDHECDSA ||
      kind == kKexECDHRSA || kind == kKexDHDSS || kind == kKexDHRSA) {
    return OnUnexpectedMessage("ServerKeyExchange");
  }
  serverMessagesSeen |= 2;
  // Relies on the ephemeral and anonymous elliptic-curve kinds lying together in the enumeration;
  // the fixed ones were refused above.
  if (kind >= kKexECDHEECDSA && kind <= kKexECDHAnon) return OnServerECDHKeyExchange(body, length);
  if (kind == kKexRSAExport) {
    return RefuseRecord(kAlertHandshakeFailure, kResultTLSUnsupported,
                        "Export RSA key exchange not supported");
  }
  return OnServerDHKeyExchange(body, length);
}

int TLSEngine::OnServerECDHKeyExchange(const uint8_t* body, int32_t length) {
  WireReader in(body, length);
  const uint32_t curveType = in.ReadUInt(1);
  // Type 3 is a named curve; explicit curve parameters are not read.
  if (in.Failed() || curveType != 3) return Fail(kResultTLSUnsupported, "");
  const int32_t group = static_cast<int32_t>(in.ReadUInt(2));
  ByteString point;
  if (!in.ReadVector(1, point)) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerKeyExchange");
  }
  TextString line, name;
  NamedGroupName(group, name);
  line.AssignCStr("Selected Group: ");
  line.AppendString(name);
  ReportStatus(line.CStr());
  // The server may only pick a group of the offer.
  std::vector<uint16_t> groups;
  const TLSExtension* offeredGroups = offeredExtensions.Find(kExtSupportedGroups);
  // If the hello listed no groups, the vector stays empty and the server's group is refused below.
  if (offeredGroups) ReadUInt16List(*offeredGroups, groups);
  bool offered = false;
  for (uint16_t g : groups) offered |= g == group;
  KeyExchangeParams& exchange = pending.keyExchange;
  // Starts from a clean exchange, so nothing of an earlier group is left when the peer's value
  // goes in.
  ResetKeyExchange(exchange, 1);
  // Before TLS 1.3 only the elliptic curves: no ML-KEM, hybrid or finite-field group.
  if (!offered || SetKeyExchangeGroup(exchange, group) != 0 || !exchange.isECGroup ||
      exchange.isMLKEMGroup || exchange.isHybridGroup ||
      exchange.SetPeerPublicValue(point.Bytes(), point.Length()) != 0) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Invalid key exchange value received");
  }
  // Taken before the signature pair is read, because the signature covers the parameters alone.
  // For a 32-byte point that is 1 + 2 + 1 + 32 = 36 bytes.
  const int32_t paramsLength = in.Offset();
  const int32_t kind = pending.readContext.suite.keyExchange;
  if (!IsAnonymousKind(kind)) {
    // The fixed hashes of TLS 1.0 and 1.1; under TLS 1.2 the pair read below replaces them when it
    // names a hash.
    const char* hash = IsRSASignedKind(kind) ? "MD5SHA1" : "SHA1";
    bool pss = false;
    if (pending.version >= kVersionTLS12) {
      const int32_t hashByte = static_cast<int32_t>(in.ReadUInt(1));
      const int32_t signatureByte = static_cast<int32_t>(in.ReadUInt(1));
      // Bytes 4 and 1 make 0x0401 and give SHA256 by the hash byte. Bytes 8 and 4 make 0x0804,
      // whose hash and PSS flag come from the table.
      const int32_t scheme = hashByte << 8 | signatureByte;
      if (in.Failed()) {
        return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerKeyExchange");
      }
      if (int rc = RefuseUnofferedSignaturePair(scheme)) return rc;
      const char* named = TLS12HashByte(hashByte);
      for (const SchemeHash& s : kPSSSchemes) {
        if (s.code == scheme) {
          named = s.hash;
          pss = true;
        }
      }
      if (named) {
        hash = named;
      } else {
        char text[96];
        std::snprintf(text, sizeof text,
                      "onServerECDHKeyExchange: Unknown hash algorithm value 0x%x", scheme);
        ReportStatus(text);
      }
    }
    if (int rc = VerifyServerKeyExchangeSignature(body, paramsLength, in.Here(), in.Remaining(),
                                                  hash, pss)) {
      return rc;
    }
  } else if (in.Remaining() != 0) {
    // An anonymous exchange carries no signature, so nothing may follow the parameters.
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerKeyExchange");
  }
  return 0;
}

// Reads prime, generator and the server's public value, checks them, then verifies the signature
// over exactly those bytes.
int TLSEngine::OnServerDHKeyExchange(const uint8_t* body, int32_t length) {
  WireReader in(body, length);
  ByteString p, g, ys;
  if (!in.ReadVector(2, p) || !in.ReadVector(2, g) || !in.ReadVector(2, ys)) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerKeyExchange");
  }
  int32_t pLength = p.Length();
  // Leading zeros do not count towards the size: a prime sent as 129 bytes with one zero in front
  // counts 128, or 1024 bits, and passes, while 127 bytes make 1016 and fail.
  for (int32_t i = 0; i < p.Length() && p.Bytes()[i] == 0; ++i) --pLength;
  if (!allowWeakParameters && pLength * 8 < 1024) {
    SendFatalAlert(kAlertIllegalParameter, nullptr);
    return Fail(kResultTLSRecord,
                "Received a weak ephemeral Diffie-Hellman key (less than 1024 bits) in Server Key "
                "Exchange handshake message.");
  }
  KeyExchangeParams& exchange = pending.keyExchange;
  ResetKeyExchange(exchange, 1);
  int rc = exchange.p.FromBytes(p.Bytes(), p.Length());
  if (!rc) rc = exchange.g.FromBytes(g.Bytes(), g.Length());
  if (rc) return rc;
  exchange.keyBits = exchange.p.BitLength();
  // Demands 1 < g < p. The zero test matters when allowWeakParameters skipped the size check, as
  // an all-zero prime would get this far. The peer's value goes in last, once p and g are in
  // order.
  if (pLength == 0 || exchange.g.Compare(BigInteger::One()) <= 0 ||
      exchange.g.Compare(exchange.p) >= 0 ||
      exchange.SetPeerPublicValue(ys.Bytes(), ys.Length()) != 0) {
    return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                        "Invalid key exchange value received");
  }
  const int32_t paramsLength = in.Offset();
  const int32_t kind = pending.readContext.suite.keyExchange;
  if (!IsAnonymousKind(kind)) {
    const bool rsaSigned = IsRSASignedKind(kind);
    const char* hash = rsaSigned ? "MD5SHA1" : "SHA1";
    bool pss = false;
    if (pending.version >= kVersionTLS12) {
      const int32_t scheme = static_cast<int32_t>(in.ReadUInt(2));
      if (in.Failed()) {
        return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerKeyExchange");
      }
      if ((rc = RefuseUnofferedSignaturePair(scheme))) return rc;
      // Used when the pair names no known hash: the hash then follows the suite's PRF.
      if (rsaSigned) hash = pending.prfHash == 2 ? "SHA384" : "SHA256";
      const char* named = nullptr;
      // The hash byte names the digest for RSA and DSA alike (RFC 5246 7.4.1.4.1).
      if ((scheme & 0xFF) == 1 || (scheme & 0xFF) == 2) named = TLS12HashByte(scheme >> 8);
      for (const SchemeHash& s : kPSSSchemes) {
        if (s.code == scheme) {
          named = s.hash;
          pss = true;
        }
      }
      if (named) {
        hash = named;
      } else {
        char text[96];
        std::snprintf(text, sizeof text,
                      "OnServerDHKeyExchange:  Unknown hash algorithm value 0x%x", scheme);
        ReportStatus(text);
      }
    }
    // Everything after the pair is handed over, and the check requires it to be one signature with
    // nothing behind it.
    if ((rc = VerifyServerKeyExchangeSignature(body, paramsLength, in.Here(), in.Remaining(), hash,
                                               pss))) {
      return rc;
    }
  } else if (in.Remaining() != 0) {
    return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "ServerKeyExchange");
  }
  return 0;
}

// Checks the signature over client random, server random and the raw parameters, in that order.
// The randoms tie the parameters to this handshake, so a signature from another one does not
// verify.
int TLSEngine::VerifyServerKeyExchangeSignature(const uint8_t* signedParams, int32_t paramsLength,
                                                const uint8_t* rest, int32_t restLength,
                                                const char* hashName, bool pss) {
  WireReader in(rest, restLength);
  ByteString signature;
  X509Certificate certificate;
  ByteString data;
  int rc = data.AppendString(pending.clientRandom);
  if (!rc) rc = data.AppendString(pending.serverRandom);
  if (!rc) rc = data.Append(signedParams, paramsLength);
  if (rc) return rc;
  // Starts as a failure, so a malformed signature, a certificate that does not decode and an EdDSA
  // key below TLS 1.2 all end in the same alert as a bad signature.
  int verdict = -1;
  if (in.ReadVector(2, signature) && in.Remaining() == 0 &&
      DecodeCertificateBytes(pending.peerCertificate, certificate) == 0) {
    // The salt below is read off the fourth character of the hash name: '2' in SHA256 gives 32,
    // '3' in SHA384 gives 48, and otherwise it is 64 for SHA512. Any new PSS hash has to fit this
    // test.
    const KeyHolder& key = certificate.tbs.keyInfo.key;
    // PSS: the salt is as long as the hash (RFC 8446 4.2.3).
    const int32_t salt = pss ? (hashName[3] == '2' ? 32 : hashName[3] == '3' ? 48 : 64) : 0;
    // EdDSA signs key exchanges from TLS 1.2 on only (RFC 8422 5.4).
    if (key.keyType != kKeyEdDSA || pending.version >= kVersionTLS12) {
      verdict = VerifyWithKeyEngine(key, hashName, data.Bytes(), data.Length(), signature.Bytes(),
                                    signature.Length(), pss, salt);
    }
  }
  if (verdict != 0) {
    SendFatalAlert(kAlertHandshakeFailure, nullptr);
    return Fail(kResultTLSProtocol, "Failed to verify key exchange signature");
  }
  // Gives, for example, "SHA256" or "SHA256-RSAPSS".
  remoteSignatureScheme.AssignCStr(hashName);
  remoteSignatureScheme.AppendCStr(pss ? "-RSAPSS" : "");
  return 0;
}

// Sends the client's share and ends with the keys in pending. For the ephemeral kinds it depends
// on OnServerKeyExchange having filled pending.keyExchange.
int TLSEngine::SendClientKeyExchange() {
  const int32_t kind = pending.readContext.suite.keyExchange;
  ByteString message;
  int rc = BeginHandshakeMessage(16, message);
  WipingString premaster;
  if (rc) return rc;
  if (kind == kKexRSA || kind == kKexRSAExport) {
    X509Certificate certificate;
    RSAKeyParts key;
    if (DecodeCertificateBytes(pending.peerCertificate, certificate) != 0 ||
        certificate.tbs.keyInfo.key.GetRSAParts(key, true) != 0) {
      SendFatalAlert(kAlertHandshakeFailure, nullptr);
      return Fail(kResultTLSUnsupported,
                  "Public Key Encryption only supported with RSA certificates");
    }
    ByteString encrypted;
    rc = MakeRSAPremaster(pending.clientVersion, Environment(), premaster);
    if (!rc) rc = EncryptRSAPremaster(key, premaster, encrypted);
    if (rc) return Fail(rc, "Could not encrypt the pre-master secret");
    rc = AppendVector(message, encrypted.Bytes(), encrypted.Length(), 2);
    if (!rc) rc = SendHandshakeMessage(message);
    if (!rc) ReportStatus("ClientKeyExchange message with encrypted pre-master-secret sent");
  } else {
    KeyExchangeParams& exchange = pending.keyExchange;
    const bool ec = kind >= kKexECDHEECDSA && kind <= kKexECDHAnon;
    // Catches a server that left out its ServerKeyExchange: the exchange then has no curve group,
    // or a zero prime. The error names ServerHelloDone as the message that came too early.
    if (ec != (exchange.isECGroup != 0) || (!ec && exchange.p.IsZero())) {
      return OnUnexpectedMessage("ServerHelloDone");
    }
    ByteString value;
    if ((rc = exchange.GenerateEphemeralKey()) != 0) return FailKeyExchangeKey(rc);
    rc = exchange.GetPublicValue(value);
    // Finite-field values alone are trimmed, since an elliptic-curve point has a fixed length. 00
    // 00 5A becomes 5A, and the loop's bound leaves at least one byte.
    if (!rc && !ec) {
      // Yc in its minimal form.
      int32_t skip = 0;
      while (skip + 1 < value.Length() && value.Bytes()[skip] == 0) ++skip;
      if (skip) {
        ByteString trimmed;
        rc = trimmed.Assign(value.Bytes() + skip, value.Length() - skip);
        if (!rc) rc = value.AssignString(trimmed);
      }
    }
    // The length prefix differs by kind: one byte for a point, two for a finite-field value.
    if (!rc) rc = AppendVector(message, value.Bytes(), value.Length(), ec ? 1 : 2);
    if (!rc) rc = SendHandshakeMessage(message);
    if (!rc) {
      ReportStatus(ec ? "ClientKeyExchange message with Elliptic Curve Diffie-Hellman public key "
                        "sent"
                      : "ClientKeyExchange message with Diffie-Hellman public key sent");
    }
    if (!rc) rc = exchange.ComputeSharedSecret(premaster);
    if (rc == kResultKexBadPeerValue) {
      return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol,
                          "Invalid key exchange value received");
    }
  }
  // Comes after the send on purpose: an extended master secret covers the handshake through
  // ClientKeyExchange (RFC 7627), so that message has to be recorded first.
  if (!rc) rc = ComputeMasterSecret(premaster.Bytes(), premaster.Length());
  // Runs whether or not the step above succeeded, and the key block needs just the master secret
  // from here on.
  premaster.Clear();
  if (!rc) rc = DeriveKeyBlock(pending);
  return rc;
}

}  // namespace tavrel

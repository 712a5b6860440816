// The server's choices for a ClientHello: the cipher suite in the client's order, the groups it
// accepts and the group of a TLS 1.0-1.2 EC suite.
#pragma once

#include <cstdint>
#include <vector>

#include "pubkey/keys/key_holder.h"
#include "tls/cipher_suite_info.h"

namespace tavrel {

struct ClientHelloInfo;
class TLSEngine;

// A ClientHello body read to its exact end (the extension block, when present, must close it):
// 0, or the alert that refuses it: decode_error (50) for a malformed message, illegal_parameter
// (47) for an extension type that comes twice.
int ReadClientHello(const uint8_t* body, int32_t length, ClientHelloInfo& hello);
// The alert for a ClientHello extension no client may send in that form (a list length that
// does not match, an empty list, a malformed host name, data in extended_master_secret, point
// formats without uncompressed below TLS 1.3), 0 when all are well formed.
uint8_t CheckClientHelloExtensions(const ClientHelloInfo& hello, bool tls13);
// The host name of a ClientHello's server_name extension, empty without one.
void ReadServerNameOf(const ClientHelloInfo& hello, TextString& out);

// The key of the own certificate as the suite choice sees it.
struct ServerKeyKind {
  enum Kind : int32_t { kNone = 0, kRSA = 1, kDSA = 2, kEC = 3 };
  int32_t kind = kNone;
  // The EC or EdDSA key's curve id (0 P-256, 1 P-384, 2 P-521, 3 Ed25519, 4 Ed448, 5/6 X25519
  // and X448), -1 otherwise.
  int32_t curveId = -1;
};

// The kind of the own key; none without a certificate to go with it.
ServerKeyKind OwnKeyKind(const RSAKeyParts& rsa, const ECKeyParts& ec,
                         const ByteString& certificate);

// The TLS signature scheme of an EdDSA curve id (ed25519, ed448), 0 for another curve.
uint16_t EdDSASignatureScheme(int32_t curveId);

// Whether the own key can sign a TLS 1.0-1.2 ServerKeyExchange the client accepts: always for
// a key that is not EdDSA; an Ed25519 or Ed448 key only under TLS 1.2 and only when the client's
// signature_algorithms (schemes; empty without the extension) lists its scheme (RFC 8422 5.1.1).
bool EdDSAKeyServesClient(const ServerKeyKind& key, uint16_t version,
                          const std::vector<uint16_t>& schemes);

// The SignatureAndHashAlgorithm pairs of the TLS 1.2 CertificateRequest: every kind of client
// key the server can check (EdDSA, ECDSA, RSA-PSS, RSA PKCS#1, DSA), none with MD5 or SHA-1
// (RFC 9155). A client's CertificateVerify must use one of them (RFC 5246 7.4.8).
inline constexpr uint16_t kCertificateRequestSchemes12[] = {0x0807, 0x0808, 0x0403, 0x0503, 0x0603,
                                                            0x0804, 0x0805, 0x0806, 0x0401, 0x0501,
                                                            0x0601, 0x0402, 0x0502, 0x0602};
// The client certificate types of the same request: rsa_sign, dss_sign and ecdsa_sign (which
// EdDSA keys use too, RFC 8422 5.5).
inline constexpr uint8_t kCertificateRequestTypes[] = {1, 2, 64};

// The SignatureAndHashAlgorithm a TLS 1.2 ServerKeyExchange is signed with, for the own key
// and the suite's PRF hash (2 for SHA-384): SHA-384 after a SHA-384 PRF and SHA-256 otherwise
// (SHA-1 for DSA; an EdDSA key has its one scheme) when the client lists that pair, else the
// first pair of the client's list the key can make (never MD5). A client without
// signature_algorithms (sentList false) means SHA-1 with the key's kind (RFC 5246 7.4.1.4.1).
// 0 when no pair fits.
uint16_t KeyExchangeSignatureScheme(const ServerKeyKind& key, int32_t prfHash, bool sentList,
                                    const std::vector<uint16_t>& schemes);
// The hash name a TLS 1.2 pair signs with, and whether it is an RSA-PSS signature.
const char* KeyExchangeSignatureHash(uint16_t scheme, bool& pss);

// A TLS 1.3 server's ChangeCipherSpec after its first handshake message (ServerHello or
// HelloRetryRequest), for a client that sent a legacy session id and so runs in
// middlebox-compatibility mode (RFC 8446 D.4); nothing for one without.
int SendCompatibilityChangeCipherSpec(TLSEngine& engine, const ByteString& clientSessionId);

// The finite-field group of a TLS 1.0-1.2 DHE suite for the client's supported_groups
// (RFC 7919 3, 4): 0 when the client lists no finite-field group (the server's own prime then),
// else the listed named group of preferredBits, or without it the client's first named group the
// server knows; -1 when every finite-field group listed is unknown, which rules out DHE suites.
int32_t ChooseNamedDHGroup(const std::vector<uint16_t>& clientGroups, int32_t preferredBits);
// Whether a suite's key exchange is finite-field Diffie-Hellman (DHE or DH_anon).
bool IsFiniteFieldDHESuite(uint16_t suite);

// The group of a curve id of an EC or EdDSA key (Ed25519 and X25519 give x25519), -1 without.
int32_t CertificateCurveGroup(int32_t curveId);

// The suite for the offer; 278 when none fits. groups are the accepted groups (null: none).
int SelectCipherSuite(const std::vector<uint16_t>& offered, const ServerKeyKind& key,
                      const std::vector<uint16_t>* groups, const char* enabledSuites,
                      bool requestClientCertificate, bool allowExport, bool tls13, uint16_t version,
                      CipherSuiteInfo& out);

// The client's groups, in its order, that a name of the server's ","-separated list maps to;
// in FIPS mode only the FIPS names of the list count.
void AcceptedGroups(const std::vector<uint16_t>& clientGroups, const char* serverList,
                    std::vector<uint16_t>& out);

}  // namespace tavrel

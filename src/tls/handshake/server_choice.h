// The server's choices for a ClientHello: the cipher suite in the client's order, the groups it
// accepts and the group of a TLS 1.0-1.2 EC suite.
#pragma once

#include <cstdint>
#include <vector>

#include "pubkey/keys/key_holder.h"
#include "tls/cipher_suite_info.h"

namespace tavrel {

struct ClientHelloInfo;

// A ClientHello body read to its exact end (the extension block, when present, must close it):
// 0, or -1 for a malformed message.
int ReadClientHello(const uint8_t* body, int32_t length, ClientHelloInfo& hello);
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

// The group of a curve id of an EC or EdDSA key (Ed25519 and X25519 give x25519), -1 without.
int32_t CertificateCurveGroup(int32_t curveId);

// The suite for the offer; 278 when none fits. groups are the accepted groups (null: none).
int SelectCipherSuite(const std::vector<uint16_t>& offered, const ServerKeyKind& key,
                      const std::vector<uint16_t>* groups, const char* enabledSuites,
                      bool requestClientCertificate, bool allowExport, bool tls13,
                      uint16_t version, CipherSuiteInfo& out);

// The client's groups, in its order, that a name of the server's ","-separated list maps to;
// in FIPS mode only the FIPS names of the list count.
void AcceptedGroups(const std::vector<uint16_t>& clientGroups, const char* serverList,
                    std::vector<uint16_t>& out);

}  // namespace tavrel

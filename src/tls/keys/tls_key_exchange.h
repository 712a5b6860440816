// The arithmetic of a TLS key exchange in either role: finite-field Diffie-Hellman over the
// fixed groups, ECDH on P-256/384/521, X25519 and X448, through the public-key engines. One
// record per handshake; the peer's values are checked before any secret is made from them.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

// A peer public value that is out of range, not on the curve, or gives an all-zero secret:
// the handshake answers it with illegal_parameter.
constexpr int kResultBadPeerValue = 1401;
constexpr int kResultCurveMismatch = -1;

struct TLSKeyExchange {
  int32_t role = 1;  // 1 client, 0 server
  int32_t groupId = 0;
  int32_t keySize = 0;
  bool ec = false;
  BigInteger g, p, x, z;
  BigInteger clientPublic, serverPublic;
  ECKeyParts ownKey, peerKey;

  void Reset();
  // An elliptic group (23, 24, 25, 29, 30): curve of the peer's key; 1401 for others.
  int SetECGroup(int32_t group);
  // g = 2 and the prime of the wanted size (see SelectDHPrime), then a new own key; on an EC
  // record the EC key instead.
  int SetupDHGroup(bool exportKind, int32_t wantedBits, int32_t namedGroup);
  int GenerateEphemeralKey();
  int SetPeerPublicValue(const uint8_t* bytes, int32_t length);
  // The own value as it goes on the wire: the uncompressed point or raw key, or g^x mod p left
  // padded to the size of p.
  int GetPublicValue(ByteString& out) const;
  // The shared secret: the raw agreement value, or Z in the minimal unsigned form
  // (padded: left padded to the size of p, the form of TLS 1.3).
  int ComputeSharedSecret(ByteString& out, bool padded = false);

  const BigInteger& OwnPublic() const { return role ? clientPublic : serverPublic; }
  const BigInteger& PeerPublic() const { return role ? serverPublic : clientPublic; }
};

// Field bytes of a Weierstrass curve id (0 P-256, 1 P-384, 2 P-521), 0 for others.
int32_t ECFieldBytes(int32_t curveId);

}  // namespace tavrel

// KeyExchangeParams: the key exchange of one TLS handshake (finite-field DH, ECDH on prime
// curves, X25519 and X448, ML-KEM and the hybrid groups), with the own key share it sends and
// the finite-field secret. The record owns all its numbers, key parts and strings.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/fixed_base_power.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

// X25519 with ML-KEM-768: the ML-KEM part comes first in its key shares.
constexpr int32_t kGroupX25519MLKEM768 = 4588;
constexpr int32_t kGroupSecP256r1MLKEM768 = 4587;
constexpr int32_t kGroupSecP384r1MLKEM1024 = 4589;

// A peer value that is out of range, not on the curve, of the wrong length, or gives an
// all-zero secret; the handshake answers it with illegal_parameter.
constexpr int kResultKexBadPeerValue = 1401;
constexpr int kResultKexCurveNotFIPS = 1410;
constexpr int kResultKexGroupTooLargeForFIPS = 278;
constexpr int kResultKexMismatch = -1;  // own and peer curve differ; hybrid share length

class KeyExchangeParams {
 public:
  KeyExchangeParams() = default;
  explicit KeyExchangeParams(int32_t client) : isClient(client) {}
  KeyExchangeParams(const KeyExchangeParams&) = delete;
  KeyExchangeParams& operator=(const KeyExchangeParams&) = delete;

  // Every field of source; the first failing copy is returned.
  int Copy(const KeyExchangeParams& source);
  // A new independent copy, or null when it cannot be made.
  KeyExchangeParams* Clone() const;
  // Finite-field groups only (0 and nothing for the others): the peer's public value (the
  // server's on the client, the client's on the server) to the power ownPrivate mod p.
  // 9998 and a text in errorText for a peer outside 1 < y < p - 1.
  int ComputeDHSecret(TextString* errorText = nullptr);
  // The key share this side sends; on a server with ML-KEM it encapsulates to the client's key
  // and keeps the secret in mlkemSecret.
  int GetOwnKeyShare(ByteString& out);

  // The exchange itself (the group and, for EC parts, the peer's curve id set first):
  // a new own finite-field or EC key (x of keyBits / 8 random bytes; 278 above 4096 bits in
  // FIPS mode). powers, when given, holds the tables of g modulo p for exponents of at least
  // keyBits bits, which make the own public value without a squaring per bit.
  int GenerateEphemeralKey(const FixedBasePower* powers = nullptr);
  // Sets the EC flag and makes a key on the peer's curve (FIPS mode: P-256/384/521 only, 1410).
  int GenerateECKey();
  // Hybrid groups: the client makes the EC and the ML-KEM key pair, the server the EC key only
  // (its ML-KEM part is the encapsulation made when its share is asked for).
  int GenerateHybridKeyClient();
  int GenerateHybridKeyServer();
  // The peer's value as received: a raw X25519/X448 key, an uncompressed point, an ML-KEM
  // ciphertext (client) or encapsulation key (server), both parts of a hybrid share (exactly
  // the length of the group for this role, else -1), or a finite-field value in 1 < y < p - 1.
  // 1401 for a bad value.
  int SetPeerPublicValue(const uint8_t* bytes, int32_t length);
  // Whether the peer's value set before gives a usable agreement, for an answer that must come
  // before any secret is needed (a TLS 1.3 server checks the client's share before its
  // ServerHello): the EC part is agreed with the own key once and the result wiped, so a point
  // off the curve or a small-order X25519/X448 key gives 1401. Other parts were checked when set.
  int CheckPeerValue();
  // The own share; a finite-field value is left padded to keyBits / 8 bytes.
  int GetPublicValue(ByteString& out);
  // The shared secret: the raw EC agreement, the ML-KEM secret, both parts of a hybrid in the
  // group's order, or the finite-field secret in the minimal unsigned form (computed once);
  // 1401 for an all-zero agreement.
  int ComputeSharedSecret(ByteString& out);
  // Likewise with the finite-field secret left padded to keyBits / 8 bytes (TLS 1.3).
  int ComputePaddedSharedSecret(ByteString& out);

  BigInteger g;
  BigInteger p;
  BigInteger ownPrivate;
  BigInteger sharedSecret;
  BigInteger clientPublic;
  BigInteger serverPublic;
  int32_t keyBits = 0;
  int32_t groupId = 0;
  int32_t isClient = 1;
  ECKeyParts ownKey;
  ECKeyParts peerKey;
  int32_t isECGroup = 0;
  int32_t mlkemParameterSet = 0;
  ByteString mlkemPrivateKey;
  ByteString mlkemPublicKey;
  ByteString mlkemCiphertext;
  ByteString mlkemSecret;
  int32_t isMLKEMGroup = 0;
  int32_t isHybridGroup = 0;

 private:
  int ComputeSecret(ByteString& out, bool padded);
  int ComputeECSecret(ByteString& out);
  int SetPeerECValue(const uint8_t* bytes, int32_t length);
  int AppendECShare(ByteString& out);
  int AppendMLKEMShare(ByteString& out);
};

}  // namespace tavrel

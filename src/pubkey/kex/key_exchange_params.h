// KeyExchangeParams: the key exchange of one TLS handshake (finite-field DH, ECDH on prime
// curves, X25519 and X448, ML-KEM and the hybrid groups), with the own key share it sends and
// the finite-field secret. The record owns all its numbers, key parts and strings.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

// X25519 with ML-KEM-768: the ML-KEM part comes first in its key shares.
constexpr int32_t kGroupX25519MLKEM768 = 4588;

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
  int AppendECShare(ByteString& out);
  int AppendMLKEMShare(ByteString& out);
};

}  // namespace tavrel

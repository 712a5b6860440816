// ConnectionState: the security parameters of one side of a connection, two per engine (the
// state in force and the one being negotiated), with the cipher slots of both directions.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "tls/cipher_slot.h"
#include "tls/keys/key_exchange_groups.h"

namespace tavrel {

constexpr int32_t kKeyScheduleStrings = 13;

struct ConnectionState {
  int32_t stateWord = 0;
  int32_t isClient = 1;
  int32_t stateFlags = 0;
  ByteString extraData;
  uint16_t version = 0;
  uint16_t clientVersion = 0;
  int32_t prfHash = 0;
  ByteString sessionId;
  WipingString masterSecret;
  ByteString clientRandom;
  ByteString serverRandom;
  WipingString preSharedKey;
  // The certificates each side presented, DER.
  ByteString localCertificate;
  ByteString peerCertificate;
  CipherSlot readContext;
  CipherSlot writeContext;
  // The key exchange of the handshake this state belongs to.
  KeyExchangeParams keyExchange;
  // The temporary RSA key an export ServerKeyExchange delivered or sent.
  RSAKeyParts rsaKey;
  // TLS 1.3: the resumption master secret first, the HelloRetryRequest cookie last.
  WipingString keySchedule[kKeyScheduleStrings];
  int32_t peerSignatureScheme = 0;
  int32_t ownSignatureScheme = 0;
  int32_t tls13Words[2] = {};

  // Empties the state; the resumption secret and the cookie of TLS 1.3 stay.
  void Reset();
  // Holds this side's hello random (the client random for a client state).
  bool IsEstablished() const;
  // Version, PRF hash, flags, key material and certificates, and unless told otherwise both
  // cipher slots with their running state.
  int Copy(const ConnectionState& other, bool withCipherSlots);
  // The negotiated parameters and key material alone, for a state already established.
  int CopyPending(const ConnectionState& other);
  // The PRF hash from the read suite and the version.
  void UpdatePRFHash();
  // An export suite whose own certificate is missing, holds no readable RSA key or one longer
  // than 512 bits: the server sends a temporary RSA key.
  bool NeedsTemporaryRSAKey() const;
};

// The suite's PRF hash for TLS 1.2, 1.3 and DTLS 1.2; the TLS 1.0/1.1 PRF (0) otherwise.
int32_t PRFHashForVersion(const CipherSuiteInfo& suite, uint16_t version);
// Explicit CBC IVs: from TLS 1.1 on and for DTLS 1.2.
bool UsesExplicitIV(uint16_t version);

}  // namespace tavrel

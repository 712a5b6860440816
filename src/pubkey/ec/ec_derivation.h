// Key derivation from an EC agreement: the hash, HMAC, TLS 1.0/1.1 PRF and truncation methods of
// ECEngine::DeriveKey, and the SP 800-56A concatenation KDF of an agreement.
//
// Codes: 1407 a TLS PRF seed that is not 64 bytes, 1408 an empty TLS PRF label, 1411 to 1413 a
// negative AlgorithmID, PartyUInfo or PartyVInfo length; the agreement's codes (1401, 1403, 1404,
// 1414) and the hash and byte-string codes unchanged.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/hmac_object.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

class ECEngine;

constexpr int kResultECPrfSeedLength = 1407;
constexpr int kResultECPrfLabel = 1408;
constexpr int kResultECAlgorithmIdLength = 1411;
constexpr int kResultECPartyUInfoLength = 1412;
constexpr int kResultECPartyVInfoLength = 1413;

// Derivation methods of ECEngine::DeriveKey: 0 to 6 hash, 7 to 11 HMAC, 12 TLS PRF, 99 Z
// itself; any other number derives as 0.
constexpr int32_t kDeriveTlsPrf = 12;
constexpr int32_t kDeriveTruncate = 99;
constexpr int32_t kTlsPrfSeedLength = 64;
constexpr int32_t kTlsPrfOutputLength = 48;
constexpr int32_t kConcatKDFKeyLength = 32;

// The HashObject id of a derivation method's hash (SHA-1 for unlisted methods).
uint32_t KDFMethodHashId(int32_t method);

// P_hash of RFC 2246 section 5 with the keyed HMAC: exactly length bytes.
int TLSPHash(HMACObject& hmac, const uint8_t* seed, int32_t seedLength, int32_t length,
             ByteString& out);
// The TLS 1.0/1.1 PRF: P_MD5 over the first half of the secret xor P_SHA1 over the second
// half (the halves share the middle byte of an odd-length secret).
int TLSPRF(const uint8_t* secret, int32_t secretLength, const uint8_t* seed, int32_t seedLength,
           int32_t length, ByteString& out);
// SP 800-56A 5.8.1: Hash(counter || Z || OtherInfo) for counter 1, 2, ... cut to keyLength bytes.
// A null or empty hash name means SHA-256.
int ConcatKDF(const ByteString& z, const char* hashName, int32_t keyLength,
              const ByteString& otherInfo, ByteString& out);
// Agreement of the engine's key with the peer, then ConcatKDF to 32 bytes over AlgorithmID ||
// PartyUInfo || PartyVInfo || SuppPubInfo || SuppPrivInfo (a negative length of the last two
// contributes nothing).
int ECDHWithConcatKDF(ECEngine& engine, ECKeyParts& peer, const char* hashName,
                      const uint8_t* algorithmId, int32_t algorithmIdLength,
                      const uint8_t* partyUInfo, int32_t partyUInfoLength,
                      const uint8_t* partyVInfo, int32_t partyVInfoLength,
                      const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                      const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength, ByteString& out);

}  // namespace tavrel

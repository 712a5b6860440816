// The pseudo-random functions of SSL 3.0 and TLS 1.0 to 1.2 and the hashes the handshake takes
// over its messages.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// PRF hash values of a connection state: the TLS 1.0/1.1 PRF, SHA-256, SHA-384.
constexpr int32_t kPRFMD5SHA1 = 0;
constexpr int32_t kPRFSHA256 = 1;
constexpr int32_t kPRFSHA384 = 2;

// P_hash of RFC 5246 over the hash id: length bytes into out (replacing it).
int PHash(int32_t hashId, const uint8_t* secret, int32_t secretLength, const uint8_t* seed,
          int32_t seedLength, int32_t length, ByteString& out);

// The PRF of the version and PRF hash: SSL 3.0 (version 0x0300; the label must be empty),
// P_MD5 XOR P_SHA1 (PRF hash 0), P_SHA256 or P_SHA384 (1, 2). The label goes before the seed.
int TLSPRF(uint16_t version, int32_t prfHash, const uint8_t* secret, int32_t secretLength,
           const char* label, const uint8_t* seed, int32_t seedLength, int32_t length,
           ByteString& out);

// The transcript hash of the PRF hash: MD5 and SHA-1 together (36 bytes), SHA-256, SHA-384;
// 276 for any other value.
int HandshakeHash(int32_t prfHash, const uint8_t* messages, int32_t length, ByteString& out);

// The SSL 3.0 Finished (sender "CLNT" or "SRVR") or CertificateVerify (no sender) hash, 36
// bytes.
int ComputeSSL3Hash(const char* sender, const ByteString& master, const uint8_t* messages,
                    int32_t length, ByteString& out);

// A copy of the 12-byte IV with its last eight bytes XORed with the sequence number.
void MakeAEADNonce(const uint8_t* iv, uint64_t sequence, uint8_t* out);

}  // namespace tavrel

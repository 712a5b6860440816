// The hashes and responses of NTLM: the NT and LM hashes, the DES spreading and DESL of NTLMv1,
// and the HMAC-MD5 responses and client blob of NTLMv2. Every hash goes through the crypto
// provider; callers wipe what they are handed back once it has served.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/int_array.h"
#include "core/text/ptr_array.h"

namespace tavrel {

// The server's target-info pairs in the order read: identifiers, values, value lengths.
struct NtlmTargetInfo {
  IntArray ids;
  PtrArray<ByteString, Deletion::kDelete> values;
  IntArray lengths;
};

// MD4 of the UTF-16LE form of the password (16 bytes).
int NTLMHash(const ByteString& passwordUtf16, ByteString& out);
// The LM hash: the password upper-cased in ASCII, cut or padded to 14 bytes, each half spread
// into a DES key that encrypts "KGS!@#$%"; the two blocks joined (16 bytes).
int LMHash(const ByteString& password, ByteString& out);
// 56 bits over 8 bytes, 7 from the top into each, each byte's low bit set for odd parity.
void DESKeyFrom7Bytes(const uint8_t* in, uint8_t* out);
// DES(K[0..6], D) | DES(K[7..13], D) | DES(K[14..15] + five zeros, D): 24 bytes.
int DESL(const uint8_t* key16, const uint8_t* data8, ByteString& out);
int HMACMD5(const void* key, int32_t keyLength, const void* data, int32_t length, ByteString& out);
// HMAC-MD5 under key of (server challenge | bytes), then the bytes.
int NTLMv2Response(const ByteString& key, const uint8_t* serverChallenge, const ByteString& bytes,
                   ByteString& out);
// The NTLMv2 key: HMAC-MD5 under the NT hash of the upper-cased user and the domain, both
// UTF-16LE.
int NTLMv2Key(const ByteString& ntHash, const ByteString& userUpperUtf16,
              const ByteString& domainUtf16, ByteString& out);
// The client blob: types 1 and 1, the time stamp (a file time), the client challenge, the
// server's pairs in order, then eight zero bytes.
int NTLMv2Blob(const NtlmTargetInfo& info, uint64_t fileTime, const uint8_t* clientChallenge,
               ByteString& out);
// The value of the channel-bindings pair for a TLS server certificate (DER): MD5 over four zero
// words, the length of what follows and "tls-server-end-point:" with the SHA-256 of the DER.
int NTLMChannelBindingValue(const uint8_t* certificateDer, int32_t length, ByteString& out);
// A file time cut to whole milliseconds, as the blob carries it.
uint64_t NTLMBlobTime(uint64_t fileTime);

}  // namespace tavrel

// The key blobs the CNG key classes hand to CNG and read back from it, and the argument lists
// of the CNG key derivation, built field by field so that they are checked without Windows.
// Every reader checks the lengths its header claims against the bytes it got before copying;
// a short or lying blob gives kResultBadCNGBlob and leaves the output as it was.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

// A key size outside the supported ranges, an unknown magic, or a blob shorter than its header
// says.
constexpr int kResultBadCNGBlob = -2;
// A bad argument refused before CNG is called (with a text of the caller's).
constexpr int kResultCNGBadArgument = 9998;

// BCRYPT_RSAKEY_BLOB: "RSA3" (RSAFULLPRIVATEBLOB) when p, q, dp, dq, qi and d are present,
// "RSA2" (RSAPRIVATEBLOB) with p and q, "RSA1" (RSAPUBLICBLOB) otherwise. blobType receives the
// CNG name of the blob.
int BuildRSAKeyBlob(const RSAKeyParts& parts, ByteString& blob, const char16_t** blobType);
// e and n, and with withPrivate p, q, dp, dq, qi and d, in place of what out held.
int ReadRSAKeyBlob(const uint8_t* blob, int32_t length, bool withPrivate, RSAKeyParts& out);

// The DSA key bits of a p of pLength bytes: ((pLength + 4) / 8) * 64.
int32_t DSAKeyBits(int32_t pLength);
// BCRYPT_DSA_KEY_BLOB version 1 for 512 to 1024 bits (20-byte q), version 2 above 1024 up to
// 3072 bits with a 32-byte q; private with x. kResultBadCNGBlob for any other size.
int BuildDSAKeyBlob(const DSAKeyParts& parts, ByteString& blob, const char16_t** blobType);
// Both versions; a Count of FF FF FF FF gives counter 0 and no seed.
int ReadDSAKeyBlob(const uint8_t* blob, int32_t length, DSAKeyParts& out);

// An ECDSA signature for CNG: a DER SEQUENCE of two INTEGERs as r || s, each fitted to
// coordinateSize; anything else as given.
int ECDSASignatureDERToCNG(const uint8_t* signature, int32_t length, int32_t coordinateSize,
                           ByteString& out);

// Finite-field DH. The key size follows p: its length rounded up to a multiple of 8.
int32_t DHKeyBytes(int32_t pLength);
// 9998 for a p or peer value longer than 512 bytes or a peer value longer than p.
int CheckDHSizes(int32_t pLength, int32_t peerLength);
// BCRYPT_DH_PARAMETER_HEADER: cbLength 12 + 2 cbKey, "DHPM", cbKey, p, g.
int BuildDHParameterHeader(const ByteString& p, const ByteString& g, int32_t cbKey,
                           ByteString& out);
// BCRYPT_DH_KEY_BLOB: "DHPB" p g y, or with x "DHPV" p g y x, each fitted to cbKey.
int BuildDHKeyBlob(const ByteString& p, const ByteString& g, const ByteString& y,
                   const ByteString* x, int32_t cbKey, ByteString& out);
// y at 8 + 2 cbKey and x at 8 + 3 cbKey of a "DHPV" blob.
int ReadDHPrivateBlob(const uint8_t* blob, int32_t length, ByteString& y, ByteString& x);

// The buffers of an NCrypt/BCrypt parameter list, in the system's layout.
struct CNGBuffer {
  uint32_t length;
  uint32_t type;
  const void* data;
};
struct CNGBufferList {
  uint32_t version;
  uint32_t count;
  CNGBuffer* buffers;
};

constexpr uint32_t kKDFHashAlgorithm = 0;
constexpr uint32_t kKDFSecretPrepend = 1;
constexpr uint32_t kKDFSecretAppend = 2;
constexpr uint32_t kKDFHmacKey = 3;
constexpr uint32_t kKDFTlsPrfLabel = 4;
constexpr uint32_t kKDFTlsPrfSeed = 5;
constexpr uint32_t kKDFAlgorithmId = 8;
constexpr uint32_t kKDFPartyUInfo = 9;
constexpr uint32_t kKDFPartyVInfo = 10;
constexpr uint32_t kKDFSuppPubInfo = 11;
constexpr uint32_t kKDFSuppPrivInfo = 12;
constexpr uint32_t kBufferPKCSKeyName = 45;

// The KDF of a derivation method: 0-6 "HASH", 7-11 "HMAC", 12 "TLS_PRF", 99 "TRUNCATE", else "".
const char16_t* CNGKDFNameForMethod(int32_t method);

// The parameters of one NCryptDeriveKey call, kept in the order CNG receives them.
struct KDFParameters {
  CNGBuffer buffers[5] = {};
  CNGBufferList list{0, 0, buffers};
  const char16_t* kdf = u"";
  // Null for "TRUNCATE", which takes no list.
  CNGBufferList* List() { return list.count ? &list : nullptr; }
  void Add(uint32_t type, const void* data, int32_t length);
};

// The checks of DeriveKey in order: 1404 without an own private part, 1403 without the peer's
// public part, 1414 for a peer on another curve; for TLS_PRF 1407 for a second input that is
// not 64 bytes and 1408 for an empty first input.
int CheckDeriveKey(const ECKeyParts& own, const ECKeyParts& peer, int32_t method,
                   int32_t firstLength, int32_t secondLength);
// The list of method: the hash name (HASH, HMAC), the HMAC key (HMAC), then the inputs as
// prepend and append, or as the TLS PRF label and seed.
void BuildKDFParameters(int32_t method, const uint8_t* first, int32_t firstLength,
                        const uint8_t* second, int32_t secondLength, const uint8_t* hmacKey,
                        int32_t hmacKeyLength, KDFParameters& out);
// The checks of DeriveKeyConcat in order: 1404, 1403, 1414, then 1411, 1412 and 1413 for an
// empty AlgorithmID, PartyUInfo or PartyVInfo.
int CheckDeriveKeyConcat(const ECKeyParts& own, const ECKeyParts& peer, int32_t algorithmIdLength,
                         int32_t partyUInfoLength, int32_t partyVInfoLength);
// AlgorithmID, PartyUInfo, PartyVInfo, then SuppPubInfo and SuppPrivInfo when not empty.
void BuildConcatKDFParameters(const uint8_t* algorithmId, int32_t algorithmIdLength,
                              const uint8_t* partyUInfo, int32_t partyUInfoLength,
                              const uint8_t* partyVInfo, int32_t partyVInfoLength,
                              const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                              const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                              KDFParameters& out);

// The bytes of a text as UTF-16LE with its terminating zero character (ASCII texts; the callers
// refuse others first). An empty text gives nothing.
int WideTextProperty(const char* text, ByteString& out);
// True when text holds a byte of 0x80 or above.
bool HasNonAsciiByte(const char* text);
// The export policy of a key placed into a storage provider: 0 for exactly "Microsoft Platform
// Crypto Provider" (the TPM's keys never leave it), else 3.
uint32_t StorageProviderExportPolicy(const char* providerName);

}  // namespace tavrel

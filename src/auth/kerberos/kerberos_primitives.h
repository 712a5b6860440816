// The building blocks of the Kerberos encryption types: the six types' numbers, names and sizes,
// n-fold, the CRC-32 checksum, the two key-derivation functions (RFC 3961 DR with AES, RFC 8009
// KDF-HMAC-SHA2) and the HMACs by name.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultKerberosIntegrity = 953;
constexpr int kResultKerberosUnsupportedType = 954;
extern const char kKerberosIntegrityText[];        // "Integrity check error."
extern const char kKerberosUnsupportedTypeText[];  // "Unsupported encryption type."

enum KerberosEncryptionType : int32_t {
  kEtypeDesCbcMd5 = 3,
  kEtypeAes128Sha1 = 17,
  kEtypeAes256Sha1 = 18,
  kEtypeAes128Sha256 = 19,
  kEtypeAes256Sha384 = 20,
  kEtypeRc4Hmac = 23,
};

// "des-cbc-md5", "rc4-hmac", "aes128-cts-hmac-sha1-96", ...; "Unknown" for any other number.
const char* EncryptionTypeName(int32_t type);
// The number of a name in any case, -1 for an unknown name.
int32_t EncryptionTypeFromName(const char* name);
// Key bytes of the type, -1 for other numbers.
int32_t EncryptionTypeKeyLength(int32_t type);
bool IsSupportedEncryptionType(int32_t type);

// RFC 3961 n-fold of input to bits / 8 bytes (bits a multiple of 8, input not empty).
int NFold(int32_t bits, const ByteString& input, ByteString& out);
// CRC-32 with the reflected polynomial 0xEDB88320, initial value 0 and no final complement, as
// 4 bytes little-endian (the CRC-32 checksum of RFC 3961).
int KerberosCRC32(const ByteString& data, ByteString& out);
// RFC 3961 DR with AES-CBC under key: the constant (n-folded to 16 bytes unless it is 16 bytes)
// is encrypted again and again until bits / 8 bytes are collected.
int KerberosDeriveRandom(const ByteString& key, const ByteString& constant, int32_t bits,
                         ByteString& out);
// RFC 8009 KDF: the first bits / 8 bytes of HMAC(key, 00 00 00 01 | label | 00 | bits).
int KDFHMACSHA2(const char* hmacName, const ByteString& key, const ByteString& label, int32_t bits,
                ByteString& out);
// The full HMAC named "HMACSHA1", "HMACSHA256", "HMACSHA384" or "hmacmd5" (any case).
int HMACByName(const char* hmacName, const ByteString& key, const ByteString& data,
               ByteString& out);
// The AES type's HMAC of data under key, truncated to the type's checksum bytes.
int TruncatedHMAC(int32_t type, const ByteString& data, const ByteString& key, ByteString& out);
// value as 4 bytes, big-endian when bigEndian is set, else little-endian.
int UInt32ToBytes(uint32_t value, bool bigEndian, ByteString& out);
// a and b are equal in length and content; the time taken does not depend on the content.
bool KerberosBytesEqual(const uint8_t* a, const uint8_t* b, int32_t length);

}  // namespace tavrel

// The small keyed operations other subsystems call: the Kerberos encryption-type parameters, the
// DES weak-key test, HMAC ids by name, the DES, RC4 and AES one-call ciphers and the HMAC of
// request signing.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Kerberos encryption types 17 to 20 (aes128/256-cts-hmac-sha1-96, aes128-cts-hmac-sha256-128,
// aes256-cts-hmac-sha384-192); other types: false, 256, 0, 0, "".
bool IsAESEncryptionType(int32_t type);
int32_t EncryptionTypeKeyBits(int32_t type);
int32_t EncryptionTypeKiBits(int32_t type);
int32_t EncryptionTypeChecksumSize(int32_t type);
const char* EncryptionTypeHMACName(int32_t type);

// True when the first length bytes (at most 8) equal those of a DES weak or semi-weak key.
bool IsDESWeakKey(const uint8_t* key, int32_t length);

// "hmacmd5" 46, "hmacsha1" 45, "hmacsha256" 47, "hmacsha384" 50 in any case; -1 for any other
// name (an unknown name never silently becomes HMAC-MD5).
int32_t HMACIdFromName(const char* name);

// One call over the whole data through a provider in the default mode; the output is cleared
// first. DES: CBC without padding. RC4: the stream. AES: the given block mode without padding,
// an empty IV standing for 16 zero bytes.
int DESCrypt(const ByteString& data, const ByteString& key, const ByteString& iv, bool encrypt,
             ByteString& out);
int RC4Crypt(const ByteString& data, const ByteString& key, bool encrypt, ByteString& out);
int AESCrypt(const ByteString& data, const ByteString& key, const ByteString& iv, int32_t blockMode,
             bool encrypt, ByteString& out);

// HMAC-SHA1 ("SHA1") or HMAC-SHA256 ("SHA256") of data, raw or as one line of base64. Any other
// hash name fails with 9998 and computes nothing.
int ComputeSignatureHMAC(const ByteString& key, const ByteString& data, const char* hashName,
                         ByteString& out, bool base64);

}  // namespace tavrel

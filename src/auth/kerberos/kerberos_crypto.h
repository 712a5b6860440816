// The operations of the six Kerberos encryption types: string-to-key, encryption with integrity,
// decryption and the checksum, with RFC 4120's key usages. The key-usage-derived keys of the AES
// types come from DeriveKeys and DeriveChecksumKey. Every operation returns 0 or a code; the text
// of a failure goes to errorText when one is given.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// The long-term key of password (the password input: UTF-16LE for rc4-hmac, else the bytes) with
// salt; the AES types read their iteration count from the first 4 bytes of parameters
// (big-endian) when there are any.
int StringToKey(int32_t type, const ByteString& password, const ByteString& salt,
                const ByteString& parameters, ByteString& key, TextString* errorText);

// Ke and Ki (DeriveKeys) or Kc (DeriveChecksumKey) of an AES type for a key usage.
int DeriveKeys(int32_t type, int32_t usage, const ByteString& baseKey, ByteString& ke,
               ByteString& ki);
int DeriveChecksumKey(int32_t type, int32_t usage, const ByteString& baseKey, ByteString& kc);

// Encrypts plaintext with a random confounder; the second form takes the confounder (8 bytes
// for des-cbc-md5 and rc4-hmac, 16 for the AES types), so that the output can be checked.
int KerberosEncrypt(int32_t type, const ByteString& plaintext, const ByteString& key, int32_t usage,
                    ByteString& out, TextString* errorText);
int KerberosEncryptWithConfounder(int32_t type, const ByteString& plaintext, const ByteString& key,
                                  int32_t usage, const ByteString& confounder, ByteString& out,
                                  TextString* errorText);

// The plaintext without its confounder (des-cbc-md5 keeps its padding at the end). A ciphertext
// too short to hold the confounder and checksum, or whose integrity check fails, gives 953.
int KerberosDecrypt(int32_t type, const ByteString& ciphertext, const ByteString& key,
                    int32_t usage, ByteString& out, TextString* errorText);

// The checksum of data for the type and its checksum type (usage below 1 means 6); for an
// unsupported type an empty checksum of type 0, result 0.
int KerberosChecksum(int32_t type, int32_t usage, const ByteString& key, const ByteString& data,
                     ByteString& out, int32_t* checksumType);

}  // namespace tavrel

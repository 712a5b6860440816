// SSH key forms: the public key blob and its one-line text, fingerprints, and the
// openssh-key-v1 private key (plain or bcrypt-encrypted).
//
// Results: 0, 280 for anything malformed (also unknown type or curve names), 9999 for a FIPS
// refusal, or a code passed up from the buffer and cipher code.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultSSHKey = 280;
// bcrypt rounds read from a file above this are refused.
constexpr int32_t kMaxBcryptRounds = 1000;

// A blob, or the one-line text "type base64 [comment]".
int ParseSSHPublicKey(const void* data, int32_t length, KeyHolder& out);
// The digest ("MD5", "SHA1" or "SHA256") of the key's blob as lower-case hex joined by ":".
int SSHPublicKeyFingerprint(KeyHolder& key, ByteString& out, const char* hashName);
// The key's public blob; 280 for an EC curve SSH does not name, empty for another key type.
int EncodeSSHPublicKey(KeyHolder& key, ByteString& out);
// The binary body of an "OPENSSH PRIVATE KEY" block. A wrong password gives 280 with the text
// "Error decoding key: The specified password is not correct."; errorText may be null.
int ReadOpenSSHPrivateKey(KeyHolder& out, const void* data, int32_t length, const char* password,
                          ByteString* errorText = nullptr);

}  // namespace tavrel

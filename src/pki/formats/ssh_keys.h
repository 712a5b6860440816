// SSH key forms: the public key blob and its one-line text, fingerprints, the openssh-key-v1
// private key (plain or bcrypt-encrypted), the SSH2 encrypted private key and PuTTY's PPK.
//
// Results: 0, 280 for anything malformed (also unknown type or curve names), 9999 for a FIPS
// refusal, or a code passed up from the buffer and cipher code.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultSSHKey = 280;
constexpr int kResultFIPSRefusedSSH = 9999;
extern const char kPPKPasswordText[];  // "Error decoding key: The specified password is not ..."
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

// The body of an "SSH2 ENCRYPTED PRIVATE KEY" block, binary or base64: RSA, DSA or EC (nistp256,
// nistp384, nistp521; another curve gives 280) in the clear or under "3des-cbc",
// "DES-EDE3-CBC", "DES-EDE3-CFB" or "AES-128-CBC" with the MD5 password key and a zero IV.
int ReadSSH2PrivateKey(KeyHolder& out, const void* data, int32_t length, const char* password);
// A PuTTY private key file (version 2 or 3, "none" or "aes256-cbc"); the MAC is checked in
// constant time. A wrong password gives 280 with kPPKPasswordText; Argon2 costs above 1 GiB,
// 100 passes or 16 lanes give 280 with a text naming the limits; 9999 in FIPS mode for
// version-3 encryption and EdDSA keys. errorText may be null.
int ReadPPK(KeyHolder& out, const char* text, int32_t length, const char* password,
            ByteString* errorText = nullptr);

}  // namespace tavrel

// The RSA key exchange: the client's pre-master secret and its encryption, the server's
// decryption that yields 48 bytes whatever the block holds, and the process-wide temporary
// RSA key of the export exchange.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

class TLSEnvironment;

// The version bytes of the ClientHello, then 46 bytes of the random source.
int MakeRSAPremaster(uint16_t clientVersion, TLSEnvironment& environment, ByteString& out);
// PKCS #1 v1.5 under the public key (n and e).
int EncryptRSAPremaster(const RSAKeyParts& publicKey, const ByteString& premaster, ByteString& out);
// The decrypted pre-master secret when the block is well formed, 48 bytes long and carries the
// offered version, else 48 random bytes, chosen with masks: nothing about the block shows in
// the time taken, the result or a log. Codes only for a missing key or a failing operation.
int DecryptRSAPremaster(const RSAKeyParts& privateKey, const uint8_t* block, int32_t length,
                        uint16_t clientVersion, TLSEnvironment& environment, ByteString& out);

// A copy of the 512-bit temporary RSA key, generated on first use after a reset.
int GetTemporaryRSAKey(RSAKeyParts& out);
void ResetTemporaryRSAKey();

}  // namespace tavrel

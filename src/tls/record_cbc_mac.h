// The record MAC of a decrypted MAC-then-encrypt CBC record, whose content length follows from
// the secret pad byte: an HMAC (SHA-1, SHA-256 or SHA-384) computed without a branch or an
// address that depends on that length.
#pragma once

#include <cstdint>

namespace tavrel {

// Compression-function calls of the HMAC over a record of the hash with largest bytes of
// content at most: the key blocks, the inner blocks of the largest length, the outer block.
int32_t CBCRecordMACBlocks(int32_t hashId, uint32_t largest);

// HMAC(key, header || data[0, length)) into out (the digest length of hashId). header is the
// 13-byte MAC header (its length field holds length); length is secret, at most largest (which
// is public) and at least largest - 256 (what a pad byte can remove); data holds largest
// bytes. The inner hash compresses the blocks of largest bytes whatever length is, and picks
// the state after the real last block by mask.
// 0, or a non-zero code for a hash other than SHA-1, SHA-256 and SHA-384 or a key longer than
// a hash block.
int ComputeCBCRecordMAC(int32_t hashId, const uint8_t* key, int32_t keyLength,
                        const uint8_t* header, const uint8_t* data, uint32_t length,
                        uint32_t largest, uint8_t* out);

}  // namespace tavrel

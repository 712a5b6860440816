// The process calls of the authenticated ciphers over a context: output appended to a byte
// string, the tag written on the final encrypting call and checked on the final decrypting
// call. A failed check clears the output string: no unauthenticated plaintext is left.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/cipher/chacha20_poly1305.h"
#include "crypto/cipher/gcm.h"
#include "crypto/cipher/ocb.h"

namespace tavrel {

// tag: written when encrypting (tagLength bytes, at most 16), the expected tag when decrypting.
// 2010 when the expected tag's length is not tagLength or the tag differs; 2011 (encrypting) or
// 1001 (decrypting) past the counter budget.
int CryptGCM(GCMContext& gcm, bool encrypting, const uint8_t* data, int32_t length, ByteString& out,
             bool final, ByteString& tag, int32_t tagLength);

// Every byte is taken (length stays as given); a split anywhere gives what one call gives.
int CryptOCB(OCBContext& ocb, bool encrypting, const uint8_t* data, int32_t& length,
             ByteString& out, bool final, ByteString& tag, int32_t tagLength);

// Tags are 16 bytes. Decrypting without an expected tag fails with 2008, a wrong one with 2010;
// both clear the output.
int CryptChaChaPoly(ChaCha20Poly1305Context& ctx, bool encrypting, const uint8_t* data,
                    int32_t length, ByteString& out, bool final, ByteString& tag);

}  // namespace tavrel

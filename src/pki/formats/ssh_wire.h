// Pieces of the SSH wire format shared by the SSH key readers.
#pragma once

#include <cstdint>

#include "core/text/byte_buffer.h"
#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

// "nistp256", "nistp384", "nistp521": the SSH names of the curves 0, 1 and 2.
extern const char* const kSSHCurveNames[3];

// The curve id of an SSH curve name (any case), or -1.
int32_t SSHCurveId(const ByteString& name);
// Reads count strings into the parts; any failure is 280.
int ReadSSHStrings(ByteBuffer& buffer, ByteString* const* parts, int32_t count);
// The strings curve name and Q into the record (280 for an unknown curve or a bad point).
int ReadSSHECPoint(ByteBuffer& buffer, ECKeyParts& ec);
// AES (key length by the key) in CBC or CTR mode over data in place, no padding removed.
int DecryptSSHAES(const ByteString& key, const ByteString& iv, bool ctr, ByteString& data);

}  // namespace tavrel

// The readable description of an NTLM, SPNEGO or Kerberos token that the traces of the
// authentication context carry. Every field is read through a bounds check: a field that lies
// past the end of the token is left out, and a malformed SPNEGO element ends the description.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Appends the description of length bytes to out. masked (a token this side produced, while
// sensitive data is masked) shows "******" for the responses and the session key and leaves out
// the raw bytes: such a token is a credential a listener could replay or crack.
int NTLMTokenDump(ByteString& out, const uint8_t* token, int32_t length, bool masked);

}  // namespace tavrel

// Whether a Negotiate token chose Kerberos: its bytes carry the content of the Kerberos
// mechanism identifier 1.2.840.113554.1.2.2.
#pragma once

namespace tavrel {

// True when the base64 text decodes to bytes that hold 2A 86 48 86 F7 12 01 02 02 at an index
// above 0. Text that is no base64 is read leniently, as the decoder passes over stray characters.
bool TokenHasKerberosOID(const char* base64Token);

}  // namespace tavrel

// XML key documents: RSAKeyValue and DSAKeyValue elements into keys, X509Data elements into
// certificates, wherever they lie in the tree.
#pragma once

#include <cstdint>

#include "core/text/ptr_array.h"
#include "pki/formats/jwk.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultNoXMLKeys = 280;

using KeyHolderList = PtrArray<KeyHolder, Deletion::kDestroyThenFree>;

// 0; 280 when the text names none of the three elements or nothing was read. A missing
// required child (Modulus, Exponent; P, Q, G) gives 280 too; XML, base64 and certificate errors
// pass up. What was read before a failure stays in the lists.
int ParseXMLKeys(const char* text, int32_t length, X509CertificateList& certificates,
                 KeyHolderList& keys);

}  // namespace tavrel

// Display names of object identifiers, the X.500 attribute names of distinguished-name texts,
// key-usage texts and the key type of a public-key algorithm.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// The display name of the OID table, the OID itself when absent, "" for null.
const char* OidToName(const char* oid);
// "CN", "O", ... for an attribute OID, else the OID text itself.
int AttributeNameFromOid(const char* oid, ByteString& name);
// The OID of an attribute name (trimmed, any case); an unknown name comes back trimmed and
// upper-cased, so a dotted OID may stand in place of a name.
int AttributeOidFromName(const char* name, ByteString& oid);
// "RSA", "DSA", "IdEcPublicKey", "EdDSA" or "Unknown".
const char* KeyTypeFromAlgorithmOid(const char* oid);
// Decimal digits in at least two groups separated by single dots.
bool IsDottedOid(const char* text);
// The key-usage bits 0x80 (digital signature) down to 0x01 (encipher only) as a ", " list.
int KeyUsageToText(uint32_t flags, ByteString& out);

}  // namespace tavrel

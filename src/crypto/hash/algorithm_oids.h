// Between hash and signature algorithm names and their ASN.1 object identifiers in dotted form.
// Every answer is a constant text or the argument itself; nothing is allocated.
#pragma once

#include <cstdint>

namespace tavrel {

// The hash a signature or digest algorithm identifier names ("SHA256" for
// "1.2.840.113549.1.1.11"); "" for a null or empty argument; an unknown identifier comes back.
const char* HashNameFromSignatureOID(const char* oid);

// The identifier of a hash or cipher name, in any case ("sha-256" -> "2.16.840.1.101.3.4.2.1");
// "" for a null or empty argument; an unknown name (or an identifier) comes back.
const char* HashOIDFromName(const char* name);

// The ECDSA signature identifier for the hash that suits a curve id; "" for curves without one.
const char* ECDSASignatureOID(int32_t curveId);

}  // namespace tavrel

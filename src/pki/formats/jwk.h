// JSON Web Keys (RFC 7517/7518/8037): an RSA, EC or OKP key with its x5c certificates, every
// member also kept as a key attribute "JWK_<type>_<name>".
#pragma once

#include <cstdint>

#include "core/text/ptr_array.h"
#include "pki/x509/x509_records.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultUnusableJWK = 271;

// The certificates of a key file, as records (the Certificate object has its own list).
using X509CertificateList = PtrArray<X509Certificate, Deletion::kVirtualDestroy>;

struct JWKRecord {
  KeyHolder key;
  X509CertificateList certificates;
};

// 0; 271 for a text that is not a usable JWK (no or unknown "kty" or "crv", an RSA key without
// n and e, an EC key without x and y); JSON, base64 and certificate errors pass up.
int ParseJWK(const char* text, int32_t length, JWKRecord& out);

}  // namespace tavrel

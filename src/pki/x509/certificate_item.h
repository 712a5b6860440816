// The certificate object's operations on its current item (a certificate, a key, or both),
// as free functions until the object itself owns them.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

constexpr int kResultNothingToEncode = 282;
constexpr int kResultNoCurrentKey = 144;
constexpr int kResultFIPSRefused = 9999;

// The PEM text of the certificate; for a key alone a self-signed "CN=pem_cert" certificate made
// for it (SHA-1; a key without a private part is certified by a throwaway 1024-bit RSA key).
// Neither: an empty text and 0. 282 when nothing can be encoded, 9999 (with errorText) in FIPS
// mode.
int CertificateGetEncoded(const X509Certificate* certificate, const KeyHolder* key,
                          ByteString& text, ByteString* errorText = nullptr);
// 0 valid, -1 invalid, 144 without a key, or a code.
int CertificateVerifyWithCurrentKey(const KeyHolder* key, const ByteString& signature,
                                    const ByteString& data, const char* hashName, bool pss,
                                    int32_t saltLength);
// 1 valid, 0 invalid, or a failure code.
int CertificateVerifySignature(const KeyHolder* key, const ByteString& data,
                               const ByteString& signature, const char* hashName, bool pss);

}  // namespace tavrel

// The certificate records back to DER, and new signed certificates for a key.
#pragma once

#include <cstdint>

#include "pki/asn1/der_buffer.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

constexpr int kResultNoSigningKey = 272;

// The stored encoding when there is one, else built from the fields.
int EncodeCertificate(const X509Certificate& certificate, DERBuffer& out);
// Stored issuer, subject and serial encodings are written as they stand, so a decoded
// certificate encodes to its signed bytes; a v1 certificate gets no [0] version.
int EncodeTBSCertificate(const TBSCertificate& tbs, DERBuffer& out);
int EncodeAlgorithmIdentifier(const AlgorithmIdentifier& algorithm, DERBuffer& out,
                              bool withParameters);
int EncodeExtension(const X509Extension& extension, DERBuffer& out);
int EncodeExtensionList(const ExtensionList& extensions, DERBuffer& out);
// -1 for an EdDSA key on another curve than Ed25519 or Ed448.
int EncodeSubjectPublicKeyInfo(const KeyHolder& key, DERBuffer& out);
// One GeneralName of "email:", "dns:", "dirname:", "uri:", "rid:" or "ip:" text; -1 for an
// unknown prefix or a malformed address. A "dirname:" text is a Name ([4] holds the encoded
// Name, as an X.509 reader expects it).
int EncodeGeneralName(const char* text, DERBuffer& out);
int EncodeExtendedCertificateInfo(const ExtendedCertificate& certificate, DERBuffer& out);
int EncodeExtendedCertificate(const ExtendedCertificate& certificate, DERBuffer& out);
int EncodeCertificateChoice(const CertificateChoice& choice, DERBuffer& out);

// The signature algorithm a key signs with: RSA by the hash name (SHA-256 for an empty one), DSA
// with SHA-1, ECDSA by the curve's size, EdDSA its curve; "" for another key type.
const char* SignatureOidFor(const KeyHolder& key, const char* hashName);

// A new signed v3 certificate; self-signed when the issuer text is empty. An RSA key with an
// empty hash name signs with SHA-256. 272 without a signing key.
int CreateCertificate(const KeyHolder& subjectKey, const char* subjectText, const char* serialHex,
                      int32_t notBeforeDays, int32_t notAfterDays, const char* issuerText,
                      const KeyHolder* issuerKey, const ExtensionList* extensions,
                      const char* hashName, X509Certificate& out);

}  // namespace tavrel

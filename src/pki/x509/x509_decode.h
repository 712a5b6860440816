// DER to the certificate records. Each decoder returns 0 or a code (446 malformed, 447 missing
// element); on failure the record holds what was filled before it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

// SEQUENCE { TBSCertificate, AlgorithmIdentifier, BIT STRING }; the signature algorithm by OID.
int DecodeCertificate(const void* der, int32_t length, X509Certificate& out);
int DecodeCertificateBytes(const ByteString& der, X509Certificate& out);
// Fills a record whose encoding is set: TBS, the full signature algorithm and the signature.
int DecodeCertificateForVerify(X509Certificate& certificate);
int DecodeTBSCertificate(const void* der, int32_t length, TBSCertificate& out);
// 0x30: a certificate; 0xA0: a PKCS#6 extended certificate; anything else: nothing.
int DecodeCertificateChoice(const void* der, int32_t length, CertificateChoice& out);
int DecodeExtendedCertificate(const void* der, int32_t length, ExtendedCertificate& out);
int DecodeAlgorithmIdentifier(const void* der, int32_t length, AlgorithmIdentifier& out);
int DecodePSSParameters(const void* der, int32_t length, PSSParameters& out);
int DecodeOAEPParameters(const void* der, int32_t length, OAEPParameters& out);
int DecodeExtension(const void* der, int32_t length, X509Extension& out);
// Exactly two elements (else 447); an unknown algorithm leaves the key empty.
int DecodeSubjectPublicKeyInfo(const void* der, int32_t length, SubjectPublicKeyInfo& out);
// The BIT STRING bits; 446 with the error text set unless exactly two elements.
int GetSubjectPublicKeyBits(const void* der, int32_t length, ByteString& bits,
                            ByteString* errorText = nullptr);
// The parameters element of an EC key: a named-curve OID or explicit parameters of a known
// curve (446 for any other).
int DecodeECParameters(const void* der, int32_t length, ECKeyParts& key);
// The BIT STRING bits of a key-usage value read as a big-endian number (empty: 0).
uint32_t DecodeKeyUsageValue(const void* der, int32_t length);
int DecodeCRL(const void* der, int32_t length, X509CRL& out);
// PEM or DER of a certificate to DER (label "CERTIFICATE" from the callers).
int CertificateBytesFromText(const char* label, const ByteString& data, ByteString& der);

// The extension's OCTET STRING content (OID compared without regard to case); empty and 0
// when absent.
int FindExtensionValue(const ExtensionList& extensions, const char* oid, ByteString& value);
// The names of a GeneralNames SEQUENCE as "dns:a,ip:1.2.3.4" (prefixed) or "a, 1.2.3.4".
int GeneralNamesToText(const void* der, int32_t length, bool withPrefixes, ByteString& out);
// A time text (YYYYMMDDhh[mm[ss]][.fff][Z|+hhmm|-hhmm]) formatted by the pattern; with convert
// and a zone the fields are turned to local time. 446 for an unreadable text.
int FormatASN1TimeText(const char* timeText, const char* pattern, ByteString& out, bool convert,
                       bool* hadZone = nullptr);

}  // namespace tavrel

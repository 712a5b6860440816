// Signature verification with a certificate key, chain building from a pool, the validity
// period and host-name matching.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

// Pointers to certificates that belong to someone else.
struct NonOwningTraits {
  static constexpr Deletion kDeletion = Deletion::kFreeOnly;
  static X509Certificate* Create() { return nullptr; }
  static X509Certificate* Clone(const X509Certificate&) { return nullptr; }
  static void Destroy(X509Certificate*) {}
};

// A chain of certificates, end certificate first; it does not own them.
using CertificateChain = PtrArray<X509Certificate, Deletion::kFreeOnly, NonOwningTraits>;

// A pool of certificates to take issuers from (not owned either).
using CertificatePool = CertificateChain;

constexpr int kResultUnsupportedIssuerKey = 508;

// 0 valid, -1 invalid, or the code of a failing step.
int VerifySignatureWithKey(const KeyHolder& key, const uint8_t* signature, int32_t signatureLength,
                           const uint8_t* data, int32_t dataLength,
                           const AlgorithmIdentifier& algorithm);
// Both decoded with DecodeCertificateForVerify. -1 also when the outer signature algorithm
// differs from the TBS one or does not fit the issuer's key; 508 for an issuer key that cannot
// sign certificates (X25519, X448, unknown).
int VerifyCertificateSignature(const X509Certificate& certificate, const X509Certificate& issuer);
int VerifyCertificateSignatureDER(const ByteString& certificate, const ByteString& issuer);

// The end certificate and the issuers found in the pool, each one allowed to issue the one
// below it (basic constraints, key usage, path length, name constraints, no unknown critical
// extension). Stops at a self-signed certificate, or when the issuer found is already in the
// chain.
int BuildChain(X509Certificate* end, const CertificatePool& pool, CertificateChain& chain);
// Whether issuer may sign certificates with `below` intermediate certificates under it.
bool MayIssue(const X509Certificate& issuer, int32_t below);
// Whether the subject and alternative names of certificate lie inside issuer's name
// constraints (no constraints: true). For an end certificate, a common name that stands in for
// the host name (no dNSName or iPAddress entry) is held to the DNS constraints too.
bool SatisfiesNameConstraints(const X509Certificate& issuer, const X509Certificate& certificate,
                              bool endEntity = false);
bool HasUnknownCriticalExtension(const X509Certificate& certificate);
bool HasDuplicateExtensions(const X509Certificate& certificate);
// Extended key usage: absent, anyExtendedKeyUsage or the OID listed.
bool CertificateAllowsUsage(const X509Certificate& certificate, const char* usageOid);

// -1 before the period, 1 after it, 0 inside (both bounds included). `now` is a UTC time text
// YYYYMMDDhhmmss; CheckValidityPeriod takes it from the system clock.
int CheckValidityPeriodAt(const char* notBefore, const char* notAfter, const char* now);
int CheckValidityPeriod(const char* notBefore, const char* notAfter);

// 1 when the host matches the first CN of the subject text, else 0.
int MatchCertCommonName(const char* subjectText, const char* host);
// 1 when the host matches a dns: or ip: entry of the prefixed alternative-name text.
int MatchCertAltNames(const char* altNamesText, const char* host);
// The whole check: the CN is read only when there is no dns: or ip: entry; an address host
// matches only ip: entries; names with control bytes never match.
int MatchCertHostName(const char* subjectText, const char* altNamesText, const char* host);

}  // namespace tavrel

// Host names against a decoded certificate: the dNSName and iPAddress entries of its
// subjectAltName as they were encoded, or its common name when it has neither.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

// Letters, digits, '-', '_', '.' and '*' only: a name holding anything else (NUL, a comma, a
// space) names no host.
bool IsHostNameText(const char* text, int32_t length);
// 1 when the host matches a dNSName or iPAddress entry, or, with neither present, the first
// common name of the subject; else 0 (also for an alternative-name extension that does not
// decode). otherName and the other kinds never stand for a host.
int MatchCertificateHostName(const X509Certificate& certificate, const char* host);
// The first common name of the subject when it stands in for the host name (no dNSName or
// iPAddress entry) and is a host name; false otherwise.
bool CommonNameAsHostName(const X509Certificate& certificate, ByteString& name);

}  // namespace tavrel

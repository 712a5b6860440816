// Chain building and the rules that decide whether a certificate may issue another.
#include <cstring>

#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// The extensions understood when marked critical. Key identifiers and the authority
// information access must never be critical, so a critical one counts as unknown.
constexpr const char* kKnownExtensions[] = {
    "2.5.29.15", "2.5.29.17", "2.5.29.18", "2.5.29.19", "2.5.29.30",
    "2.5.29.31", "2.5.29.32", "2.5.29.36", "2.5.29.37", "2.5.29.54",
};

// The defaults describe a certificate without the extension: not a CA, no path limit. MayIssue
// tests present first, so ca and pathLength count only when the extension was found.
struct BasicConstraints {
  bool present = false;
  bool ca = false;
  int64_t pathLength = -1;  // -1: unlimited
};

// Returns false only for an extension that is there but unreadable; absence is a success with
// present left false. Both fields of the SEQUENCE are optional, so each is taken by its tag.
// Content 01 01 FF 02 01 00 gives ca true and pathLength 0, while an empty SEQUENCE gives ca false
// and no limit.
bool ReadBasicConstraints(const X509Certificate& certificate, BasicConstraints& out) {
  ByteString value;
  for (int32_t i = 0; i < certificate.tbs.extensions.Count(); ++i) {
    const X509Extension* e = certificate.tbs.extensions.GetAt(i);
    if (e && !std::strcmp(e->oid.CStr(), "2.5.29.19")) out.present = true;
  }
  if (!out.present) return true;
  if (FindExtensionValue(certificate.tbs.extensions, "2.5.29.19", value) != 0) return false;
  Asn1Element sequence(value.CStr(), value.Length());
  if (sequence.Parse() != 0 || sequence.Tag() != kTagSequence) return false;
  Asn1Element* field = sequence.FirstChild();
  if (field && field->Tag() == kTagBoolean) {
    ByteString flag;
    if (field->GetContent(flag) != 0 || flag.Length() != 1) return false;
    out.ca = flag.Bytes()[0] != 0;
    field = field->NextSibling();
  }
  if (field && field->Tag() == kTagInteger) {
    int64_t length = 0;
    if (field->GetInt64At(0, length) != 0 || length < 0) return false;
    out.pathLength = length;
    field = field->NextSibling();
  }
  // Anything left over, including the two fields in the wrong order, makes the extension
  // unreadable.
  return field == nullptr;
}

bool HasExtension(const X509Certificate& certificate, const char* oid) {
  for (int32_t i = 0; i < certificate.tbs.extensions.Count(); ++i) {
    const X509Extension* e = certificate.tbs.extensions.GetAt(i);
    if (e && !std::strcmp(e->oid.CStr(), oid)) return true;
  }
  return false;
}

bool IsSelfIssued(const X509Certificate& certificate) {
  return certificate.tbs.issuerText.Equals(certificate.tbs.subjectText);
}

// Names are compared first, so the signature is checked only when issuer and subject match.
bool IsSelfSigned(const X509Certificate& certificate) {
  return IsSelfIssued(certificate) && VerifyCertificateSignature(certificate, certificate) == 0;
}

bool IsCritical(const X509Certificate& certificate, const char* oid) {
  for (int32_t i = 0; i < certificate.tbs.extensions.Count(); ++i) {
    const X509Extension* e = certificate.tbs.extensions.GetAt(i);
    if (e && !std::strcmp(e->oid.CStr(), oid)) return e->critical != 0;
  }
  return false;
}

// A name that does not parse counts as empty, so MayIssue turns it down too.
bool HasEmptyName(const ByteString& encoding) {
  Asn1Element name(encoding.CStr(), encoding.Length());
  return name.Parse() != 0 || name.ChildCount() == 0;
}

// Equal bytes count as well as equal pointers, because a pool may hold copies of one certificate.
// BuildChain needs this to end: without it two cross-signed CAs could lead to each other for ever.
bool InChain(const CertificateChain& chain, const X509Certificate* certificate) {
  for (int32_t i = 0; i < chain.Count(); ++i) {
    const X509Certificate* c = chain.GetAt(i);
    if (c == certificate || (c && c->encoding.Equals(certificate->encoding))) return true;
  }
  return false;
}

int AppendPointer(CertificateChain& chain, X509Certificate* certificate) {
  int32_t n = chain.Count();
  int result = chain.SetCount(n + 1);
  return result ? result : chain.Store(n, certificate);
}

}  // namespace

bool HasUnknownCriticalExtension(const X509Certificate& certificate) {
  for (int32_t i = 0; i < certificate.tbs.extensions.Count(); ++i) {
    const X509Extension* e = certificate.tbs.extensions.GetAt(i);
    if (!e || !e->critical) continue;
    bool known = false;
    for (const char* oid : kKnownExtensions) known = known || !std::strcmp(oid, e->oid.CStr());
    if (!known) return true;
  }
  return false;
}

// Without an extended key usage extension there is no restriction. With one, it must list usageOid
// or anyExtendedKeyUsage (2.5.29.37.0), so a null usageOid passes only through the latter. An
// unreadable extension refuses.
bool CertificateAllowsUsage(const X509Certificate& certificate, const char* usageOid) {
  if (!HasExtension(certificate, "2.5.29.37")) return true;
  ByteString value;
  if (FindExtensionValue(certificate.tbs.extensions, "2.5.29.37", value) != 0) return false;
  Asn1Element list(value.CStr(), value.Length());
  if (list.Parse() != 0) return false;
  for (Asn1Element* oid = list.FirstChild(); oid; oid = oid->NextSibling()) {
    ByteString text;
    if (oid->GetOidAt(0, text) != 0) return false;
    if (!std::strcmp(text.CStr(), "2.5.29.37.0") ||
        (usageOid && !std::strcmp(text.CStr(), usageOid)))
      return true;
  }
  return false;
}

// The lookups by OID here, such as IsCritical, stop at the first match, so a second copy with
// other content would go unnoticed.
bool HasDuplicateExtensions(const X509Certificate& certificate) {
  const ExtensionList& list = certificate.tbs.extensions;
  for (int32_t i = 0; i < list.Count(); ++i) {
    for (int32_t k = i + 1; k < list.Count(); ++k) {
      if (list.GetAt(i) && list.GetAt(k) && list.GetAt(i)->oid.Equals(list.GetAt(k)->oid))
        return true;
    }
  }
  return false;
}

// The argument below counts the non-self-issued intermediates between the end certificate and this
// issuer. A CA with pathLength 0 may issue the end certificate (below is 0) but may not stand
// above one intermediate (below is 1).
bool MayIssue(const X509Certificate& issuer, int32_t below) {
  if (HasUnknownCriticalExtension(issuer) || HasDuplicateExtensions(issuer)) return false;
  // RFC 5280 (4.1.2.4, 4.1.2.6): a CA names itself and its issuer.
  if (HasEmptyName(issuer.tbs.subjectEncoding) || HasEmptyName(issuer.tbs.issuerEncoding))
    return false;
  // Name constraints must be critical (RFC 5280, 4.2.1.10).
  if (HasExtension(issuer, "2.5.29.30") && !IsCritical(issuer, "2.5.29.30")) return false;
  BasicConstraints constraints;
  if (!ReadBasicConstraints(issuer, constraints)) return false;
  if (!constraints.present) {
    // Only a v1 certificate may lack them, and only as a self-signed anchor.
    if (issuer.tbs.version != 0 || !IsSelfIssued(issuer)) return false;
  } else {
    if (!constraints.ca) return false;
    if (constraints.pathLength >= 0 && below > constraints.pathLength) return false;
  }
  // Without the extension key usage is unrestricted. The mask 0x04 is keyCertSign in the first
  // octet: a single octet 06 passes as it is, and 06 80, read as 0x0680, is shifted to 0x06 first.
  if (HasExtension(issuer, "2.5.29.15")) {
    uint32_t flags = issuer.GetKeyUsageFlags();
    // Two-byte values (with decipher-only) carry the first eight flags in the high byte.
    if (!((flags > 0xFF ? flags >> 8 : flags) & 0x04)) return false;
  }
  return true;
}

// A result of 0 does not mean that a root was reached: the chain stops where no issuer is found
// and may hold the end certificate alone. A null end gives an empty chain and 0.
int BuildChain(X509Certificate* end, const CertificatePool& pool, CertificateChain& chain) {
  chain.Clear();
  if (!end) return 0;
  int result = AppendPointer(chain, end);
  if (result) return result;
  X509Certificate* current = end;
  int32_t intermediates = 0;  // non-self-issued certificates between the end and the issuer
  while (true) {
    // The lambda captures by reference, so it follows current, chain and intermediates as the loop
    // moves on. The signature check comes last, after the name and issuing rules have sifted the
    // candidates.
    auto issues = [&](X509Certificate* candidate) {
      if (!candidate || InChain(chain, candidate)) return false;
      if (!candidate->tbs.subjectText.Equals(current->tbs.issuerText)) return false;
      if (!MayIssue(*candidate, intermediates)) return false;
      // A CA's name constraints bind everything beneath it, so the candidate is tested against the
      // whole chain so far and not just current. The end certificate (k of 0) is tested even when
      // it is self-issued.
      for (int32_t k = 0; k < chain.Count(); ++k) {
        // Self-issued intermediates lie outside the constraints (RFC 5280, 6.1.3 (b)).
        const X509Certificate& below = *chain.GetAt(k);
        if (!(k > 0 && IsSelfIssued(below)) && !SatisfiesNameConstraints(*candidate, below, k == 0))
          return false;
      }
      return VerifyCertificateSignature(*current, *candidate) == 0;
    };
    // A self-signed issuer first: it ends the path at once, where a cross-certificate of the
    // same name may lead through an expired or unusable branch.
    X509Certificate* found = nullptr;
    for (int32_t i = 0; i < pool.Count() && !found; ++i) {
      X509Certificate* candidate = pool.GetAt(i);
      if (candidate && IsSelfIssued(*candidate) && issues(candidate) && IsSelfSigned(*candidate))
        found = candidate;
    }
    for (int32_t i = 0; i < pool.Count() && !found; ++i) {
      if (issues(pool.GetAt(i))) found = pool.GetAt(i);
    }
    if (!found) break;
    if ((result = AppendPointer(chain, found)) != 0) return result;
    if (IsSelfSigned(*found)) break;
    // Self-issued intermediates (a CA's key rollover) do not count against path lengths.
    if (!IsSelfIssued(*found)) ++intermediates;
    // The count was raised before this step. For end, A, root with A not self-issued, A is tested
    // with below 0 and the root with below 1.
    current = found;
  }
  return 0;
}

}  // namespace tavrel

// Name constraints of an issuer over the names of the certificates below it: dNSName,
// iPAddress and directoryName subtrees, permitted and excluded; an end certificate's common
// name counts as a dNSName when it is the name its host is matched against.
#include <cstring>

#include "pki/asn1/asn1_element.h"
#include "pki/x509/host_match.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "platform/text.h"

namespace tavrel {

namespace {

bool EqualsNoCase(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  if (aLength != bLength) return false;
  for (int32_t i = 0; i < aLength; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool DNSWithin(const ByteString& name, const ByteString& constraint) {
  if (constraint.IsEmpty()) return true;
  const char* c = constraint.CStr();
  int32_t cl = constraint.Length();
  if (c[0] == '.') {
    return name.Length() > cl && EqualsNoCase(name.CStr() + name.Length() - cl, cl, c, cl);
  }
  if (EqualsNoCase(name.CStr(), name.Length(), c, cl)) return true;
  return name.Length() > cl + 1 && name.CharAt(name.Length() - cl - 1) == '.' &&
         EqualsNoCase(name.CStr() + name.Length() - cl, cl, c, cl);
}

bool IPWithin(const ByteString& address, const ByteString& constraint) {
  int32_t n = address.Length();
  if (constraint.Length() != 2 * n) return false;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t mask = constraint.Bytes()[n + i];
    if ((address.Bytes()[i] & mask) != (constraint.Bytes()[i] & mask)) return false;
  }
  return true;
}

// The RDN elements of an encoded Name, complete, in order.
bool RDNs(const ByteString& name, StringList& out) {
  Asn1Element e(name.CStr(), name.Length());
  if (e.Parse() != 0) return false;
  for (Asn1Element* rdn = e.FirstChild(); rdn; rdn = rdn->NextSibling()) {
    if (out.Append(rdn->CStr(), rdn->Length()) != 0) return false;
  }
  return true;
}

bool DNWithin(const ByteString& name, const ByteString& constraint) {
  StringList have, want;
  if (!RDNs(name, have) || !RDNs(constraint, want)) return false;
  if (want.Count() > have.Count()) return false;
  for (int32_t i = 0; i < want.Count(); ++i) {
    if (have.ItemLength(i) != want.ItemLength(i) ||
        std::memcmp(have.Item(i), want.Item(i), static_cast<size_t>(want.ItemLength(i))) != 0)
      return false;
  }
  return true;
}

struct Names {
  StringList dns, ip, dn;
};

bool CollectNames(const X509Certificate& certificate, bool endEntity, Names& names) {
  // An end certificate's common name that will stand in for its host name is a DNS name.
  ByteString commonName;
  if (endEntity && CommonNameAsHostName(certificate, commonName) &&
      names.dns.Append(commonName.CStr(), commonName.Length()) != 0)
    return false;
  if (!certificate.tbs.subjectEncoding.IsEmpty()) {
    Asn1Element subject(certificate.tbs.subjectEncoding.CStr(),
                        certificate.tbs.subjectEncoding.Length());
    if (subject.Parse() == 0 && subject.ChildCount() > 0) {
      names.dn.Append(certificate.tbs.subjectEncoding.CStr(),
                      certificate.tbs.subjectEncoding.Length());
    }
  }
  ByteString value;
  if (FindExtensionValue(certificate.tbs.extensions, "2.5.29.17", value) != 0) return false;
  if (value.IsEmpty()) return true;
  Asn1Element list(value.CStr(), value.Length());
  if (list.Parse() != 0) return false;
  for (Asn1Element* name = list.FirstChild(); name; name = name->NextSibling()) {
    ByteString content;
    if (name->GetContent(content) != 0) return false;
    uint8_t kind = name->Tag() & 0x1F;
    if (kind == 2) names.dns.Append(content.CStr(), content.Length());
    if (kind == 7) names.ip.Append(content.CStr(), content.Length());
    if (kind == 4) names.dn.Append(content.CStr(), content.Length());
  }
  return true;
}

using Within = bool (*)(const ByteString&, const ByteString&);

// Subtrees of one kind from a GeneralSubtrees element, as complete base contents.
void SubtreesOfKind(Asn1Element* subtrees, uint8_t kind, StringList& out, bool& unsupported) {
  if (!subtrees || subtrees->Parse() != 0) return;
  for (Asn1Element* subtree = subtrees->FirstChild(); subtree; subtree = subtree->NextSibling()) {
    if (subtree->Parse() != 0 || !subtree->GetChild(0)) {
      unsupported = true;
      continue;
    }
    Asn1Element* base = subtree->GetChild(0);
    if ((base->Tag() & 0x1F) != kind) continue;
    if (subtree->ChildCount() > 1) unsupported = true;  // minimum or maximum given
    ByteString content;
    if (base->GetContent(content) == 0) out.Append(content.CStr(), content.Length());
  }
}

bool CheckKind(Asn1Element* permitted, Asn1Element* excluded, uint8_t kind, const StringList& names,
               Within within) {
  StringList allow, deny;
  bool unsupported = false;
  SubtreesOfKind(permitted, kind, allow, unsupported);
  SubtreesOfKind(excluded, kind, deny, unsupported);
  if (unsupported && (allow.Count() || deny.Count())) return false;
  for (int32_t i = 0; i < names.Count(); ++i) {
    ByteString name(names.Item(i), names.ItemLength(i));
    for (int32_t k = 0; k < deny.Count(); ++k) {
      if (within(name, ByteString(deny.Item(k), deny.ItemLength(k)))) return false;
    }
    if (allow.Count() == 0) continue;
    bool ok = false;
    for (int32_t k = 0; k < allow.Count() && !ok; ++k) {
      ok = within(name, ByteString(allow.Item(k), allow.ItemLength(k)));
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool SatisfiesNameConstraints(const X509Certificate& issuer, const X509Certificate& certificate,
                              bool endEntity) {
  ByteString value;
  bool present = false;
  for (int32_t i = 0; i < issuer.tbs.extensions.Count(); ++i) {
    const X509Extension* e = issuer.tbs.extensions.GetAt(i);
    if (e && !std::strcmp(e->oid.CStr(), "2.5.29.30")) present = true;
  }
  if (!present) return true;
  if (FindExtensionValue(issuer.tbs.extensions, "2.5.29.30", value) != 0) return false;
  Asn1Element constraints(value.CStr(), value.Length());
  if (constraints.Parse() != 0) return false;
  Asn1Element* permitted = nullptr;
  Asn1Element* excluded = nullptr;
  for (Asn1Element* part = constraints.FirstChild(); part; part = part->NextSibling()) {
    if (part->Tag() == 0xA0)
      permitted = part;
    else if (part->Tag() == 0xA1)
      excluded = part;
    else
      return false;
  }
  if (!permitted && !excluded) return false;
  // A subtrees element must name at least one subtree.
  for (Asn1Element* part : {permitted, excluded}) {
    if (part && (part->Parse() != 0 || part->ChildCount() == 0)) return false;
  }
  Names names;
  if (!CollectNames(certificate, endEntity, names)) return false;
  return CheckKind(permitted, excluded, 2, names.dns, DNSWithin) &&
         CheckKind(permitted, excluded, 7, names.ip, IPWithin) &&
         CheckKind(permitted, excluded, 4, names.dn, DNWithin);
}

}  // namespace tavrel

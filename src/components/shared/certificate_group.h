// The certificate property groups of the components: 27 properties per certificate (dates,
// fingerprints, names, key facts, the store that holds it and its encoded form), at offsets
// 0 to 26 from the group's first index. Four kinds of group differ in what their writable
// members (Store, StorePassword, StoreType, Subject, Encoded) do; the OAuth and the mail
// components share these tables and rules.
//
// Each group holds a Certificate object: the settable members go to it (and, through the
// group's CertificateTarget, to the connection or server that uses the certificate), and every
// member reads through its getters: certificate facts from the current certificate, key facts
// (fingerprints, key texts, algorithm, length) from the current key, so that a key alone reads
// its key facts too.
#pragma once

#include <cstdint>

#include "core/api/component.h"
#include "core/text/byte_string.h"
#include "pki/certificate/certificate.h"

namespace tavrel {

constexpr int32_t kCertificateGroupSize = 27;

enum CertificateMember : int32_t {
  kCertEffectiveDate,
  kCertExpirationDate,
  kCertExtendedKeyUsage,
  kCertFingerprint,
  kCertFingerprintSHA1,
  kCertFingerprintSHA256,
  kCertIssuer,
  kCertPrivateKey,
  kCertPrivateKeyAvailable,
  kCertPrivateKeyContainer,
  kCertPublicKey,
  kCertPublicKeyAlgorithm,
  kCertPublicKeyLength,
  kCertSerialNumber,
  kCertSignatureAlgorithm,
  kCertStore,
  kCertStorePassword,
  kCertStoreType,
  kCertSubjectAltNames,
  kCertThumbprintMD5,
  kCertThumbprintSHA1,
  kCertThumbprintSHA256,
  kCertUsage,
  kCertUsageFlags,
  kCertVersion,
  kCertSubject,
  kCertEncoded,
};

// What the writable members of a group do.
enum class CertificateGroupKind : uint8_t {
  kAcceptServerCert,  // the certificate accepted as the server's without validation
  kClientCert,        // the client certificate of TLS
  kServerCert,        // the certificate the server presented: read-only
  kWebServerCert,     // the certificate of a local listening server
};

// The member names in offset order ("EffectiveDate" ... "Encoded").
extern const char* const kCertificateMemberNames[kCertificateGroupSize];

constexpr PropertyKind CertificateMemberKind(int32_t member) {
  switch (member) {
    case kCertStore:
    case kCertEncoded:
      return PropertyKind::kBytes;
    case kCertPrivateKeyAvailable:
      return PropertyKind::kBool;
    case kCertPublicKeyLength:
    case kCertStoreType:
    case kCertUsageFlags:
      return PropertyKind::kInt;
    default:
      return PropertyKind::kText;
  }
}

constexpr bool IsCertificateMemberWritable(CertificateGroupKind kind, int32_t member) {
  if (kind == CertificateGroupKind::kServerCert) return false;
  return member == kCertStore || member == kCertStorePassword || member == kCertStoreType ||
         member == kCertSubject || member == kCertEncoded;
}

// Writes the 27 property records of a group that starts at index first.
constexpr void FillCertificateGroupInfo(CertificateGroupKind kind, int32_t first,
                                        PropertyInfo* out) {
  for (int32_t k = 0; k < kCertificateGroupSize; ++k)
    out[k] = {first + k, CertificateMemberKind(k), IsCertificateMemberWritable(kind, k), false};
}

class CertificateGroup;

// Where a group's settings go once they change; the connection layer implements it. The default
// leaves them on the group's certificate only.
class CertificateTarget {
 public:
  virtual ~CertificateTarget() = default;
  // The store type is about to change: 0 or a refusal code (with the target's own error text).
  virtual int CheckStoreType(int32_t type) {
    (void)type;
    return 0;
  }
  // The encoded certificate was set: 0, or the code of a certificate that does not load.
  virtual int ApplyEncoded(const char* data, int32_t length) {
    (void)data, (void)length;
    return 0;
  }
  // A setting of the group changed (after the checks above passed): 0 or a store failure.
  virtual int OnChanged(const CertificateGroup& group) {
    (void)group;
    return 0;
  }
};

class CertificateGroup {
 public:
  explicit CertificateGroup(CertificateGroupKind kind) : kind_(kind) {}

  CertificateGroupKind Kind() const { return kind_; }
  void SetTarget(CertificateTarget* target) { target_ = target; }

  // The defaults a component sets at creation: Store "MY", no password, type 0, no subject.
  int SetDefaults();
  // A member's value; texts and bytes stay valid until the next read or change of the group.
  int Read(int32_t member, PropertyValue& value);
  // A writable member's setter: 0, -1 for a member this group does not write, or the setter's
  // code (with its text on engine when the setter keeps its message on the caller).
  int Write(int32_t member, const PropertyValue& value, EngineBase& engine);
  // The certificate a peer presented (DER or PEM; empty for none) becomes the group's, unless it
  // already is: for the read-only group of the server's certificate.
  void Present(const char* data, int32_t length);

  Certificate certificate;

 private:
  int WriteSubject(const char* subject, EngineBase& engine);
  int WriteEncoded(const PropertyValue& value);
  const char* ReadText(int32_t member);

  CertificateGroupKind kind_;
  CertificateTarget* target_ = nullptr;
};

// Where a component's groups start; FindCertificateGroup picks the one whose 27 indexes hold
// index and gives the member offset in it (null when none does).
struct CertificateGroupSpan {
  int32_t first;
  CertificateGroup* group;
};
CertificateGroup* FindCertificateGroup(const CertificateGroupSpan* spans, int32_t count,
                                       int32_t index, int32_t& member);

}  // namespace tavrel

#include "components/shared/certificate_group.h"

#include <cstring>

#include "core/engine_base.h"
#include "pki/certificate/certificate_setters.h"

namespace tavrel {

namespace {

constexpr int kResultSecurityKeyStore = 278;
constexpr char kSecurityKeyStoreText[] =
    "The SecurityKey store type is not supported for this operation.";

bool IsSecurityKeyStore(int32_t type) {
  return type == 20 || type == 23;
}

bool IsSystemStore(int32_t type) {
  return type == 0 || type == 1;
}

}  // namespace

const char* const kCertificateMemberNames[kCertificateGroupSize] = {
    "EffectiveDate",
    "ExpirationDate",
    "ExtendedKeyUsage",
    "Fingerprint",
    "FingerprintSHA1",
    "FingerprintSHA256",
    "Issuer",
    "PrivateKey",
    "PrivateKeyAvailable",
    "PrivateKeyContainer",
    "PublicKey",
    "PublicKeyAlgorithm",
    "PublicKeyLength",
    "SerialNumber",
    "SignatureAlgorithm",
    "Store",
    "StorePassword",
    "StoreType",
    "SubjectAltNames",
    "ThumbprintMD5",
    "ThumbprintSHA1",
    "ThumbprintSHA256",
    "Usage",
    "UsageFlags",
    "Version",
    "Subject",
    "Encoded",
};

int CertificateGroup::SetDefaults() {
  if (kind_ == CertificateGroupKind::kServerCert) return 0;
  certificate.Reset();
  if (int rc = certificate.Store.AssignCStr("MY")) return rc;
  return target_ ? target_->OnChanged(*this) : 0;
}

const char* CertificateGroup::ReadText(int32_t member) {
  Certificate& c = certificate;
  switch (member) {
    case kCertEffectiveDate:
      return c.GetEffectiveDate();
    case kCertExpirationDate:
      return c.GetExpirationDate();
    case kCertExtendedKeyUsage:
      return c.GetExtendedKeyUsage();
    case kCertFingerprint:
      return c.GetKeyFingerprintMD5();
    case kCertFingerprintSHA1:
      return c.GetKeyFingerprintSHA1();
    case kCertFingerprintSHA256:
      return c.GetKeyFingerprintSHA256();
    case kCertIssuer:
      return c.GetIssuer();
    case kCertPrivateKey:
      return c.GetPrivateKey();
    case kCertPublicKey:
      return c.GetPublicKey();
    case kCertPublicKeyAlgorithm:
      return c.GetPublicKeyAlgorithm();
    case kCertSerialNumber:
      return c.GetSerialNumber();
    case kCertSignatureAlgorithm:
      return c.GetSignatureAlgorithm();
    case kCertSubjectAltNames:
      return c.GetSubjectAltNames();
    case kCertThumbprintMD5:
      return c.GetThumbprintMD5();
    case kCertThumbprintSHA1:
      return c.GetThumbprintSHA1();
    case kCertThumbprintSHA256:
      return c.GetThumbprintSHA256();
    case kCertUsage:
      return c.GetKeyUsageText();
    case kCertVersion:
      return c.GetVersion();
    default:
      // PrivateKeyContainer: no store type names a key container.
      return kEmptyText;
  }
}

int CertificateGroup::Read(int32_t member, PropertyValue& value) {
  switch (member) {
    case kCertStore:
      certificate.GetStore(value.data, value.length);
      return 0;
    case kCertStorePassword:
      // The password of the last load, not one written since.
      value.data = certificate.GetStorePassword();
      return 0;
    case kCertStoreType:
      value.number = certificate.GetStoreType();
      return 0;
    case kCertSubject:
      value.data = certificate.GetSubject();
      return 0;
    case kCertEncoded:
      return certificate.GetEncoded(value.data, value.length);
    case kCertPrivateKeyAvailable:
      value.number = certificate.HasPrivateKey() ? 1 : 0;
      return 0;
    case kCertPublicKeyLength:
      value.number = certificate.GetPublicKeyLength();
      return 0;
    case kCertUsageFlags:
      value.number = certificate.GetKeyUsageFlags();
      return 0;
    default:
      value.data = ReadText(member);
      return 0;
  }
}

void CertificateGroup::Present(const char* data, int32_t length) {
  const ByteString& shown = certificate.Encoded;
  if (length == shown.Length() && (length == 0 || std::memcmp(data, shown.CStr(), length) == 0))
    return;
  certificate.Reset();
  // A certificate that does not load reads as its bytes only.
  if (length > 0 && certificate.SetEncoded(data, length) != 0) certificate.keyStore.Clear();
}

int CertificateGroup::WriteSubject(const char* subject, EngineBase& engine) {
  // A system store is opened by the connection or server that uses it; files and blobs load now.
  if (IsSystemStore(certificate.StoreType)) return certificate.Subject.AssignCStr(subject);
  switch (kind_) {
    case CertificateGroupKind::kClientCert:
      return LoadClientCertificate(certificate, subject, engine);
    case CertificateGroupKind::kAcceptServerCert: {
      ByteString der;
      if (int rc = LoadAcceptedServerCertificate(certificate, subject, engine, der)) return rc;
      return target_ && !der.IsEmpty() ? target_->ApplyEncoded(der.CStr(), der.Length()) : 0;
    }
    default:
      if (int rc = certificate.LoadCertificate(subject)) {
        engine.SetLastErrorText(certificate.LastErrorText.CStr());
        return rc;
      }
      return 0;
  }
}

int CertificateGroup::WriteEncoded(const PropertyValue& value) {
  if (!value.data || value.length <= 0) {
    certificate.Encoded.Clear();
    certificate.keyStore.Clear();
  } else if (int rc = certificate.SetEncoded(value.data, value.length)) {
    // The client certificate keeps bytes that do not load yet (the connection reads them when
    // it opens); the others refuse them.
    if (kind_ != CertificateGroupKind::kClientCert) return rc;
    certificate.keyStore.Clear();
    certificate.LastErrorCode = 0;
    certificate.LastErrorText.Clear();
  }
  return target_ ? target_->ApplyEncoded(value.data, value.length) : 0;
}

int CertificateGroup::Write(int32_t member, const PropertyValue& value, EngineBase& engine) {
  if (!IsCertificateMemberWritable(kind_, member)) return -1;
  int rc = 0;
  switch (member) {
    case kCertStore:
      rc = certificate.Store.Assign(value.data, value.length);
      break;
    case kCertStorePassword:
      rc = certificate.SetStorePassword(value.data, -1);
      break;
    case kCertStoreType:
      if (kind_ == CertificateGroupKind::kClientCert && IsSecurityKeyStore(value.number)) {
        engine.SetLastErrorText(kSecurityKeyStoreText);
        return kResultSecurityKeyStore;
      }
      if (target_) rc = target_->CheckStoreType(value.number);
      if (!rc) certificate.StoreType = value.number;
      break;
    case kCertSubject:
      rc = WriteSubject(value.data ? value.data : kEmptyText, engine);
      break;
    case kCertEncoded:
      rc = WriteEncoded(value);
      if (rc) engine.SetLastErrorText(certificate.LastErrorText.CStr());
      break;
    default:
      return -1;
  }
  return rc || !target_ ? rc : target_->OnChanged(*this);
}

CertificateGroup* FindCertificateGroup(const CertificateGroupSpan* spans, int32_t count,
                                       int32_t index, int32_t& member) {
  for (int32_t i = 0; i < count; ++i) {
    if (index >= spans[i].first && index < spans[i].first + kCertificateGroupSize) {
      member = index - spans[i].first;
      return spans[i].group;
    }
  }
  return nullptr;
}

}  // namespace tavrel

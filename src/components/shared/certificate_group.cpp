#include "components/shared/certificate_group.h"

#include "core/engine_base.h"

namespace tavrel {

namespace {

constexpr int kResultSecurityKeyStore = 278;
constexpr char kSecurityKeyStoreText[] =
    "The SecurityKey store type is not supported for this operation.";

bool IsSecurityKeyStore(int32_t type) {
  return type == 20 || type == 23;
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
  if (int rc = Store.AssignCStr("MY")) return rc;
  StorePassword.Clear();
  StoreType = 0;
  Subject.Clear();
  return target_ ? target_->OnChanged(*this) : 0;
}

int CertificateGroup::Read(int32_t member, PropertyValue& value) const {
  switch (member) {
    case kCertStore:
      value.data = Store.CStr();
      value.length = Store.Length();
      return 0;
    case kCertStorePassword:
      value.data = StorePassword.CStr();
      return 0;
    case kCertStoreType:
      value.number = StoreType;
      return 0;
    case kCertSubject:
      value.data = Subject.CStr();
      return 0;
    case kCertEncoded:
      value.data = Encoded.CStr();
      value.length = Encoded.Length();
      return 0;
    case kCertPrivateKeyAvailable:
    case kCertPublicKeyLength:
    case kCertUsageFlags:
      value.number = 0;
      return 0;
    default:
      // PrivateKeyContainer is always empty; the others come from the parsed certificate.
      value.data = kEmptyText;
      return 0;
  }
}

int CertificateGroup::Write(int32_t member, const PropertyValue& value, EngineBase& engine) {
  if (!IsCertificateMemberWritable(kind_, member)) return -1;
  int rc = 0;
  switch (member) {
    case kCertStore:
      rc = Store.Assign(value.data, value.length);
      break;
    case kCertStorePassword:
      rc = StorePassword.AssignCStr(value.data);
      break;
    case kCertStoreType:
      if (kind_ == CertificateGroupKind::kClientCert && IsSecurityKeyStore(value.number)) {
        engine.SetLastErrorText(kSecurityKeyStoreText);
        return kResultSecurityKeyStore;
      }
      if (target_) rc = target_->CheckStoreType(value.number);
      if (!rc) StoreType = value.number;
      break;
    case kCertSubject:
      rc = Subject.AssignCStr(value.data);
      break;
    case kCertEncoded:
      rc = Encoded.Assign(value.data, value.length);
      if (!rc && target_) rc = target_->ApplyEncoded(Encoded.CStr(), Encoded.Length());
      break;
    default:
      return -1;
  }
  return rc || !target_ ? rc : target_->OnChanged(*this);
}

}  // namespace tavrel

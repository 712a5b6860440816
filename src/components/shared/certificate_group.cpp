#include "components/shared/certificate_group.h"

#include <cstring>

#include "core/codec/hex.h"
#include "core/engine_base.h"
#include "crypto/crypto_provider.h"
#include "pki/certificate/certificate_setters.h"
#include "pki/x509/oid_names.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {

namespace {

constexpr int kResultSecurityKeyStore = 278;
constexpr char kSecurityKeyStoreText[] =
    "The SecurityKey store type is not supported for this operation.";

constexpr char kDatePattern[] = "dd-MMM-yyyy HH:mm:ss";

bool IsSecurityKeyStore(int32_t type) {
  return type == 20 || type == 23;
}

bool IsSystemStore(int32_t type) {
  return type == 0 || type == 1;
}

// Lower-case hex of a digest of data; empty when the digest cannot be made.
int HexDigest(const char* hashName, const ByteString& data, ByteString& out) {
  ByteString digest;
  if (ComputeHashByName(hashName, data.CStr(), data.Length(), digest) != 0) return 0;
  return HexEncode(out, digest.CStr(), digest.Length());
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

const char* CertificateGroup::ReadText(int32_t member, X509Certificate& current) {
  text_.Clear();
  switch (member) {
    case kCertEffectiveDate:
    case kCertExpirationDate: {
      const char* local = member == kCertEffectiveDate ? current.GetEffectiveDate(kDatePattern)
                                                       : current.GetExpirationDate(kDatePattern);
      if (*local) return local;
      // Without a usable local time zone the date reads in UTC.
      ByteString utc(member == kCertEffectiveDate ? current.tbs.notBefore.CStr()
                                                  : current.tbs.notAfter.CStr());
      if (!utc.IsEmpty() && FormatASN1TimeText(utc.CStr(), kDatePattern, text_, false) != 0)
        text_.Clear();
      return text_.CStr();
    }
    case kCertExtendedKeyUsage:
      return current.GetExtendedKeyUsage();
    case kCertFingerprint:
    case kCertFingerprintSHA1:
    case kCertFingerprintSHA256:
      // The key's fingerprint: a digest of its SubjectPublicKeyInfo.
      HexDigest(member == kCertFingerprint       ? "MD5"
                : member == kCertFingerprintSHA1 ? "SHA1"
                                                 : "SHA256",
                current.tbs.keyInfoEncoding, text_);
      return text_.CStr();
    case kCertThumbprintMD5:
    case kCertThumbprintSHA1:
    case kCertThumbprintSHA256:
      HexDigest(member == kCertThumbprintMD5    ? "MD5"
                : member == kCertThumbprintSHA1 ? "SHA1"
                                                : "SHA256",
                current.encoding, text_);
      return text_.CStr();
    case kCertIssuer:
      return current.tbs.issuerText.CStr();
    case kCertPublicKey: {
      ByteString bits;
      if (GetSubjectPublicKeyBits(current.tbs.keyInfoEncoding.CStr(),
                                  current.tbs.keyInfoEncoding.Length(), bits) == 0)
        HexEncode(text_, bits.CStr(), bits.Length());
      return text_.CStr();
    }
    case kCertPublicKeyAlgorithm:
      return KeyTypeFromAlgorithmOid(current.tbs.keyInfo.algorithm.oid.CStr());
    case kCertSerialNumber:
      return current.GetSerialHex();
    case kCertSignatureAlgorithm:
      return OidToName(current.signatureAlgorithm.oid.CStr());
    case kCertSubjectAltNames:
      return current.GetSubjectAltNames(false);
    case kCertUsage:
      return current.GetKeyUsageText();
    case kCertVersion:
      if (current.tbs.version > 2) return kEmptyText;
      text_.AssignCStr(current.tbs.version == 0 ? "V1" : current.tbs.version == 1 ? "V2" : "V3");
      return text_.CStr();
    default:
      // PrivateKey: a private key is never shown; PrivateKeyContainer is always empty.
      return kEmptyText;
  }
}

int CertificateGroup::Read(int32_t member, PropertyValue& value) {
  X509Certificate* current = certificate.keyStore.GetCurrentCertificate();
  switch (member) {
    case kCertStore:
      certificate.GetStore(value.data, value.length);
      return 0;
    case kCertStorePassword:
      value.data = certificate.StorePassword.CStr();
      return 0;
    case kCertStoreType:
      value.number = certificate.GetStoreType();
      return 0;
    case kCertSubject:
      value.data = certificate.GetSubject();
      return 0;
    case kCertEncoded:
      // What was set, else the current certificate's DER.
      if (certificate.Encoded.IsEmpty()) {
        text_.Clear();
        if (int rc = certificate.GetEncodedDER(text_)) return rc;
        value.data = text_.CStr();
        value.length = text_.Length();
      } else {
        value.data = certificate.Encoded.CStr();
        value.length = certificate.Encoded.Length();
      }
      return 0;
    case kCertPrivateKeyAvailable:
      value.number = certificate.HasPrivateKey() ? 1 : 0;
      return 0;
    case kCertPublicKeyLength:
      value.number = current ? current->tbs.keyInfo.key.GetKeyBits() : 0;
      return 0;
    case kCertUsageFlags:
      value.number = current ? static_cast<int32_t>(current->GetKeyUsageFlags()) : 0;
      return 0;
    default:
      value.data = current ? ReadText(member, *current) : kEmptyText;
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

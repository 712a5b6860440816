// The parts a key store item can hold, and their deep copies.
#include "pki/certificate/key_store_item.h"

#include "pki/x509/x509_decode.h"

namespace tavrel {

int DecodeCertificateFull(const void* der, int32_t length, X509Certificate& out) {
  int result = DecodeCertificate(der, length, out);
  return result ? result : out.DecodeCertificateForVerify();
}

bool HasPublicKeyOf(KeyHolder& key, const X509Certificate& certificate) {
  KeyHolder publicPart;
  if (key.GetPublicKey(publicPart) != 0) return false;
  return publicPart.Equals(certificate.tbs.keyInfo.key);
}

int CopyTokenCertificate(const CertificateWithKey& source, CertificateWithKey& target) {
  int result = target.certificate.Copy(source.certificate);
  if (!result) result = target.key.Copy(source.key);
  if (!result) result = target.locationText.AssignString(source.locationText);
  if (!result) result = target.slotText.AssignString(source.slotText);
  target.locationValue = source.locationValue;
  target.slotValue = source.slotValue;
  return result;
}

int CopyJWKRecord(const JWKRecord& source, JWKRecord& target) {
  int result = target.key.Copy(source.key);
  if (!result) result = target.certificates.Clear();
  for (int32_t i = 0; i < source.certificates.Count() && !result; ++i) {
    if ((result = target.certificates.SetCount(i + 1)) != 0) break;
    X509Certificate* copy = target.certificates.GetOrCreate(i);
    result = copy ? copy->Copy(*source.certificates[i]) : 200;
  }
  return result;
}

int PFXEntry::Copy(const PFXEntry& other) {
  if (int result = certificate.Copy(other.certificate)) return result;
  delete key;
  key = nullptr;
  if (!other.key) return 0;
  key = new (std::nothrow) KeyHolder();
  return key ? key->Copy(*other.key) : 200;
}

int PFXItem::Copy(const PFXItem& other) {
  entries.Clear();
  for (int32_t i = 0; i < other.entries.Count(); ++i) {
    if (int result = entries.Add(other.entries.GetAt(i))) return result;
    if (!entries.GetAt(i)) return 200;
  }
  current = other.current;
  return der.AssignString(other.der);
}

PFXEntry* PFXItem::Current() const {
  PFXEntry* entry = entries.GetAt(current);
  return entry ? entry : entries.GetAt(0);
}

int32_t KeyStoreItem::Kind() const {
  if (certificate_) return kItemCertificate;
  if (pfx_) return kItemPFX;
  if (key_) return kItemKey;
  if (pair_) return kItemPair;
  if (pkcs7_) return kItemPKCS7;
  if (token_) return kItemToken;
  if (jwk_) return kItemJWK;
  return kItemNone;
}

X509Certificate* KeyStoreItem::GetCertificate() const {
  if (certificate_) return certificate_;
  if (pair_) return &pair_->certificate;
  if (pfx_) {
    PFXEntry* entry = pfx_->Current();
    return entry ? &entry->certificate : nullptr;
  }
  if (pkcs7_) return pkcs7_->Current();
  if (token_) return &token_->certificate;
  if (jwk_) return jwk_->certificates.GetAt(0);
  return nullptr;
}

KeyHolder* KeyStoreItem::GetKey() const {
  if (key_) return key_;
  if (pair_) return &pair_->key;
  if (certificate_) return &certificate_->tbs.keyInfo.key;
  if (pfx_) {
    PFXEntry* entry = pfx_->Current();
    if (!entry) return nullptr;
    return entry->key ? entry->key : &entry->certificate.tbs.keyInfo.key;
  }
  if (pkcs7_) {
    X509Certificate* certificate = pkcs7_->Current();
    return certificate ? &certificate->tbs.keyInfo.key : nullptr;
  }
  if (token_) return &token_->key;
  if (jwk_) return &jwk_->key;
  return nullptr;
}

void KeyStoreItem::Release() {
  delete certificate_;
  delete pfx_;
  delete key_;
  delete pair_;
  delete pkcs7_;
  delete token_;
  delete jwk_;
  pkcs7_ = nullptr;
  token_ = nullptr;
  jwk_ = nullptr;
  certificate_ = nullptr;
  pfx_ = nullptr;
  key_ = nullptr;
  pair_ = nullptr;
}

void KeyStoreItem::SetCertificate(X509Certificate* part) {
  Release();
  certificate_ = part;
}

void KeyStoreItem::SetPFX(PFXItem* part) {
  Release();
  pfx_ = part;
}

void KeyStoreItem::SetKey(KeyHolder* part) {
  Release();
  key_ = part;
}

void KeyStoreItem::SetPair(KeyCertificatePair* part) {
  Release();
  pair_ = part;
}

void KeyStoreItem::SetPKCS7(PKCS7CertificateList* part) {
  Release();
  pkcs7_ = part;
}

void KeyStoreItem::SetToken(CertificateWithKey* part) {
  Release();
  token_ = part;
}

void KeyStoreItem::SetJWK(JWKRecord* part) {
  Release();
  jwk_ = part;
}

int KeyStoreItem::Copy(const KeyStoreItem& other) {
  Release();
  if (other.certificate_) {
    certificate_ = CopyingTraits<X509Certificate>::Clone(*other.certificate_);
    return certificate_ ? 0 : 200;
  }
  if (other.pfx_) {
    pfx_ = CopyingTraits<PFXItem>::Clone(*other.pfx_);
    return pfx_ ? 0 : 200;
  }
  if (other.key_) {
    key_ = CopyingTraits<KeyHolder>::Clone(*other.key_);
    return key_ ? 0 : 200;
  }
  if (other.pair_) {
    pair_ = new (std::nothrow) KeyCertificatePair();
    if (!pair_) return 200;
    int result = pair_->key.Copy(other.pair_->key);
    return result ? result : pair_->certificate.Copy(other.pair_->certificate);
  }
  if (other.pkcs7_) {
    pkcs7_ = new (std::nothrow) PKCS7CertificateList();
    return pkcs7_ ? pkcs7_->Copy(*other.pkcs7_) : 200;
  }
  if (other.token_) {
    token_ = new (std::nothrow) CertificateWithKey();
    return token_ ? CopyTokenCertificate(*other.token_, *token_) : 200;
  }
  if (other.jwk_) {
    jwk_ = new (std::nothrow) JWKRecord();
    return jwk_ ? CopyJWKRecord(*other.jwk_, *jwk_) : 200;
  }
  return 0;
}

}  // namespace tavrel

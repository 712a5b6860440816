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
  return 0;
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
  return kItemNone;
}

X509Certificate* KeyStoreItem::GetCertificate() const {
  if (certificate_) return certificate_;
  if (pair_) return &pair_->certificate;
  if (pfx_) {
    PFXEntry* entry = pfx_->Current();
    return entry ? &entry->certificate : nullptr;
  }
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
  return nullptr;
}

void KeyStoreItem::Release() {
  delete certificate_;
  delete pfx_;
  delete key_;
  delete pair_;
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
  return 0;
}

}  // namespace tavrel

// One entry of a key store: a certificate alone, a parsed PFX with its own current
// certificate, a key alone, a PKCS#7 certificate list with its own current certificate, a token
// certificate with its key, a JWK with its x5c certificates, or a key paired with its
// certificate.
#pragma once

#include <cstdint>
#include <new>

#include "core/text/ptr_array.h"
#include "pki/formats/jwk.h"
#include "pki/formats/pkcs7.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

// Owning-array traits for records that copy through a Copy member instead of a copy
// constructor.
template <class T>
struct CopyingTraits {
  static constexpr Deletion kDeletion = Deletion::kDelete;
  static T* Create() { return new (std::nothrow) T(); }
  static T* Clone(const T& source) {
    T* copy = new (std::nothrow) T();
    if (copy && copy->Copy(source) != 0) {
      delete copy;
      return nullptr;
    }
    return copy;
  }
  static void Destroy(T* element) { delete element; }
};

using CertificateRecords =
    PtrArray<X509Certificate, Deletion::kDelete, CopyingTraits<X509Certificate>>;

// A key held for one certificate of a PFX; the key is null when none belongs to it.
class PFXEntry {
 public:
  ~PFXEntry() { delete key; }
  int Copy(const PFXEntry& other);

  X509Certificate certificate;
  KeyHolder* key = nullptr;
};

class PFXItem {
 public:
  int Copy(const PFXItem& other);
  PFXEntry* Current() const;

  PtrArray<PFXEntry, Deletion::kDelete, CopyingTraits<PFXEntry>> entries;
  int32_t current = 0;
  // The PFX bytes the entries were read from, for the platform stores that import them whole.
  ByteString der;
};

enum KeyStoreItemKind : int32_t {
  kItemNone = 0,
  kItemCertificate = 1,
  kItemPFX = 2,
  kItemKey = 3,
  kItemPKCS7 = 4,
  kItemToken = 5,
  kItemJWK = 6,
  kItemPair = 7,
};

class KeyStoreItem {
 public:
  KeyStoreItem() = default;
  KeyStoreItem(const KeyStoreItem&) = delete;
  KeyStoreItem& operator=(const KeyStoreItem&) = delete;
  virtual ~KeyStoreItem() { Release(); }

  int32_t Kind() const;
  // The certificate: none for a key, the current one of a PFX or a PKCS#7 list, the first x5c
  // certificate of a JWK (none when it has none).
  X509Certificate* GetCertificate() const;
  // The key: the certificate's public key for a certificate alone or the current certificate of
  // a PKCS#7 list, the key of the current PFX certificate (its public key when the PFX holds
  // none for it), the token certificate's key, the JWK's key.
  KeyHolder* GetKey() const;
  PFXItem* GetPFX() const { return pfx_; }
  PKCS7CertificateList* GetPKCS7() const { return pkcs7_; }
  CertificateWithKey* GetToken() const { return token_; }
  JWKRecord* GetJWK() const { return jwk_; }
  int Copy(const KeyStoreItem& other);
  // Each takes ownership and drops what the item held before.
  void SetCertificate(X509Certificate* part);
  void SetPFX(PFXItem* part);
  void SetKey(KeyHolder* part);
  void SetPair(KeyCertificatePair* part);
  void SetPKCS7(PKCS7CertificateList* part);
  void SetToken(CertificateWithKey* part);
  void SetJWK(JWKRecord* part);

 private:
  void Release();

  X509Certificate* certificate_ = nullptr;
  PFXItem* pfx_ = nullptr;
  KeyHolder* key_ = nullptr;
  KeyCertificatePair* pair_ = nullptr;
  PKCS7CertificateList* pkcs7_ = nullptr;
  CertificateWithKey* token_ = nullptr;
  JWKRecord* jwk_ = nullptr;
};

using KeyStoreItems = PtrArray<KeyStoreItem, Deletion::kDelete, CopyingTraits<KeyStoreItem>>;

// Deep copies of the parts that have no Copy member of their own.
int CopyTokenCertificate(const CertificateWithKey& source, CertificateWithKey& target);
int CopyJWKRecord(const JWKRecord& source, JWKRecord& target);

// Whether a key (private or public) has the public key of a certificate, compared in their
// SubjectPublicKeyInfo encodings so that number widths do not matter.
bool HasPublicKeyOf(KeyHolder& key, const X509Certificate& certificate);

// DER to a certificate record with its full signature algorithm, ready for verification.
int DecodeCertificateFull(const void* der, int32_t length, X509Certificate& out);

}  // namespace tavrel

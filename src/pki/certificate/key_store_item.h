// One entry of a key store: a certificate alone, a parsed PFX with its own current
// certificate, a key alone, or a key paired with its certificate.
#pragma once

#include <cstdint>
#include <new>

#include "core/text/ptr_array.h"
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
};

enum KeyStoreItemKind : int32_t {
  kItemNone = 0,
  kItemCertificate = 1,
  kItemPFX = 2,
  kItemKey = 3,
  kItemPair = 7,
};

class KeyStoreItem {
 public:
  KeyStoreItem() = default;
  KeyStoreItem(const KeyStoreItem&) = delete;
  KeyStoreItem& operator=(const KeyStoreItem&) = delete;
  virtual ~KeyStoreItem() { Release(); }

  int32_t Kind() const;
  // The certificate: none for a key, the current one of a PFX.
  X509Certificate* GetCertificate() const;
  // The key: the certificate's public key for a certificate alone, the key of the current PFX
  // certificate (its public key when the PFX holds none for it).
  KeyHolder* GetKey() const;
  PFXItem* GetPFX() const { return pfx_; }
  int Copy(const KeyStoreItem& other);
  // Each takes ownership and drops what the item held before.
  void SetCertificate(X509Certificate* part);
  void SetPFX(PFXItem* part);
  void SetKey(KeyHolder* part);
  void SetPair(KeyCertificatePair* part);

 private:
  void Release();

  X509Certificate* certificate_ = nullptr;
  PFXItem* pfx_ = nullptr;
  KeyHolder* key_ = nullptr;
  KeyCertificatePair* pair_ = nullptr;
};

using KeyStoreItems = PtrArray<KeyStoreItem, Deletion::kDelete, CopyingTraits<KeyStoreItem>>;

// Whether a key (private or public) has the public key of a certificate, compared in their
// SubjectPublicKeyInfo encodings so that number widths do not matter.
bool HasPublicKeyOf(KeyHolder& key, const X509Certificate& certificate);

// DER to a certificate record with its full signature algorithm, ready for verification.
int DecodeCertificateFull(const void* der, int32_t length, X509Certificate& out);

}  // namespace tavrel

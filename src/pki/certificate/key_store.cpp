// The key store's current item, its selections by subject and encoding, pairing keys with
// their certificates, and copies.
#include "pki/certificate/key_store.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "core/codec/hex.h"
#include "core/text/text_utils.h"
#include "crypto/hash/hash_object.h"
#include "pki/x509/name_match.h"
#include "platform/text.h"

namespace tavrel {
namespace {

void Lower(ByteString& text) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    text.Data()[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text.Data()[i])));
  }
}

// The digits after "thumbprint=" of a subject written as that setting, or false.
bool ThumbprintOf(const char* subject, ByteString& digits) {
  ByteString compact;
  for (const char* p = subject; *p; ++p) {
    if (*p != ' ' && *p != '\t') compact.Append(p, 1);
  }
  Lower(compact);
  if (!compact.StartsWith("thumbprint=")) return false;
  return digits.Assign(compact.CStr() + 11, compact.Length() - 11) == 0;
}

// The thumbprint of the hash whose size the digit count implies, in lower-case hex.
bool ThumbprintMatches(const X509Certificate& certificate, const ByteString& digits) {
  const char* hashName = digits.Length() == 32   ? "MD5"
                         : digits.Length() == 40 ? "SHA1"
                         : digits.Length() == 64 ? "SHA256"
                                                 : nullptr;
  if (!hashName) return false;
  HashObject hash;
  ByteString value, text;
  if (hash.SetAlgorithmByName(hashName) != 0 ||
      hash.HashData(certificate.encoding.CStr(),
                    static_cast<uint32_t>(certificate.encoding.Length()), value) != 0 ||
      HexEncode(text, value.CStr(), value.Length()) != 0) {
    return false;
  }
  return plat::lstrcmpiA(text.CStr(), digits.CStr()) == 0;
}

// The certificates of a PFX or a PKCS#7 item with that item's own current index; empty for an
// item of another kind.
class InnerList {
 public:
  explicit InnerList(const KeyStoreItem& item) : pfx_(item.GetPFX()), pkcs7_(item.GetPKCS7()) {}
  int32_t Count() const {
    if (pfx_) return pfx_->entries.Count();
    return pkcs7_ ? pkcs7_->Count() : 0;
  }
  X509Certificate* At(int32_t i) const {
    if (pfx_) return &pfx_->entries[i]->certificate;
    return pkcs7_->At(i);
  }
  void SetCurrent(int32_t i) {
    if (pfx_) pfx_->current = i;
    if (pkcs7_) pkcs7_->currentIndex = i;
  }

 private:
  PFXItem* pfx_;
  PKCS7CertificateList* pkcs7_;
};

}  // namespace

KeyStoreItem* KeyStore::GetCurrentItem() const {
  KeyStoreItem* item = items.GetAt(currentIndex);
  return item ? item : items.GetAt(0);
}

X509Certificate* KeyStore::GetCurrentCertificate() const {
  KeyStoreItem* item = GetCurrentItem();
  return item ? item->GetCertificate() : nullptr;
}

KeyHolder* KeyStore::GetCurrentKey() const {
  KeyStoreItem* item = GetCurrentItem();
  return item ? item->GetKey() : nullptr;
}

bool KeyStore::HasPrivateKey() const {
  KeyHolder* key = GetCurrentKey();
  return key && key->HasPrivateKey();
}

int KeyStore::SelectBySubject(const char* subject) {
  if (!subject) subject = "";
  if (int result = selectedSubject.AssignCStr(subject)) return result;
  if (items.Count() == 0) return 0;
  const bool any = !*subject || !std::strcmp(subject, "*");
  if (any) {
    // The first item that has a certificate.
    currentIndex = 0;
    for (int32_t i = 0; i < items.Count(); ++i) {
      if (X509Certificate* certificate = items[i]->GetCertificate()) {
        currentIndex = i;
        return selectedSubject.AssignString(certificate->tbs.subjectText);
      }
    }
    return 0;
  }
  if (items.Count() == 1) {
    currentIndex = 0;
    InnerList inner(*items[0]);
    if (!inner.Count()) return 0;
    ByteString digits;
    int32_t found = -1;
    if (std::strchr(subject, '=') && StrIStr(subject, "Thumbprint") &&
        ThumbprintOf(subject, digits)) {
      for (int32_t i = 0; i < inner.Count() && found < 0; ++i) {
        if (ThumbprintMatches(*inner.At(i), digits)) found = i;
      }
    }
    if (found < 0) {
      StringList subjects;
      for (int32_t i = 0; i < inner.Count(); ++i) {
        if (int result = subjects.AppendCStr(inner.At(i)->tbs.subjectText.CStr())) return result;
      }
      found = SelectCertificateBySubject(subjects, subject);
    }
    inner.SetCurrent(found < 0 ? 0 : found);
    if (X509Certificate* certificate = items[0]->GetCertificate())
      selectedSubject.AssignString(certificate->tbs.subjectText);
    return found < 0 ? kResultCertificateNotFound : 0;
  }
  StringList subjects;
  for (int32_t i = 0; i < items.Count(); ++i) {
    X509Certificate* certificate = items[i]->GetCertificate();
    if (int result = subjects.AppendCStr(certificate ? certificate->tbs.subjectText.CStr() : ""))
      return result;
  }
  const int32_t found = SelectCertificateBySubject(subjects, subject);
  if (found < 0) return kResultCertificateNotFound;
  currentIndex = found;
  return selectedSubject.AssignCStr(subjects.Item(found));
}

int32_t KeyStore::SelectByEncoding(const void* der, int32_t length) {
  if (items.Count() == 1) {
    InnerList inner(*items[0]);
    if (inner.Count()) {
      for (int32_t i = 0; i < inner.Count(); ++i) {
        if (inner.At(i)->encoding.EqualsBytes(der, length)) {
          inner.SetCurrent(i);
          return 0;
        }
      }
      return -1;
    }
  }
  for (int32_t i = 0; i < items.Count(); ++i) {
    X509Certificate* certificate = items[i]->GetCertificate();
    if (certificate && certificate->encoding.Length() == length &&
        std::memcmp(certificate->encoding.CStr(), der, static_cast<size_t>(length)) == 0) {
      currentIndex = i;
      return i;
    }
  }
  return -1;
}

int KeyStore::CollectCertificates(CertificatePool& out) const {
  auto add = [&out](X509Certificate* certificate) {
    const int32_t n = out.Count();
    if (int result = out.SetCount(n + 1)) return result;
    return out.Store(n, certificate);
  };
  for (int32_t i = 0; i < items.Count(); ++i) {
    const KeyStoreItem* item = items[i];
    InnerList inner(*item);
    if (const JWKRecord* jwk = item->GetJWK()) {
      for (int32_t j = 0; j < jwk->certificates.Count(); ++j) {
        if (int result = add(jwk->certificates[j])) return result;
      }
    } else if (inner.Count() || item->GetPFX() || item->GetPKCS7()) {
      for (int32_t j = 0; j < inner.Count(); ++j) {
        if (int result = add(inner.At(j))) return result;
      }
    } else if (X509Certificate* certificate = item->GetCertificate()) {
      // A token certificate that was never read from the token has no encoding to offer.
      if (item->GetToken() && certificate->encoding.Length() == 0) continue;
      if (int result = add(certificate)) return result;
    }
  }
  return 0;
}

int KeyStore::InsertItem(int32_t index, const KeyStoreItem& item) {
  if (index < 0) return -1;
  if (int result = items.InsertCopy(index, &item)) return result;
  const int32_t at = index >= items.Count() ? items.Count() - 1 : index;
  if (items.GetAt(at)) return 0;
  // A copy that could not be made leaves no empty item behind for the getters to meet.
  items.RemoveAt(at);
  return 200;
}

int KeyStore::CopyFrom(const KeyStore& other) {
  if (this == &other) return 0;
  items.Clear();
  for (int32_t i = 0; i < other.items.Count(); ++i) {
    if (int result = InsertItem(i, *other.items[i])) return result;
  }
  currentIndex = other.currentIndex;
  DetectedStoreType = other.DetectedStoreType;
  int result = selectedSubject.AssignString(other.selectedSubject);
  if (!result) result = content.AssignString(other.content);
  if (!result) result = fileName.AssignString(other.fileName);
  if (!result) result = password.AssignString(other.password);
  return result;
}

void KeyStore::Clear() {
  currentIndex = -1;
  items.Clear();
}

int KeyStore::PairKeysWithCertificates(bool& formed) {
  formed = false;
  std::vector<const KeyStoreItem*> pairs;  // in the order they were formed
  for (int32_t k = 0; k < items.Count(); ++k) {
    KeyStoreItem* keyItem = items[k];
    if (keyItem->Kind() != kItemKey || !keyItem->GetKey()->HasPrivateKey()) continue;
    for (int32_t c = 0; c < items.Count(); ++c) {
      KeyStoreItem* certificateItem = items[c];
      if (certificateItem->Kind() != kItemCertificate) continue;
      X509Certificate* certificate = certificateItem->GetCertificate();
      if (!HasPublicKeyOf(*keyItem->GetKey(), *certificate)) continue;
      KeyCertificatePair* pair = new (std::nothrow) KeyCertificatePair();
      if (!pair) return 200;
      int result = pair->key.Copy(*keyItem->GetKey());
      if (!result) result = pair->certificate.Copy(*certificate);
      if (result) {
        delete pair;
        return result;
      }
      certificateItem->SetPair(pair);
      pairs.push_back(certificateItem);
      formed = true;
    }
  }
  // Pairs lead the list, the first one formed in front: each is copied to the front (last
  // first) and removed from where it stands then, which each insertion moves.
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
    int32_t at = 0;
    while (at < items.Count() && items[at] != *pair) ++at;
    if (at == items.Count()) return -1;
    if (int result = InsertItem(0, *items[at])) return result;
    items.RemoveAt(at + 1);
  }
  return 0;
}

}  // namespace tavrel

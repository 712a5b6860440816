// Certificates of the system stores (StoreType 0: the current user's, 1: the local machine's):
// finding one by subject, encoding or thumbprint, and copying it into the key store, with its
// private key where the system lets it be exported.
#include "pki/certificate/certificate_store.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/codec/hex.h"
#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate_store_cng.h"
#include "pki/x509/dn_normalize.h"
#include "pki/x509/x509_decode.h"
#include "platform/certificate_store.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace tavrel {
namespace {

constexpr uint32_t kCryptNotFound = 0x80092004;

int SetWithCode(Certificate& certificate, int code, const char* prefix, uint32_t error) {
  char text[160];
  std::snprintf(text, sizeof text, "%s0x%x).", prefix, static_cast<unsigned>(error));
  certificate.SetLastErrorAndCode(code, text);
  return code;
}

// "Thumbprint=digits" (any case, blanks around the parts allowed): the digits.
bool ThumbprintSetting(const char* subject, ByteString& digits) {
  const char* equals = std::strchr(subject, '=');
  if (!equals) return false;
  ByteString name(subject, static_cast<int32_t>(equals - subject));
  name.TrimWhitespace();
  if (!name.EqualsNoCase("Thumbprint")) return false;
  if (digits.AssignCStr(equals + 1)) return false;
  digits.TrimWhitespace();
  return true;
}

bool Normalised(const char* text, ByteString& out) {
  return NormalizeDNText(text, out) == 0 && !out.IsEmpty();
}

bool ThumbprintIs(const void* context, const uint8_t* der, int32_t length,
                  const ByteString& digits) {
  ByteString value;
  if (digits.Length() == 40) {
    uint8_t sha1[20];
    if (!plat::StoreCertificateSHA1(context, sha1)) return false;
    value.Assign(sha1, 20);
  } else {
    const char* hashName = digits.Length() == 32 ? "MD5" : digits.Length() == 64 ? "SHA256" : "";
    HashObject hash;
    if (!*hashName || hash.SetAlgorithmByName(hashName) != 0 ||
        hash.HashData(der, static_cast<uint32_t>(length), value) != 0)
      return false;
  }
  ByteString text;
  return HexEncode(text, value.CStr(), value.Length()) == 0 &&
         plat::lstrcmpiA(text.CStr(), digits.CStr()) == 0;
}

struct Search {
  const char* subject;
  const ByteString* wanted;  // the DER looked for, or null
  const ByteString* thumbprint;
  bool needKey;
};

// Steps of one search pass: by subject name, by enumeration, by subject text.
void* SearchOnce(void* store, const Search& s, uint32_t& error) {
  error = kCryptNotFound;
  const bool anySubject = !std::strcmp(s.subject, "*");
  if (*s.subject && s.subject[0] != '*' && !s.thumbprint) {
    if (void* found = plat::FindCertificateBySubjectName(store, s.subject, error)) return found;
  }
  ByteString wantedNormal;
  const bool normal = Normalised(s.subject, wantedNormal);
  for (void* context = plat::NextStoreCertificate(store, nullptr); context;
       context = plat::NextStoreCertificate(store, context)) {
    const uint8_t* der = nullptr;
    int32_t length = 0;
    if (!plat::StoreCertificateDER(context, der, length)) continue;
    bool qualifies = false;
    if (anySubject) {
      qualifies = !s.needKey || plat::StoreCertificateHasKey(context);
    } else if (s.wanted) {
      qualifies = s.wanted->EqualsBytes(der, length) &&
                  (!s.needKey || plat::StoreCertificateHasKey(context));
    } else if (s.thumbprint) {
      qualifies = ThumbprintIs(context, der, length, *s.thumbprint);
    } else {
      X509Certificate record;
      if (DecodeCertificate(der, length, record) == 0) {
        ByteString candidate;
        qualifies = record.tbs.subjectText.Equals(ByteString(s.subject)) ||
                    (normal && Normalised(record.tbs.subjectText.CStr(), candidate) &&
                     candidate.Equals(wantedNormal));
      }
    }
    if (qualifies) return context;  // the enumeration's reference becomes the caller's
  }
  if (s.wanted || s.thumbprint || anySubject || !*s.subject) return nullptr;
  // The system's substring match; never asked with an empty text, which it would answer with
  // the first certificate.
  return plat::FindCertificateBySubjectText(store, s.subject, error);
}

}  // namespace

int FindStoreCertificate(Certificate& certificate, void* store, const char* subject,
                         const void* encoded, int32_t encodedLength, bool needPrivateKey,
                         void*& context) {
  if (!subject) subject = "";
  if (context) plat::FreeStoreCertificate(context);
  context = nullptr;
  if (encodedLength <= 0 && !*subject) return 0;
  ByteString digits;
  const bool byThumbprint = ThumbprintSetting(subject, digits);
  if (byThumbprint) certificate.ThumbprintFilter.AssignString(digits);
  ByteString wanted;
  if (encodedLength > 0) {
    KeyStore given;
    if (given.Load(encoded, encodedLength, false, "", nullptr, nullptr) == 0) {
      if (X509Certificate* current = given.GetCurrentCertificate())
        wanted.AssignString(current->encoding);
    }
  }
  Search search{byThumbprint ? "" : subject, wanted.IsEmpty() ? nullptr : &wanted,
                byThumbprint ? &digits : nullptr, needPrivateKey};
  uint32_t error = 0;
  context = SearchOnce(store, search, error);
  if (!context && !byThumbprint && !search.wanted && !std::strncmp(subject, "CN=", 3)) {
    search.subject = subject + 3;
    context = SearchOnce(store, search, error);
  }
  if (context) return 0;
  return SetWithCode(certificate, kResultCertificateNotFound,
                     "The certificate could not be found (", error);
}

int OpenStoreAndFind(Certificate& certificate, int32_t storeType, const char* storeName,
                     const char* subject, const void* encoded, int32_t encodedLength,
                     void*& context, bool needPrivateKey) {
  context = nullptr;
  if (storeType != 0 && storeType != 1) return 202;
  if ((!subject || !*subject) && encodedLength <= 0) return 0;
  uint32_t error = 0;
  void* store = plat::OpenSystemStore(storeName, storeType == 1, error);
  if (!store) {
    return SetWithCode(certificate, kResultStoreNotOpened,
                       "The certificate store could not be opened (", error);
  }
  const int result = FindStoreCertificate(certificate, store, subject, encoded, encodedLength,
                                          needPrivateKey, context);
  plat::CloseCertificateStore(store);
  return result;
}

int ExportStoreCertificate(Certificate& certificate, KeyStore& keyStore, void* context) {
  if (IsFIPSModeOn()) return ExportStoreCertificateCNG(certificate, keyStore, context);
  std::vector<uint8_t> pfx;
  plat::PFXExportStep failed = plat::PFXExportStep::kNone;
  const uint32_t error = plat::ExportStoreCertificatePFX(context, pfx, failed);
  ByteString errorText;
  switch (failed) {
    case plat::PFXExportStep::kMemoryStore:
      return SetWithCode(certificate, kResultStoreNotOpened,
                         "The certificate store could not be opened. (error ", error);
    case plat::PFXExportStep::kAddToStore:
      return SetWithCode(certificate, static_cast<int32_t>(error),
                         "Cannot add certificate to store (error ", error);
    case plat::PFXExportStep::kExport:
      return SetWithCode(certificate, static_cast<int32_t>(error),
                         "Cannot export certificate (error ", error);
    case plat::PFXExportStep::kNone:
      // An export that reads back without the certificate (Wine writes such PFX files) counts
      // as an export that did not start.
      if (keyStore.Load(pfx.data(), static_cast<int32_t>(pfx.size()), false, "", &errorText,
                        nullptr) == 0 &&
          keyStore.GetCurrentCertificate())
        return 0;
      break;
    case plat::PFXExportStep::kSizing:
      break;
  }
  // Whatever stopped the export (a key that is missing or may not leave, or a system that
  // exports nothing), the certificate itself is still loaded.
  errorText.Clear();
  const uint8_t* der = nullptr;
  int32_t length = 0;
  if (!plat::StoreCertificateDER(context, der, length)) return kResultStoreNotOpened;
  const int result = keyStore.Load(der, length, false, "", &errorText, nullptr);
  if (result) certificate.SetLastErrorAndCode(result, errorText.CStr());
  return result;
}

int LoadFromSystemStore(Certificate& certificate, const char* subject) {
  void* context = nullptr;
  const char* storeName = certificate.Store.CStr();
  int result =
      OpenStoreAndFind(certificate, certificate.StoreType, storeName, subject,
                       certificate.Encoded.CStr(), certificate.Encoded.Length(), context, true);
  if (result || !context) return result;
  certificate.CertContext = context;
  if ((result = ExportStoreCertificate(certificate, certificate.keyStore, context)) != 0)
    return result;
  if (!certificate.keyStore.HasPrivateKey() && plat::StoreCertificateHasKey(context)) {
    // The key exists but stays in the system: signing goes through the reopened store.
    uint32_t error = 0;
    certificate.KeyStoreHandle =
        plat::OpenSystemStore(storeName, certificate.StoreType == 1, error);
    certificate.PurgeOnRelease = false;
  }
  return 0;
}

namespace {

constexpr char kDSSProvider[] = "Microsoft Base DSS Cryptographic Provider";
constexpr uint32_t kExportable = 1;  // CRYPT_EXPORTABLE
// Container names tried after the first one is taken (each a number further on).
constexpr uint32_t kContainerNameTries = 1000;
constexpr uint32_t kKeySetTaken = 0x8009000F;  // NTE_EXISTS

void DeleteKeyContainer(Certificate& certificate) {
  KeyContainer& container = certificate.KeyContainer;
  // The container's own context is released first: a provider may write a container back to
  // its key sets when its last context closes, after the deletion.
  TextString provider;
  provider.AssignString(container.ProviderName);
  const uint32_t type = static_cast<uint32_t>(container.ProviderType);
  container.Release();
  if (!certificate.KeyContainerName.IsEmpty()) {
    uintptr_t unused = 0;
    plat::AcquireCryptContext(unused, certificate.KeyContainerName.CStr(),
                              provider.IsEmpty() ? nullptr : provider.CStr(), type,
                              certificate.ContainerFlags | kDeleteKeySet);
  }
  certificate.KeyContainerName.Clear();
  certificate.ContainerFlags = 0;
}

// A key without certificate goes into a new CryptoAPI container of its own, named after the tick
// count ("pem_key_%u"); a name that is taken is never opened, the next number is tried instead.
int ImportKeyOnly(Certificate& certificate, KeyHolder& key) {
  if (plat::KeyContainersUseMachineKeySet()) certificate.ContainerFlags |= kMachineKeySet;
  const char* provider = key.keyType == kKeyDSA ? kDSSProvider : "";
  KeyContainer& container = certificate.KeyContainer;
  const uint32_t start = plat::GetTickCount();
  int result = kResultContainerNotAcquired;
  for (uint32_t n = 0; n < kContainerNameTries && result; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "pem_key_%u", static_cast<unsigned>(start + n));
    if (certificate.KeyContainerName.AssignCStr(name)) return 200;
    // Acquire tries a machine key set too when the user's cannot be made.
    result = container.Acquire(provider, name, certificate.ContainerFlags | kNewKeySet, true);
    if (result && container.LastError != kKeySetTaken) break;
  }
  if (!result) certificate.ContainerFlags = container.AcquiredFlags & ~kNewKeySet;
  if (result) {
    const uint32_t error = container.LastError;
    certificate.KeyContainerName.Clear();  // nothing was made under the name
    container.Release();
    certificate.ContainerFlags = 0;
    return SetWithCode(certificate, static_cast<int32_t>(error),
                       "Could not acquire provider (error ", error);
  }
  WipingString blob;  // the private key
  if ((result = key.ToCryptoAPIBlob(blob)) != 0) {
    DeleteKeyContainer(certificate);
    return result;
  }
  const uint32_t error = plat::ImportCryptKey(container.ProviderContext, blob.Bytes(),
                                              blob.Length(), kExportable, container.Key);
  if (error) {
    DeleteKeyContainer(certificate);
    return SetWithCode(certificate, static_cast<int32_t>(error), "Could not import key (error ",
                       error);
  }
  return 0;
}

}  // namespace

int BuildWindowsContext(Certificate& certificate) {
  ReleaseWindowsHandles(certificate);
  KeyStoreItem* item = certificate.keyStore.GetCurrentItem();
  X509Certificate* current = certificate.keyStore.GetCurrentCertificate();
  if (!item) return 0;
  if (PFXItem* pfx = item->GetPFX(); pfx && !pfx->der.IsEmpty() && current) {
    const char* password = certificate.keyStore.password.CStr();
    const uint8_t* bytes = pfx->der.Bytes();
    const int32_t length = pfx->der.Length();
    uint32_t error = 0;
    void* imported = nullptr;
    // Exportable first, then also as machine keys; each with the password and, when it is
    // empty, with none.
    for (uint32_t flags : {1u, 0x21u}) {
      if (!imported) imported = plat::ImportPFX(bytes, length, password, flags, error);
      if (!imported && !*password) imported = plat::ImportPFX(bytes, length, nullptr, flags, error);
    }
    if (!imported) {
      return SetWithCode(certificate, kResultStoreNotOpened,
                         "The certificate store could not be opened. (error ", error);
    }
    certificate.KeyStoreHandle = imported;
    void* context = nullptr;
    if (int result = FindStoreCertificate(certificate, imported, current->tbs.subjectText.CStr(),
                                          nullptr, 0, true, context))
      return result;
    certificate.CertContext = context;
    bool callerReleases = false;
    if (uint32_t keyError = plat::AcquireCertificateKey(
            context, certificate.AcquiredKey, certificate.AcquiredKeySpec, callerReleases)) {
      return SetWithCode(certificate, kResultStoreNotOpened, "Cannot acquire private key (error ",
                         keyError);
    }
    certificate.OwnsAcquiredKey = callerReleases;
    return 0;
  }
  if (current) {
    uint32_t error = 0;
    bool storeFailed = false;
    certificate.CertContext = plat::CreateStoreCertificate(
        current->encoding.Bytes(), current->encoding.Length(), error, storeFailed);
    if (certificate.CertContext) return 0;
    if (storeFailed) {
      return SetWithCode(certificate, kResultStoreNotOpened,
                         "The certificate store could not be opened. (error ", error);
    }
    return SetWithCode(certificate, static_cast<int32_t>(error),
                       "Cannot add certificate to store (error ", error);
  }
  if (KeyHolder* key = certificate.keyStore.GetCurrentKey(); key && key->HasPrivateKey())
    return ImportKeyOnly(certificate, *key);
  return 0;
}

void* GetPrivateKeyHandle(Certificate& certificate) {
  if (!certificate.CertContext) BuildWindowsContext(certificate);
  return certificate.CertContext;
}

void ReleaseWindowsHandles(Certificate& certificate) {
  if (certificate.OwnsAcquiredKey)
    plat::ReleaseCertificateKey(certificate.AcquiredKey, certificate.AcquiredKeySpec);
  if (certificate.CertContext) plat::FreeStoreCertificate(certificate.CertContext);
  if (certificate.KeyStoreHandle) {
    // An imported PFX leaves its keys persisted in the system; a reopened system store is
    // only closed.
    if (certificate.PurgeOnRelease) plat::PurgeCertificateStore(certificate.KeyStoreHandle);
    plat::CloseCertificateStore(certificate.KeyStoreHandle);
  }
  certificate.CertContext = nullptr;
  certificate.KeyStoreHandle = nullptr;
  certificate.AcquiredKey = 0;
  certificate.AcquiredKeySpec = 0;
  certificate.OwnsAcquiredKey = false;
  certificate.PurgeOnRelease = true;
  if (certificate.KeyContainer.ProviderContext) DeleteKeyContainer(certificate);
}

}  // namespace tavrel

// The certificate object: loading by StoreType and subject, selection by encoding, copies and
// the views of the current certificate.
#include "pki/certificate/certificate.h"

#include <cstring>

#include "core/text/string_list.h"
#include "pki/certificate/certificate_store.h"
#include "pki/formats/pem.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "pki/x509/dn_normalize.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "platform/certificate_store.h"
#include "platform/text.h"

namespace tavrel {
namespace {

SystemStoreLoader systemStoreLoader = LoadFromSystemStore;

bool IsSystemStore(int32_t storeType) {
  return storeType == 0 || storeType == 1;
}

}  // namespace

void SetSystemStoreLoader(SystemStoreLoader loader) {
  systemStoreLoader = loader ? loader : LoadFromSystemStore;
}

bool StoreTypeAllowsFile(int32_t storeType) {
  switch (storeType) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 11:
    case 13:
    case 14:
    case 16:
    case 18:
    case 21:
    case 99:
      return true;
    default:
      return false;
  }
}

bool StoreTypeAccepts(int32_t storeType, int32_t detected) {
  auto oneOf = [detected](int32_t a, int32_t b, int32_t c) {
    return detected == a || detected == b || detected == c;
  };
  switch (storeType) {
    case 99:
      return true;
    case 4:
    case 5:
    case 21:
    case 22:
      return false;
    case 6:
    case 8:
    case 13:
      return oneOf(6, 8, 13);
    case 7:
    case 9:
    case 10:
      return oneOf(7, 9, 10);
    case 20:
    case 23:
      return oneOf(20, 23, 20);
    default:
      return detected == storeType;
  }
}

void Certificate::Reset() {
  StoreType = 0;
  Store.Clear();
  Encoded.Clear();
  Subject.Clear();
  StorePassword.Clear();
  ReleaseWindowsHandles(*this);
  keyStore.Clear();
  BeginRead();
}

int Certificate::SetStorePassword(const char* text, int32_t length) {
  if (!text) return StorePassword.AssignCStr("");
  return length < 0 ? StorePassword.AssignCStr(text) : StorePassword.Assign(text, length);
}

int Certificate::SetFromStore(const void* store, int32_t length, const char* storePassword,
                              const char* subject, int32_t storeType, ByteString* log) {
  Reset();
  StoreType = storeType;
  const char* bytes = static_cast<const char*>(store);
  int result = length < 0 ? Store.AssignCStr(bytes) : Store.Assign(bytes, length);
  if (!result) result = StorePassword.AssignCStr(storePassword ? storePassword : "");
  if (result) return CheckOutOfMemory(result);
  return LoadCertificate(subject, log);
}

int Certificate::LoadFromKeyStore(ByteString* log) {
  ByteString errorText;
  const int result = keyStore.Load(Store.CStr(), Store.Length(), StoreTypeAllowsFile(StoreType),
                                   StorePassword.CStr(), &errorText, log);
  if (result) SetLastErrorAndCode(result, errorText.CStr());
  return result;
}

int Certificate::LoadCertificate(const char* subject, ByteString* log) {
  if (!subject) subject = "";
  TextString wanted(subject);  // the subject may point into this object
  if (int result = Subject.AssignString(wanted)) return CheckOutOfMemory(result);
  if (IsSystemStore(StoreType)) {
    if (wanted.IsEmpty()) return 0;
    if (int result = systemStoreLoader(*this, wanted.CStr())) return result;
  } else {
    if (int result = LoadFromKeyStore(log)) return result;
    if (keyStore.SelectBySubject(wanted.CStr()) != 0) {
      Subject.Clear();
      SetLastErrorAndCode(kResultCertificateNotFound, kTextCertificateNotFound);
      return kResultCertificateNotFound;
    }
    if (StoreType != 99 && !StoreTypeAccepts(StoreType, keyStore.DetectedStoreType)) {
      SetLastErrorAndCode(kResultStoreNotOpened, kTextStoreTypeMismatch);
      return kResultStoreNotOpened;
    }
    StoreType = keyStore.DetectedStoreType;
  }
  if (X509Certificate* current = keyStore.GetCurrentCertificate()) {
    return CheckOutOfMemory(Subject.AssignString(current->tbs.subjectText));
  }
  return 0;
}

int Certificate::SetEncoded(const void* bytes, int32_t length) {
  if (!bytes || length <= 0) return 0;
  ByteString given(bytes, length);  // the bytes may point into this object
  if (int result = Encoded.AssignString(given)) return CheckOutOfMemory(result);
  if (IsSystemStore(StoreType)) {
    if (systemStoreLoader(*this, Subject.CStr()) == 0) {
      if (X509Certificate* current = keyStore.GetCurrentCertificate())
        Subject.AssignString(current->tbs.subjectText);
      return 0;
    }
    // Not in a system store: the bytes themselves become the store, and the store's failure is
    // no failure of this call.
    LastErrorCode = 0;
    LastErrorText.Clear();
  } else if (StoreType == 2 || StoreType == 3 || StoreType == 11 || StoreType == 12) {
    if (keyStore.items.Count() == 0 && !Store.IsEmpty() && !Store.EqualsNoCase("MY")) {
      if (int result = LoadCertificate("*")) return result;
    }
    if (keyStore.items.Count() > 0) {
      KeyStore givenStore;
      ByteString ignored;
      if (givenStore.Load(given.CStr(), given.Length(), false, "", &ignored, nullptr) == 0) {
        if (X509Certificate* wanted = givenStore.GetCurrentCertificate()) {
          if (keyStore.SelectByEncoding(wanted->encoding.CStr(), wanted->encoding.Length()) >= 0) {
            X509Certificate* current = keyStore.GetCurrentCertificate();
            return CheckOutOfMemory(current ? Subject.AssignString(current->tbs.subjectText) : 0);
          }
        }
      }
    }
  }
  int result = Store.AssignString(given);
  StorePassword.Clear();
  Subject.Clear();
  if (result) return CheckOutOfMemory(result);
  ByteString errorText;
  if ((result = keyStore.Load(given.CStr(), given.Length(), false, "", &errorText, nullptr))) {
    SetLastErrorAndCode(result, errorText.CStr());
    return result;
  }
  StoreType = keyStore.DetectedStoreType;
  if (X509Certificate* current = keyStore.GetCurrentCertificate()) {
    return CheckOutOfMemory(Subject.AssignString(current->tbs.subjectText));
  }
  return 0;
}

int Certificate::Copy(const Certificate& other) {
  if (this == &other) return 0;
  int result = keyStore.CopyFrom(other.keyStore);
  StoreType = other.StoreType;
  if (!result) result = Store.AssignString(other.Store);
  if (!result) result = Subject.AssignString(other.Subject);
  if (!result) result = StorePassword.AssignString(other.StorePassword);
  if (!result) result = Encoded.AssignString(other.Encoded);
  if (!result) result = ResultText.AssignString(other.ResultText);
  // A second reference to the system certificate; the store holding its key stays with the
  // object that opened it.
  ReleaseWindowsHandles(*this);
  if (other.CertContext) CertContext = plat::DuplicateStoreCertificate(other.CertContext);
  return result;
}

Certificate* Certificate::Clone() const {
  return CopyingTraits<Certificate>::Clone(*this);
}

bool Certificate::IsIssuedBy(const Certificate& issuer) const {
  const X509Certificate* own = keyStore.GetCurrentCertificate();
  const X509Certificate* other = issuer.keyStore.GetCurrentCertificate();
  if (!own || !other) return false;
  ByteString ownIssuer, issuerSubject;
  NormalizeDNText(own->tbs.issuerText.CStr(), ownIssuer);
  NormalizeDNText(issuer.Subject.CStr(), issuerSubject);
  if (!ownIssuer.Equals(issuerSubject)) return false;
  return VerifyCertificateSignature(*own, *other) == 0;
}

int Certificate::GetEncodedDER(ByteString& out) const {
  const X509Certificate* current = keyStore.GetCurrentCertificate();
  if (!current) return 0;
  DERBuffer der;
  int result = EncodeCertificate(*current, der);
  return result ? result : out.AssignString(der);
}

const char* Certificate::GetEncodedPEM() {
  ResultText.Clear();
  ByteString der;
  if (!keyStore.GetCurrentCertificate() || GetEncodedDER(der) != 0 || der.IsEmpty())
    return ResultText.CStr();
  if (PEMEncode(der.CStr(), der.Length(), "CERTIFICATE", ResultText) != 0) ResultText.Clear();
  return ResultText.CStr();
}

bool Certificate::HasRSAKey() const {
  const KeyHolder* key = keyStore.GetCurrentKey();
  return key && key->keyType == kKeyRSA;
}

bool Certificate::HasPrivateKey() const {
  // A token key never leaves its token: the description names its object instead.
  const KeyStoreItem* item = keyStore.GetCurrentItem();
  if (const CertificateWithKey* token = item ? item->GetToken() : nullptr) {
    ByteString handle;
    return TokenAttribute(token->key, kPKCS11PrivateKeyHandle, handle) == 0 && !handle.IsEmpty() &&
           !handle.Equals(ByteString("0"));
  }
  if (IsSystemStore(StoreType) && KeyStoreHandle) return true;
  return keyStore.HasPrivateKey();
}

const char* Certificate::GetCrlDistributionPoints() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(current->GetCRLDistributionPoints());
  return ResultText.CStr();
}

const char* Certificate::GetAuthorityInfoAccess() {
  BeginRead();
  if (X509Certificate* current = keyStore.GetCurrentCertificate())
    ResultText.AssignCStr(current->GetCAIssuersURL());
  return ResultText.CStr();
}

}  // namespace tavrel

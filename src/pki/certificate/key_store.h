// KeyStore: what one load of a certificate store produced (certificates, keys, PFX contents),
// with one current item. The loader recognises PEM, base64 or DER certificates, PFX files and
// PEM keys, pairs private keys with their certificates and reports the kind it found (the
// StoreType values of the certificate object).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/certificate/key_store_item.h"
#include "pki/x509/x509_verify.h"

namespace tavrel {

constexpr int kResultStoreNotOpened = 271;
constexpr int kResultCertificateNotFound = 272;
constexpr char kTextStoreWrongPassword[] =
    "The certificate store could not be opened (Wrong password).";
constexpr char kTextStoreFIPS[] =
    "The certificate store could not be opened (Unsupported certificate in FIPS mode).";
constexpr char kTextStoreUnsupportedAlgorithm[] =
    "The certificate store could not be opened (Unsupported Algorithm).";
constexpr char kTextStoreUnrecognised[] = "The certificate store could not be opened (0x2).";
// Reads the token certificate that a "SECURITY KEY" text describes (the whole input; the store
// password is the PIN). ReadSecurityKey unless a test installs another; null restores it.
using SecurityKeyReader = int (*)(const char* text, int32_t length, const char* password,
                                  CertificateWithKey& out);
void SetSecurityKeyReader(SecurityKeyReader reader);
SecurityKeyReader GetSecurityKeyReader();

class KeyStore {
 public:
  KeyStore() = default;
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;

  // A negative length means a NUL-terminated text. With mayBeFile the input names a file when
  // it is shorter than 1024 bytes and such a file can be read. On success the content, file
  // name, detected kind and password are remembered.
  int Load(const void* data, int32_t length, bool mayBeFile, const char* password,
           ByteString* errorText, ByteString* log);
  int AutoLoad(const void* data, int32_t length, bool mayBeFile, const char* password,
               ByteString* errorText, ByteString* log, bool& fileRead, int32_t& detected);

  KeyStoreItem* GetCurrentItem() const;
  X509Certificate* GetCurrentCertificate() const;
  KeyHolder* GetCurrentKey() const;
  bool HasPrivateKey() const;
  // 0, or 272 when no certificate matches.
  int SelectBySubject(const char* subject);
  // The index of the item holding exactly these bytes, made current; -1 when none.
  int32_t SelectByEncoding(const void* der, int32_t length);
  // Every certificate of every item, in item order (pointers into the store).
  int CollectCertificates(CertificatePool& out) const;
  int InsertItem(int32_t index, const KeyStoreItem& item);
  // Each appends an item holding a copy of its part: kinds 1 to 6.
  int AddCertificate(const X509Certificate& certificate);
  int AddPFX(const PFXItem& pfx);
  int AddKey(const KeyHolder& key);
  int AddPKCS7(const PKCS7CertificateList& list);
  int AddTokenCertificate(const CertificateWithKey& token);
  int AddJWK(const JWKRecord& jwk);
  int CopyFrom(const KeyStore& other);
  void Clear();
  int PairKeysWithCertificates(bool& formed);

  int32_t currentIndex = -1;
  int32_t DetectedStoreType = 0;
  KeyStoreItems items;
  TextString selectedSubject;
  ByteString content;
  TextString fileName;
  WipingString password;

 private:
  int Append(KeyStoreItem* item);
  template <class Part, class CopyPart, class SetPart>
  int AppendCopy(const Part& part, CopyPart copy, SetPart set);
  int LoadPEM(const ByteString& data, const char* password, ByteString* errorText, ByteString* log,
              bool fileRead, int32_t& detected);
  int LoadBinary(ByteString& data, const char* password, ByteString* errorText, ByteString* log,
                 bool fileRead, int32_t& detected);
  int LoadSSHPublicKeys(const ByteString& data, ByteString* log, bool fileRead, int32_t& detected,
                        bool& added);
  int AddPFXBytes(const ByteString& der, const char* password, ByteString* errorText);
};

}  // namespace tavrel

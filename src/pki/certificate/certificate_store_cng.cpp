#include "pki/certificate/certificate_store_cng.h"

#include <cstring>
#include <string>

#include "pki/formats/pkcs12.h"
#include "pki/x509/oid_names.h"
#include "pki/x509/x509_decode.h"
#include "platform/certificate_store.h"
#include "pubkey/keys/cng_certificate_key.h"

namespace tavrel {
namespace {

constexpr char kSoftwareProvider[] = "Microsoft Software Key Storage Provider";
constexpr char kCipherOid[] = "2.16.840.1.101.3.4.1.42";  // aes256-cbc

int LoadDER(Certificate& certificate, KeyStore& keyStore, const uint8_t* der, int32_t length) {
  ByteString errorText;
  const int result = keyStore.Load(der, length, false, "", &errorText, nullptr);
  if (result) certificate.SetLastErrorAndCode(result, errorText.CStr());
  return result;
}

}  // namespace

const char* CNGPrivateBlobTypeOf(const X509Certificate& certificate) {
  const char* name = OidToName(certificate.tbs.keyInfo.algorithm.oid.CStr());
  if (!std::strcmp(name, "RSA_RSA")) return "RSAPRIVATEBLOB";
  if (!std::strcmp(name, "IdEcPublicKey")) return "ECCPRIVATEBLOB";
  return nullptr;
}

int LoadCNGKeyWithCertificate(KeyStore& keyStore, const uint8_t* blob, int32_t blobLength,
                              const uint8_t* der, int32_t derLength, ByteString* errorText) {
  KeyHolder key;
  X509Certificate record;
  int result = key.ImportCNGBlob(blob, blobLength);
  if (!result) result = DecodeCertificate(der, derLength, record);
  ByteString pfx;
  if (!result) result = WritePFX(record, "", key, kCipherOid, kCipherOid, pfx);
  if (!result) result = keyStore.Load(pfx.Bytes(), pfx.Length(), false, "", errorText, nullptr);
  return result;
}

int ExportStoreCertificateCNG(Certificate& certificate, KeyStore& keyStore, void* context) {
  const uint8_t* der = nullptr;
  int32_t length = 0;
  if (!plat::StoreCertificateDER(context, der, length)) return kResultStoreNotOpened;
  X509Certificate record;
  std::string container;
  // Without a key container there is no key to take: the certificate alone.
  if (!plat::StoreCertificateKeyContainer(context, container) ||
      DecodeCertificate(der, length, record) != 0)
    return LoadDER(certificate, keyStore, der, length);
  const char* blobType = CNGPrivateBlobTypeOf(record);
  if (!blobType) return LoadDER(certificate, keyStore, der, length);
  int32_t size = 0;
  if (ExportKeyFromStorageProvider(container.c_str(), nullptr, kSoftwareProvider, blobType, nullptr,
                                   size) != 0 ||
      size <= 0)
    return LoadDER(certificate, keyStore, der, length);
  WipingString blob;
  if (int e = blob.SetLength(size)) return e;
  if (ExportKeyFromStorageProvider(container.c_str(), blob.Bytes(), kSoftwareProvider, blobType,
                                   nullptr, size) != 0 ||
      size <= 0 || size > blob.Length())
    return LoadDER(certificate, keyStore, der, length);
  ByteString errorText;
  const int result =
      LoadCNGKeyWithCertificate(keyStore, blob.Bytes(), size, der, length, &errorText);
  if (result) certificate.SetLastErrorAndCode(result, errorText.CStr());
  return result;
}

}  // namespace tavrel

// Certificate: where a certificate (and its private key) comes from, a StoreType, a store and
// a selector, and the KeyStore that the last selection loaded. Everything else in the library
// reads the current certificate and key through it.
//
// StoreType: 0 / 1 a system store of the user / machine (through the store hook), 2 / 3 PFX
// file / blob, 6 / 7 a certificate or key (PEM or DER) file / blob, 8 / 9 as 6 / 7, 11 / 12 a
// PKCS #7 list file / blob, 99 any content; 4, 5, 21 and 22 are never accepted.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/ptr_array.h"
#include "pki/certificate/key_container.h"
#include "pki/certificate/key_store.h"

namespace tavrel {

class Certificate;
class StringList;

constexpr int kResultSSLCertNoKey = 290;
constexpr int kResultNothingToEncode = 282;
constexpr int kResultNoCurrentKey = 144;
constexpr int kResultFIPSCertificate = 9999;
constexpr int kResultChainIncomplete = 32;
constexpr char kTextCertificateNotFound[] = "Cannot find specified certificate.";
constexpr char kTextStoreTypeMismatch[] = "The certificate store could not be opened (0x80092002).";

// The system certificate stores (StoreType 0 and 1). Until a platform installs its own, the
// hook answers 271.
using SystemStoreLoader = int (*)(Certificate& certificate, const char* subject);
void SetSystemStoreLoader(SystemStoreLoader loader);

// The system's chain of the current certificate: DER certificates, end first, and the trust
// error status bits. Without a system chain engine the certificate alone comes back with
// status 32; 272 without a current certificate, 275 when the system call fails.
int GetWindowsChain(Certificate& certificate, StringList& chain, uint32_t& errorStatus,
                    uint32_t& infoStatus);

using CertificateList = PtrArray<Certificate, Deletion::kDelete, CopyingTraits<Certificate>>;

class Certificate : public EngineBase {
 public:
  Certificate() = default;
  ~Certificate() override { Reset(); }

  void Reset();
  int SetFromStore(const void* store, int32_t length, const char* storePassword,
                   const char* subject, int32_t storeType, ByteString* log = nullptr);
  // A negative length means a NUL-terminated text; null means empty.
  int SetStorePassword(const char* text, int32_t length);
  int LoadCertificate(const char* subject, ByteString* log = nullptr);
  int SetEncoded(const void* bytes, int32_t length);
  const char* GetSubject() const { return Subject.CStr(); }
  void GetStore(const char*& data, int32_t& length) const {
    data = Store.CStr();
    length = Store.Length();
  }
  const char* GetStorePassword() const { return keyStore.password.CStr(); }
  int32_t GetStoreType() const { return StoreType; }
  int Copy(const Certificate& other);
  // A new copy, or null when it cannot be made.
  Certificate* Clone() const;
  bool IsIssuedBy(const Certificate& issuer) const;
  // The current certificate as PEM "CERTIFICATE" text in ResultText; "" when there is none.
  const char* GetEncodedPEM();
  // 0 with out untouched when there is no current certificate.
  int GetEncodedDER(ByteString& out) const;
  // The PEM text of the current certificate, or of a self-signed "CN=pem_cert" certificate made
  // for a current key alone, in ResultText (valid until the next call); neither: "" and 0. 282
  // when nothing can be encoded, 9999 (with its error text) for a key in FIPS mode.
  int GetEncoded(const char*& text, int32_t& length);
  int GetEncodedCopy(ByteString& out);
  // KeyHolder::VerifyData with the current key: valid is 1 for a good signature; 144 without a
  // key.
  int VerifyWithCurrentKey(const ByteString& signature, const ByteString& data,
                           const char* hashName, bool pss, int32_t saltLength, bool strict,
                           int32_t& valid);
  // 1 valid, 0 not, or a failure code. A PSS salt is as long as the hash, as SignHash makes it.
  int VerifySignature(const ByteString& data, const ByteString& signature, const char* hashName,
                      bool pss);
  bool HasRSAKey() const;
  bool HasPrivateKey() const;

  // Signatures and decryption with the current key: 144 without one, 1111 (RSA) / 1404 (other)
  // without its private part, 9998 for decryption with another key than RSA. EdDSA keys sign
  // the data itself.
  int SignHash(const uint8_t* data, int32_t length, const char* hashName, bool pss,
               bool tokenAllowed, bool derSignature, ByteString& out);
  int SignDigest(const uint8_t* digest, int32_t length, const char* hashName, bool pss,
                 bool derSignature, ByteString& out);
  int DecryptWithPrivateKey(const uint8_t* data, int32_t length, ByteString& out);

  // The chain from the current certificate upward and its trust status (bit 1: a certificate
  // outside its validity period; bit 32: no trusted certificate ends it). flags 1 ignores
  // validity, 16 a self-signed untrusted end. extraCertificates: PEM text of further
  // candidates (the peer's chain); the CA source lists are ";"-separated files or blobs;
  // excludedThumbprints: ","-separated SHA-256 thumbprints dropped from the extra ones.
  int GetChain(CertificateList& out, uint32_t& status, uint32_t flags,
               const char* extraCertificates, const char* requiredCASources,
               const char* optionalCASources, const char* excludedThumbprints);

  // The distribution points ("URL, URL") and the access locations of the current certificate.
  const char* GetCrlDistributionPoints();
  const char* GetAuthorityInfoAccess();

  // The properties a host reads. Each text comes back in ResultText (the private key in
  // SecretText), valid until the next call on this object; every call first wipes the private
  // key text a previous call handed out. Certificate facts read empty (0) without a current
  // certificate, key facts without a current key.
  // Dates as "dd-MMM-yyyy HH:mm:ss" in local time; a JWK reads its "nbf" / "exp" members first.
  const char* GetEffectiveDate();
  const char* GetExpirationDate();
  const char* GetExtendedKeyUsage();
  // The SSH fingerprint of the current key: colon-separated lower-case hex.
  const char* GetKeyFingerprintMD5();
  const char* GetKeyFingerprintSHA1();
  const char* GetKeyFingerprintSHA256();
  const char* GetIssuer();
  // PKCS#8 "PRIVATE KEY" PEM; empty when the private part is not here (a token, the system).
  const char* GetPrivateKey();
  // SubjectPublicKeyInfo as "PUBLIC KEY" PEM.
  const char* GetPublicKey();
  // "RSA_RSA", "X957_DSA", "IdEcPublicKey" or "EdDSA".
  const char* GetPublicKeyAlgorithm();
  int32_t GetPublicKeyLength();
  // Lower-case hex; "00" without a certificate or for an empty serial.
  const char* GetSerialNumber();
  const char* GetSignatureAlgorithm();
  const char* GetSubjectAltNames();
  // Lower-case hex digests of the certificate's DER; for a key alone its SSH fingerprint.
  const char* GetThumbprintMD5();
  const char* GetThumbprintSHA1();
  const char* GetThumbprintSHA256();
  const char* GetKeyUsageText();
  int32_t GetKeyUsageFlags();
  // "V1", "V2" or "V3".
  const char* GetVersion();

  KeyStore keyStore;
  int32_t StoreType = 0;
  ByteString Store;
  ByteString Encoded;
  TextString Subject;
  WipingString StorePassword;  // wiped before its memory is released
  TextString ThumbprintFilter;
  TextString ResultText;
  WipingString SecretText;  // the private key text handed out; wiped by the next call
  // The system store certificate selected (StoreType 0 and 1), and the store that holds its key
  // when the system keeps the key; both released by Reset.
  void* CertContext = nullptr;
  void* KeyStoreHandle = nullptr;
  // The system's handle of the context's private key (a PFX imported into the system).
  uintptr_t AcquiredKey = 0;
  uint32_t AcquiredKeySpec = 0;
  bool OwnsAcquiredKey = false;
  bool PurgeOnRelease = true;
  // The CryptoAPI container made for a key that came without a certificate ("pem_key_" and a
  // number), with the acquire flags it was made with; deleted again by Reset.
  ::tavrel::KeyContainer KeyContainer;
  TextString KeyContainerName;
  uint32_t ContainerFlags = 0;

 private:
  int LoadFromKeyStore(ByteString* log);
  // Wipes the text of the previous read and empties both result texts.
  void BeginRead();
  const char* ReadDate(bool effective);
  const char* ReadKeyFingerprint(const char* hashName);
  const char* ReadThumbprint(const char* hashName);
};

// The signature a TLS connection makes with its own certificate: SignHash with a token key
// allowed and an ASN.1 DER signature (ECDSA, DSA).
int SignWithOwnCertificate(Certificate& own, const ByteString& data, const char* hashName, bool pss,
                           ByteString& out);

// The StoreType that a detected kind satisfies (the compatibility table).
bool StoreTypeAccepts(int32_t storeType, int32_t detected);
// Whether that StoreType lets the store be a file name.
bool StoreTypeAllowsFile(int32_t storeType);

}  // namespace tavrel

// PKCS#7 (CMS) messages read for their certificate lists: the ContentInfo dispatch, SignedData,
// SignerInfo, EnvelopedData and RecipientInfo records, the PKCS#9 attribute decoder and the P7B
// loader. Nothing here writes PKCS#7.
//
// Results: 0, 446 (malformed DER, a P7B without signedData certificates), 447 (too short, an
// element missing), 200 (heap).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"
#include "pki/asn1/asn1_element.h"
#include "pki/x509/x509_records.h"

namespace tavrel {

using AlgorithmList = PtrArray<AlgorithmIdentifier, Deletion::kVirtualDestroy>;
using CertificateChoiceList = PtrArray<CertificateChoice, Deletion::kDestroyThenFree>;
using CRLList = PtrArray<X509CRL, Deletion::kDestroyThenFree>;

class SignerInfo {
 public:
  uint32_t version = 0;
  TextString issuerText;
  ByteString serial;  // INTEGER bytes without one leading zero byte
  ByteString subjectKeyIdentifier;
  AlgorithmIdentifier digestAlgorithm;
  ExtensionList signedAttributes;  // OID, critical 0, value = the complete SET of values
  AlgorithmIdentifier signatureAlgorithm;
  ByteString signature;
  ExtensionList unsignedAttributes;
};

using SignerInfoList = PtrArray<SignerInfo, Deletion::kDestroyThenFree>;

class SignedData {
 public:
  uint32_t version = 0;
  AlgorithmList digestAlgorithms;
  TextString contentType;
  ByteString content;
  CertificateChoiceList certificates;
  CRLList crls;
  SignerInfoList signerInfos;
};

class RecipientInfo {
 public:
  uint32_t version = 0;
  TextString issuerText;
  ByteString serial;
  ByteString subjectKeyIdentifier;
  AlgorithmIdentifier keyEncryptionAlgorithm;
  ByteString encryptedKey;
  AlgorithmIdentifier oaepHash{"1.3.14.3.2.26"};
  AlgorithmIdentifier mgf1Hash{"1.3.14.3.2.26"};
  ByteString oaepLabel;
};

using RecipientInfoList = PtrArray<RecipientInfo, Deletion::kDestroyThenFree>;

class EnvelopedData {
 public:
  uint32_t version = 0;
  RecipientInfoList recipientInfos;
  TextString contentType;
  TextString contentEncryptionOid;
  ByteString contentEncryptionParameters;  // the complete parameters element
  ByteString encryptedContent;
};

// A PKCS#9 attribute: its OID and its values (contentType as dotted text, signingTime as
// "yyyyMMddHHmmss", messageDigest as the digest bytes, any other as the value's DER).
class PKCS9Attribute {
 public:
  TextString oid;
  StringList values;
};

class PKCS7Message {
 public:
  PKCS7Message() = default;
  PKCS7Message(const PKCS7Message&) = delete;
  PKCS7Message& operator=(const PKCS7Message&) = delete;
  virtual ~PKCS7Message();

  // Reads input (DER, BER or bare base64): 0 or 446/447.
  int Parse();
  void Clear();

  ByteString input;
  TextString contentType;
  ByteString content;
  bool isData = false;
  EnvelopedData* enveloped = nullptr;  // owned
  SignedData* signedData = nullptr;    // owned
  bool isEncryptedData = false;
};

// A P7B certificate list: the raw PKCS#7 bytes, its SignedData and the current certificate.
class PKCS7CertificateList {
 public:
  PKCS7CertificateList() = default;
  PKCS7CertificateList(const PKCS7CertificateList&) = delete;
  PKCS7CertificateList& operator=(const PKCS7CertificateList&) = delete;
  ~PKCS7CertificateList() { delete signedData; }

  // A deep copy: the raw bytes read again, the certificates copied in the other's order.
  int Copy(const PKCS7CertificateList& other);
  // The current certificate, else the first; null for a list without certificates.
  X509Certificate* Current() const;
  int32_t Count() const { return signedData ? signedData->certificates.Count() : 0; }
  X509Certificate* At(int32_t index) const;

  ByteString raw;
  SignedData* signedData = nullptr;  // owned; set by a successful load
  int32_t currentIndex = 0;
};

int DecodeSignedData(const void* der, int32_t length, SignedData& out);
int DecodeSignerInfo(const Asn1Element& element, SignerInfo& out);
int DecodeEnvelopedData(const void* der, int32_t length, EnvelopedData& out);
int DecodeRecipientInfo(const Asn1Element& element, RecipientInfo& out);
int DecodeAttribute(const void* der, int32_t length, PKCS9Attribute& out);

// 0; 447 for null or empty input; 446 when the content is not signedData or holds no
// certificate; the parse codes otherwise. The certificates are left in their stored order.
int LoadP7B(const void* data, int32_t length, PKCS7CertificateList& out);

// Orders the certificates of a list from the end entity up to its root, each one followed by its
// issuer (issuer text equal to subject text). Every walk stops at a certificate it already
// visited, so a loop of issuers costs no more than the list.
int OrderCertificateList(CertificateChoiceList& certificates);

}  // namespace tavrel

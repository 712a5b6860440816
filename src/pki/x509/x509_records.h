// The decoded forms of X.509 certificates, CRLs and PKCS#6 extended certificates. Copies are
// deep: texts, algorithm identifiers (with their own PSS parameters), keys and list elements.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/ptr_list_short_strings.h"
#include "core/text/string_list.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

class PSSParameters;

class AlgorithmIdentifier {
 public:
  AlgorithmIdentifier() = default;
  explicit AlgorithmIdentifier(const char* oidText) : oid(oidText) {}
  AlgorithmIdentifier(const AlgorithmIdentifier& other) { Copy(other); }
  AlgorithmIdentifier& operator=(const AlgorithmIdentifier& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  virtual ~AlgorithmIdentifier();

  int Copy(const AlgorithmIdentifier& other);
  void Clear();
  // Replaces the PSS parameters by fresh defaults; null when memory runs out.
  PSSParameters* ResetPSS();

  TextString oid;
  TextString parameters;         // the complete parameters element, empty when absent
  PSSParameters* pss = nullptr;  // owned; only for RSASSA-PSS decoded in full
};

class PSSParameters {
 public:
  AlgorithmIdentifier hash{"1.3.14.3.2.26"};
  TextString maskGenerationOid{"1.2.840.113549.1.1.8"};
  AlgorithmIdentifier maskGenerationHash;
  uint32_t saltLength = 20;
  uint32_t trailerField = 1;
};

// RSAES-OAEP parameters of a key-encryption algorithm.
class OAEPParameters {
 public:
  AlgorithmIdentifier hash{"1.3.14.3.2.26"};
  AlgorithmIdentifier maskGenerationHash{"1.3.14.3.2.26"};
  ByteString label;
};

class X509Extension {
 public:
  TextString oid;
  int32_t critical = 0;
  ByteString value;  // the complete extnValue OCTET STRING element
};

using ExtensionList = PtrArray<X509Extension, Deletion::kDestroyThenFree>;
int CopyExtensionList(const ExtensionList& source, ExtensionList& target);
// A new empty element at the end, or null when memory runs out.
X509Extension* AddExtension(ExtensionList& list);

class SubjectPublicKeyInfo {
 public:
  int Copy(const SubjectPublicKeyInfo& other);

  AlgorithmIdentifier algorithm;
  KeyHolder key;
};

class TBSCertificate {
 public:
  int Copy(const TBSCertificate& other);
  void Clear();

  uint32_t version = 0;
  ByteString serialElement;
  TextString serialText;
  AlgorithmIdentifier signature;
  TextString issuerText;
  ByteString issuerEncoding;
  TextString notBefore;
  TextString notAfter;
  TextString subjectText;
  ByteString subjectEncoding;
  ByteString keyInfoEncoding;
  SubjectPublicKeyInfo keyInfo;
  StringList rawExtensions;
  ExtensionList extensions;
  // As decoded, so that the fields encode to the signed bytes: the Validity element (used while
  // the two texts still say what it says) and the [1]/[2] unique identifiers.
  ByteString validityEncoding;
  ByteString uniqueIdentifiers;
};

class X509Certificate {
 public:
  X509Certificate() = default;
  X509Certificate(const X509Certificate&) = delete;
  X509Certificate& operator=(const X509Certificate&) = delete;
  virtual ~X509Certificate() = default;

  // Fills the record from the stored encoding (TBS, full signature algorithm, signature).
  virtual int DecodeCertificateForVerify();
  int Copy(const X509Certificate& other);
  void Clear();

  // Getters: each fills the result text and returns it (valid until the next getter call).
  const char* GetExtensionValue(const char* oid);
  const char* GetEffectiveDate(const char* pattern);
  const char* GetExpirationDate(const char* pattern);
  uint32_t GetKeyUsageFlags() const;
  const char* GetKeyUsageText();
  const char* GetSubjectAltNames(bool withPrefixes);
  const char* GetExtendedKeyUsage();
  const char* GetCRLDistributionPoints();
  const char* GetOCSPResponderURL();
  const char* GetCAIssuersURL();
  const char* GetSerialHex();
  // Lower-case hex of the "MD5", "SHA1" or "SHA256" digest (any case) of the stored DER; the
  // empty text for another name.
  const char* GetThumbprint(const char* hashName);
  const TextString& ResultText() const { return resultText; }

  ByteString encoding;
  ByteString tbsEncoding;
  TBSCertificate tbs;
  AlgorithmIdentifier signatureAlgorithm;
  ByteString signature;
  TextString resultText;

 private:
  const char* AccessLocation(const char* method);
};

class ExtendedCertificate {
 public:
  int Copy(const ExtendedCertificate& other);

  uint32_t version = 0;
  X509Certificate certificate;
  ExtensionList attributes;  // OID and the complete encoding of the value SET
  AlgorithmIdentifier signatureAlgorithm;
  ByteString signature;
};

class CertificateChoice {
 public:
  X509Certificate certificate;
  ExtendedCertificate extended;
};

class CertificateWithKey {
 public:
  X509Certificate certificate;
  KeyHolder key;
  int32_t locationValue = 0;
  TextString locationText;
  int32_t slotValue = 0;
  TextString slotText;
};

class KeyCertificatePair {
 public:
  KeyHolder key;
  X509Certificate certificate;
};

class X509CRL {
 public:
  uint32_t version = 0;
  ByteString tbsEncoding;
  TextString issuerText;
  TextString thisUpdate;
  TextString nextUpdate;
  ShortStringList revokedSerials;
  ShortStringList revocationDates;
  ExtensionList extensions;  // the crlExtensions, in order
  // The OIDs of the critical crlEntryExtensions of any entry, each once.
  ShortStringList criticalEntryExtensions;
  AlgorithmIdentifier signatureAlgorithm;
  ByteString signature;
};

}  // namespace tavrel

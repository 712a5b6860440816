// PKCS#12 (PFX) files read: the MAC checked, the data and encryptedData contents opened, key
// bags (plain and shrouded) and certificate bags collected with their localKeyId and
// friendlyName attributes.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"
#include "pki/x509/x509_records.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultPFXIntegrity = 500;
extern const char kPFXIntegrityText[];  // "PFX integrity check failed (wrong password or ...)."

class PFXContent {
 public:
  // The whole PFX: 0; 500 with kPFXIntegrityText for a MAC that does not match; 271 for an
  // unknown MAC digest or bag cipher; 446 / 447 for malformed DER (errorText set).
  int Parse(const void* der, int32_t length, const char* password, ByteString& errorText);
  // The key whose localKeyId equals the certificate's at certIndex, else the key at the same
  // index; null when there is none (the certificate's own public key is then its key).
  KeyEntry* GetKey(int32_t certIndex);
  // A text that, without blanks and tabs and in lower case, is "thumbprint=" and the hex MD5
  // (32 digits), SHA-1 (40) or SHA-256 (64) of a certificate's DER selects that certificate;
  // false (the current index unchanged) when the text is no thumbprint or none matches.
  bool SelectByThumbprint(const char* text);
  // The certificate of exactly these DER bytes; false when none.
  bool SelectByEncoding(const void* der, int32_t length);

  int32_t currentIndex = 0;  // the selected certificate

  PtrArray<KeyEntry, Deletion::kDelete> keys;
  StringList keyIds;        // localKeyId of each key ("" when absent)
  StringList certificates;  // DER of each certificate
  StringList certIds;       // localKeyId of each certificate
  StringList certNames;     // friendlyName (UTF-16BE as stored) of each certificate
};

// PFXContent::Parse of the bytes (null password: empty); 447 for null or empty input.
int ParsePFX(const void* der, int32_t length, const char* password, PFXContent& out,
             ByteString& errorText);

// PKCS#12 MAC of the data with the derivation of RFC 7292 appendix B (id 3) under the named
// hash ("SHA1", "SHA-224", "SHA-256", "SHA-384", "SHA-512").
int PKCS12Mac(const char* hashName, const char* password, bool bmpEmpty, const ByteString& salt,
              int32_t iterations, const ByteString& data, ByteString& out);

// A PFX of the certificate and, unless the key record is empty, its private key (localKeyId
// 01 00 00 00, a random friendlyName). Each part is encrypted by its OID: a PKCS#12 scheme
// (1.2.840.113549.1.12.1.1 to .6) or a PBES2 cipher (aes256-cbc, aes128-cbc, des-ede3-cbc with
// PBKDF2-HMAC-SHA256), 2000 iterations, salts of 8 bytes (16 in FIPS mode). Outside FIPS mode
// an HMAC-SHA1 MacData with 2000 iterations follows. 271 for another OID.
int WritePFX(const X509Certificate& certificate, const char* password, KeyHolder& key,
             const char* keyCipherOid, const char* certCipherOid, ByteString& out);

}  // namespace tavrel

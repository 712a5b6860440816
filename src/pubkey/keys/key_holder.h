// KeyHolder: one asymmetric key of any family with its attributes; KeyEntry: a key under the
// label a key file gave it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

enum KeyType : int32_t {
  kKeyNone = 0,
  kKeyRSA = 1,
  kKeyDSA = 2,
  kKeyEC = 3,
  kKeyEdDSA = 4,
};

class KeyHolder;
struct RSASigningCache;

// A key held elsewhere (a certificate's key in a store) that signs hashes for a KeyHolder.
class ExternalSigner {
 public:
  virtual ~ExternalSigner() = default;
  virtual int SignHash(const uint8_t* hash, int32_t hashLength, int32_t flags, int32_t keyType,
                       const char* hashName, ByteString& out) = 0;
};

// The derivations of missing parts (RSA CRT values, the DSA public key, EC public parts) that
// the key engines install; until one is installed CompletePublicPart leaves the record as it is.
using KeyCompletion = int (*)(KeyHolder& holder);
void SetKeyCompletion(KeyCompletion completion);

class KeyHolder {
 public:
  KeyHolder() = default;
  ~KeyHolder();
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;

  bool IsECOrEdDSA() const { return keyType == kKeyEC || keyType == kKeyEdDSA; }
  // keyType, the four part holders and the attribute table (not the packed pairs).
  int Copy(const KeyHolder& source);
  // The same key. Neither record changes; RSA and DSA numbers compare by value, private parts are
  // compared without an early exit.
  bool Equals(const KeyHolder& other) const;
  bool HasPrivateKey() const;
  int32_t GetKeyBits() const;
  int CompletePublicPart();
  // -1 for a record of another type (out untouched); else completion, then the copy, without
  // the private parts when publicOnly is set.
  int GetRSAParts(RSAKeyParts& out, bool publicOnly);
  int GetDSAParts(DSAKeyParts& out, bool publicOnly);
  int GetECParts(ECKeyParts& out, bool publicOnly);
  // The public key of this record into target.
  int GetPublicKey(KeyHolder& target);
  // Appends the CryptoAPI private-key blob: "RSA2" (PRIVATEKEYBLOB) for an RSA key, "DSS4" for a
  // DSA key, nothing for another type. A part that does not fit its field, or an RSA e wider
  // than 32 bits, is refused with 9998 (never cut); 200 when memory runs out.
  int ToCryptoAPIBlob(ByteString& out) const;

  // A BCRYPT_RSAKEY_BLOB ("RSA1"/"RSA2"/"RSA3") or BCRYPT_ECCKEY_BLOB ("ECS"/"ECK"). An
  // unknown blob, or one shorter than its header or its stated lengths, gives 9998 and leaves
  // the record as it was (key_signing.cpp and cng_blob_import.cpp hold these operations).
  int ImportCNGBlob(const uint8_t* blob, int32_t length);
  // The signature of data hashed under hashName (EdDSA keys sign the data itself) on a
  // provider of its own: raw r || s for DSA and EC, PKCS #1 v1.5 for RSA. 144 without a key,
  // 1410 for an unknown key type.
  int SignData(const uint8_t* data, int32_t length, const char* hashName, ByteString& out,
               ExternalSigner* signer);
  // 144 without a key, 1111 / 1404 without a private key, 1410 for EdDSA and unknown types.
  // An RSA key stays loaded in an engine of the holder between calls (its Montgomery forms and
  // blinding pair reused) for as long as the record's parts and the FIPS switch stay the same.
  int SignHash(const uint8_t* hash, int32_t hashLength, const char* hashName, bool pss, bool der,
               ByteString& out);
  int VerifyHash(const uint8_t* signature, int32_t signatureLength, const uint8_t* hash,
                 int32_t hashLength, const char* hashName, bool pss, int32_t saltLength,
                 bool strict, int32_t& valid);
  int VerifyData(const uint8_t* signature, int32_t signatureLength, const uint8_t* data,
                 int32_t dataLength, const char* hashName, bool pss, int32_t saltLength,
                 bool strict, int32_t& valid);

  // The value of the first attribute of that exact name, or "".
  const char* GetAttribute(const char* name) const;
  int SetAttribute(const char* name, const char* value);
  int PackAttributes();
  int UnpackAttributes();

  int32_t keyType = kKeyNone;
  RSAKeyParts rsaParts;
  DSAKeyParts dsaParts;
  ECKeyParts ecParts;
  ECKeyParts edParts;
  StringList attributeNames;
  StringList attributeValues;
  StringList attributePairs;

 private:
  int32_t FindAttribute(const char* name) const;

  RSASigningCache* rsaSigning_ = nullptr;  // key_signing.cpp
};

// Frees what KeyHolder::SignHash kept for an RSA key (null: nothing).
void ReleaseRSASigningCache(RSASigningCache* cache);

// KeyHolder::SignData without an external signer.
int SignDataWithKey(const uint8_t* data, int32_t length, const char* hashName, KeyHolder& key,
                    ByteString& out);

class KeyEntry {
 public:
  int Copy(const KeyEntry& source);
  // A new copy, or null when memory runs out.
  KeyEntry* Clone() const;

  TextString label;
  KeyHolder holder;
};

}  // namespace tavrel

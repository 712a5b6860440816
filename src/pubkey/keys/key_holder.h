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
  // The same key. Neither record changes; RSA parts compare as numbers, private parts are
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
};

class KeyEntry {
 public:
  int Copy(const KeyEntry& source);
  // A new copy, or null when memory runs out.
  KeyEntry* Clone() const;

  TextString label;
  KeyHolder holder;
};

}  // namespace tavrel

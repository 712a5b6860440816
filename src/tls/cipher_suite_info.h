// CipherSuiteInfo: one suite's fixed values and, in a connection's cipher slot, the keys of the
// suite in use with the keyed MAC and cipher. Catalogue copies leave the working fields empty.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "tls/cipher_suite_catalogue.h"
#include "tls/record_cipher.h"

namespace tavrel {

class CipherSuiteInfo {
 public:
  CipherSuiteInfo();
  // The catalogue values of id; an id outside the catalogue keeps the defaults with that id.
  explicit CipherSuiteInfo(uint32_t suiteId);
  CipherSuiteInfo(const CipherSuiteInfo& other) { Copy(other); }
  CipherSuiteInfo& operator=(const CipherSuiteInfo& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  ~CipherSuiteInfo() = default;

  void SetParameters(uint32_t suiteId, const char* suiteName, int32_t kex, int32_t mac, int32_t prf,
                     int32_t keyBits, int32_t lowestVersion, const char* cipher);
  // Empties the AEAD IV and the MAC key and takes the catalogue values again.
  void Reload();
  int SetMACKey(const uint8_t* bytes, int32_t length);
  // Keys the cipher when the key is not empty.
  int SetKeyAndIV(const uint8_t* keyBytes, int32_t keyBytesLength, const uint8_t* ivBytes,
                  int32_t ivLength);
  int SetAEADIV(const uint8_t* bytes, int32_t length);
  // Every field, the running cipher state included.
  int Copy(const CipherSuiteInfo& other);

  // "%s (0x%X)" of name and code, kept in displayText.
  const char* DisplayName();
  const char* KeyExchangeName() const;
  // "SHA1", "MD5", "SHA256", "SHA384", "SHA512", or "" for no MAC.
  const char* MACHashName() const;
  // The hash id of the record MAC, -1 for none.
  int32_t MACHashId() const;
  // Bytes of the record MAC (0 for AEAD suites).
  int32_t MACLength() const;
  int32_t BlockSize() const { return CipherBlockSize(cipherName.CStr()); }

  bool IsAEAD() const;
  bool IsAnonymous() const;
  bool IsRSAClass() const;
  bool IsDSSClass() const;
  bool IsExport() const;
  bool IsStaticOrAnonymousECDH() const;
  bool IsSignedECDHE() const;
  bool UsesECKeyExchange() const { return IsSignedECDHE() || IsStaticOrAnonymousECDH(); }
  // The final key length: 8 (DES) or 16 for export suites, keyLength otherwise.
  int32_t KeyLength() const;
  // Whether the ";"- or ","-separated names in list hold this suite's name (any case).
  bool IsNamedIn(const char* list) const;

  uint32_t id = 0;
  TextString name;
  int32_t keyExchange = 0;
  int32_t macAlgorithm = 0;
  int32_t prfHash = 0;
  int32_t keyLength = 0;
  int32_t minVersion = 0x0301;
  TextString cipherName;
  WipingString aeadIV;
  WipingString macKey;
  WipingString key;
  WipingString iv;
  RecordCipher cipher;
  TextString displayText;
};

// The IV bytes a record carries or the key block gives: 12 for the TLS 1.3 suites, else the
// block size of the suite's cipher.
int32_t RecordIVLength(const CipherSuiteInfo& suite);

}  // namespace tavrel

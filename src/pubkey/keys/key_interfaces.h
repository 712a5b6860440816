// The key interfaces: every public-key family is reached through one of them, implemented by
// the library's own engines (InternalRSAKey, InternalDSAKey, InternalECKey) or by Windows CNG.
// Callers load keys through CryptoProvider::SetRSAKey / SetDSAKey / SetECKey, which choose the
// implementation. A bad signature is no error: 0 with the flag 0.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

class RSAKey {
 public:
  virtual ~RSAKey() = default;
  virtual RSAKeyParts& GetParts() = 0;
  virtual int SetParts(const RSAKeyParts& source) = 0;
  virtual int Generate(int32_t modulusBits, RSAKeyParts& out) = 0;
  // strict reaches the own PKCS #1 v1.5 verification; the platform ignores it.
  virtual int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                     int32_t signatureLength, const char* hashName, int32_t& valid, bool pss,
                     int32_t saltLength, bool strict) = 0;
  virtual int Sign(const uint8_t* hash, int32_t hashLength, const char* hashName, ByteString& out,
                   bool pss, int32_t saltLength) = 0;
  virtual int Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                      const uint8_t* label, int32_t labelLength, const char* hashName,
                      const char* mgfHashName) = 0;
  virtual int Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                      const uint8_t* label, int32_t labelLength, const char* hashName,
                      const char* mgfHashName) = 0;
  virtual int Clear() = 0;
  // Derives missing private parts of parts in place.
  virtual int CompleteParts(RSAKeyParts& parts) = 0;
};

class DSAKey {
 public:
  virtual ~DSAKey() = default;
  virtual DSAKeyParts& GetParts() = 0;
  virtual int SetParts(const DSAKeyParts& source) = 0;
  virtual int Generate(int32_t keyBits, DSAKeyParts& out) = 0;
  // Raw r || s (the own key also takes a DER SEQUENCE with one-byte lengths).
  virtual int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                     int32_t signatureLength, int32_t& valid) = 0;
  virtual int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) = 0;
  virtual int Clear() = 0;
};

class ECKey {
 public:
  virtual ~ECKey() = default;
  virtual ECKeyParts& GetParts() = 0;
  virtual int SetParts(const ECKeyParts& source) = 0;
  // ECDSA with raw r || s.
  virtual int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                     int32_t signatureLength, int32_t& valid) = 0;
  virtual int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) = 0;
  virtual int EdDSAVerify(const uint8_t* message, int32_t messageLength, const uint8_t* signature,
                          int32_t signatureLength, int32_t& valid, int prehash,
                          const uint8_t* context, int32_t contextLength) = 0;
  virtual int EdDSASign(const uint8_t* message, int32_t messageLength, ByteString& out, int prehash,
                        const uint8_t* context, int32_t contextLength) = 0;
  // Agreement with peer, then the KDF of method (0-12, 99).
  virtual int DeriveKey(const ECKeyParts& peer, int32_t method, ByteString& out,
                        const uint8_t* first, int32_t firstLength, const uint8_t* second,
                        int32_t secondLength, const uint8_t* hmacKey, int32_t hmacKeyLength) = 0;
  // Agreement with peer, then the NIST SP 800-56A concatenation KDF.
  virtual int DeriveKeyConcat(const ECKeyParts& peer, const char* hashName,
                              const uint8_t* algorithmId, int32_t algorithmIdLength,
                              const uint8_t* partyUInfo, int32_t partyUInfoLength,
                              const uint8_t* partyVInfo, int32_t partyVInfoLength,
                              const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                              const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                              ByteString& out) = 0;
  virtual int CompletePublicPart(ECKeyParts& parts) = 0;
};

}  // namespace tavrel

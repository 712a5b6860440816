// CryptoProvider: the one object through which the library obtains a hash, an HMAC or a
// symmetric cipher, built either from the library's own code or from Windows CNG.
//
// Algorithm ids: 0-14 ciphers ("aes", "des", "3des", "cast5", "blowfish", "twofish", "idea",
// "rc4", "rc2", "tea", "xtea", "xxtea", "rijndael", "chacha20", "salsa20"), 15-17 AEAD ciphers
// ("aes-gcm", "aes-ocb", "chacha20-poly1305"), 23-44 hashes (23 + the HashObject id; 41-44 the
// Keccak forms of 35-38), 45-51 HMACs, 53 AES-XTS through CNG.
//
// Requested mode: 0 own code, 1 CNG, 2 the library default. In the default mode CNG serves what
// it serves on Windows Vista or later unless UseInternalCryptoAPI is on; UseFIPSCompliantAPI
// forces CNG and admits only its allow-lists (9999 otherwise).
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "crypto/cipher_engine.h"
#include "crypto/crypto_provider_results.h"
#include "crypto/hash/hash_engine.h"

namespace tavrel {

class CNGXTSContext;
class UMACContext;
class RSAKey;
class DSAKey;
class ECKey;
class RSAKeyParts;
class DSAKeyParts;
class ECKeyParts;

extern const char kFIPSCipherRefusedFormat[];  // "The symmetrical algorithm %s is not ..."
extern const char kCNGModeNotSupportedText[];
extern const char kCNGGCMIVSizeText[];

// Requests for more than 255 blocks of HKDF output are refused with this code.
constexpr int kResultHKDFTooLong = 605;

enum CryptoKind {
  kKindNone,
  kKindCipher,
  kKindAEAD,
  kKindPublicKey,
  kKindHash,
  kKindHMAC,
  kKindUMAC,
  kKindXTS
};
CryptoKind CryptoAlgorithmKind(int32_t id);

// Block bits of cipher ids 0-17, -1 otherwise.
int32_t CipherBlockBits(int32_t id);
// Output bytes of hash and HMAC ids, -1 otherwise.
int32_t CryptoAlgorithmOutputSize(int32_t id);
// The SymmetricCipher algorithm of provider cipher ids 0-17, -1 otherwise.
int32_t SymmetricCipherIdOf(int32_t id);
// Windows Vista or later and one of the hash and HMAC ids CNG serves (23, 25, 27, 30, 45, 47,
// 49, 50).
bool IsCNGServedId(int32_t id);
bool IsCipherAllowedInFIPS(int32_t id);
bool IsFIPSModeOn();

class CryptoProvider : public EngineBase {
 public:
  CryptoProvider() = default;
  ~CryptoProvider() override;
  CryptoProvider(const CryptoProvider&) = delete;
  CryptoProvider& operator=(const CryptoProvider&) = delete;

  int SelectHash(int32_t id, int32_t mode);
  int SelectHMAC(int32_t id, const void* key, int32_t keyLength, int32_t mode);
  int SelectCipher(int32_t id, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                   int32_t ivLength, int32_t decrypt, int32_t blockMode, int32_t padding,
                   int32_t mode, const char* options);
  int SelectHashByName(const char* name, int32_t mode);
  int SelectHMACByName(const char* name, const void* key, int32_t keyLength, int32_t mode);
  int SelectCipherByName(const char* name, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                         int32_t ivLength, int32_t decrypt, int32_t blockMode, int32_t padding,
                         int32_t mode, const char* options);
  // UMAC with AES-128 (id 52, the own code): a 16-byte key (2005 otherwise) and tag bits 32, 64,
  // 96 or 128 (-1 otherwise).
  int SelectUMAC(const uint8_t* key, int32_t keyLength, int32_t tagBits);
  // AES-XTS through CNG (id 53).
  int SelectXTS(const uint8_t* key, int32_t keyLength, int32_t dataUnitLength);

  // Hash and HMAC ids: the engine's reset; any other id: 0 and nothing.
  int Reset();
  int StartAEAD(const uint8_t* nonce, int32_t nonceLength, int32_t tagLength, const uint8_t* aad,
                int32_t aadLength, int32_t noPadding);
  int EncryptXTSUnit(uint8_t* buffer, int32_t length, uint32_t tweakLow, uint32_t tweakHigh);
  int DecryptXTSUnit(uint8_t* buffer, int32_t length, uint32_t tweakLow, uint32_t tweakHigh);
  // Frees the engine: id -1, no engine, mode 0.
  void Release();

  // Public-key operations (provider_key_selection.cpp, provider_key_operations.cpp). A key is
  // loaded with mode 0 (own engines), 1 (platform) or 2 (default: own); UseFIPSCompliantAPI
  // forces the platform. Ids: 18 RSA, 19 DSA, 22 EC and EdDSA. A key of another family, or a
  // mode argument other than the stored mode (2 always), replaces the held key.
  int SetRSAKey(const RSAKeyParts& parts, int32_t mode);
  int SetDSAKey(const DSAKeyParts& parts, int32_t mode);
  // EdDSA curves on the platform: 1410.
  int SetECKey(const ECKeyParts& parts, int32_t mode);
  // A certificate key kept by Windows (a smart card's among them); certificateContext points to
  // the Windows certificate context handle. 9998 with its text for a PIN holding a byte of 0x80
  // or above, then for a missing context; otherwise the held key is replaced by a platform key
  // (id 18 RSA, 22 EC) opened on the certificate, whose result is returned.
  int SetSmartCardRSAKey(const void* const* certificateContext, const char* pin, uint32_t flags);
  int SetSmartCardECKey(const void* const* certificateContext, const char* pin, uint32_t flags);
  RSAKey* HeldRSAKey() const { return rsaKey_; }
  DSAKey* HeldDSAKey() const { return dsaKey_; }
  ECKey* HeldECKey() const { return ecKey_; }

  // The FIPS rules apply first (9999 with their text); then the held key. 9998 without a key of
  // the family. A bad signature gives 0 with valid 0.
  int RSASign(const uint8_t* hash, int32_t hashLength, const char* hashName, ByteString& out,
              bool pss, int32_t saltLength);
  int RSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                int32_t signatureLength, const char* hashName, int32_t& valid, bool pss,
                int32_t saltLength, bool strict);
  int RSAEncrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                 const uint8_t* label, int32_t labelLength, const char* hashName,
                 const char* mgfHashName);
  int RSADecrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                 const uint8_t* label, int32_t labelLength, const char* hashName,
                 const char* mgfHashName);
  int32_t DSAKeyBits() const;
  // Raw r || s, or DER with der set.
  int DSASign(const uint8_t* hash, int32_t hashLength, ByteString& out, bool der);
  // DER or raw r || s.
  int DSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                int32_t signatureLength, int32_t& valid);
  int ECDSASign(const uint8_t* hash, int32_t hashLength, ByteString& out, bool der);
  int ECDSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                  int32_t signatureLength, int32_t& valid);
  // 1410 in FIPS mode or with a platform key.
  int EdDSASign(const uint8_t* message, int32_t messageLength, ByteString& out, int prehash,
                const uint8_t* context, int32_t contextLength);
  int EdDSAVerify(const uint8_t* message, int32_t messageLength, const uint8_t* signature,
                  int32_t signatureLength, int32_t& valid, int prehash, const uint8_t* context,
                  int32_t contextLength);

  int32_t AlgorithmId() const { return id_; }
  int32_t Mode() const { return mode_; }
  // The engine of the selected kind, null for the other kinds.
  HashEngine* Hash() const { return hash_; }
  MACEngine* MAC() const { return mac_; }
  CipherEngine* Cipher() const { return cipher_; }
  CNGXTSContext* XTS() const { return xts_; }
  UMACContext* UMAC() const { return umac_; }
  // Whether the engine held is one of CNG's.
  bool HoldsCNGEngine() const { return engineIsCNG_; }

 private:
  // Steps 1 to 5 of every selection; returns 0 or the refusal. resolved receives the mode.
  int ResolveMode(int32_t id, int32_t requested, bool cngCanServe, CryptoKind kind);
  bool HoldsEngine() const {
    return hash_ || mac_ || cipher_ || xts_ || umac_ || rsaKey_ || dsaKey_ || ecKey_;
  }
  int OutOfMemory();
  void ReleaseKey();
  // Releases a held key of another id or of another mode argument, then stores id and mode.
  void PrepareKeySlot(int32_t id, int32_t requested, int32_t effective);

  int32_t id_ = -1;
  int32_t mode_ = 0;
  HashEngine* hash_ = nullptr;
  MACEngine* mac_ = nullptr;
  CipherEngine* cipher_ = nullptr;
  CNGXTSContext* xts_ = nullptr;
  UMACContext* umac_ = nullptr;
  bool engineIsCNG_ = false;
  RSAKey* rsaKey_ = nullptr;
  DSAKey* dsaKey_ = nullptr;
  ECKey* ecKey_ = nullptr;
};

// One-shot operations on a provider of their own (mode 2). The output is written only when
// every step succeeded.
int ComputeHash(int32_t id, const void* data, int32_t length, ByteString& out);
int ComputeHMAC(int32_t id, const void* key, int32_t keyLength, const void* data, int32_t length,
                ByteString& out);
int ComputeHashByName(const char* name, const void* data, int32_t length, ByteString& out);
int ComputeHMACByName(const char* name, const void* key, int32_t keyLength, const void* data,
                      int32_t length, ByteString& out);
int DigestByName(const void* data, int32_t length, const char* name, ByteString& out);
// "MD4" (any case) hashes with MD4, every other name with MD5.
int HashMD4OrMD5(const char* name, const ByteString& data, ByteString& out);
int ComputeHMACOnStrings(int32_t id, const ByteString& key, const ByteString& data,
                         ByteString& out);
// HKDF-Expand (RFC 5869): exactly length bytes; more than 255 blocks fail with
// kResultHKDFTooLong.
int HKDFExpand(int32_t hmacId, const ByteString& prk, const ByteString& info, int32_t length,
               ByteString& out);

}  // namespace tavrel

// Password-based decryption of PKCS#8 EncryptedPrivateKeyInfo (PBES1, PBES2) and of PKCS#12
// shrouded key bags, the PBE AlgorithmIdentifier decoder and the PKCS#12 key derivation.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/asn1/asn1_element.h"

namespace tavrel {

constexpr int kResultUnsupportedAlgorithm = 271;
constexpr int kResultFIPSRefused = 9999;
// Iteration counts read from a file above this are refused.
constexpr int32_t kMaxPBEIterations = 10000000;

// The cost limits of key files in force (PBKDF2 and PKCS#12 iterations, bcrypt rounds): the
// constants above unless lowered, as the fuzz targets do to keep each input cheap.
int32_t MaxPBEIterations();
int32_t MaxBcryptRounds();
// Argon2 memory (KiB) and passes of PPK files: 1 GiB and 100 unless lowered.
int32_t MaxArgon2MemoryKiB();
int32_t MaxArgon2Passes();
void SetKeyFileCostLimits(int32_t iterations, int32_t bcryptRounds,
                          int32_t argon2MemoryKiB = 1 << 20, int32_t argon2Passes = 100);

class PKCS12PBEParams {
 public:
  PKCS12PBEParams() = default;
  // Every password byte b as 0x00 b, then two zero bytes; an empty password gives nothing.
  int PasswordToBMPString(ByteString& out);

  TextString hashName{"MD5"};
  WipingString password;
  ByteString salt;
  int result = 0;
  int32_t blockLength = 64;
};

// The PKCS#12 derivation (RFC 7292 appendix B) of length bytes for purpose id (1 key, 2 IV,
// 3 MAC) with the record's hash, salt and password (BMP form; an empty password gives an empty
// string unless bmpEmpty is set, which gives the two zero bytes).
int PKCS12DeriveKey(PKCS12PBEParams& params, uint8_t id, int32_t iterations, int32_t length,
                    ByteString& out, bool bmpEmpty = false);

// PKCS#8 EncryptedPrivateKeyInfo to the PrivateKeyInfo DER; 1424 for any failure.
int DecryptEncryptedPrivateKeyInfo(ByteString& out, const void* der, int32_t length,
                                   const char* password);

// An AlgorithmIdentifier of a PBE scheme: the OID, and for PBES2 the whole parameters element,
// otherwise the salt and the iteration count. 446 with the error text set on failure.
int DecodePBEAlgorithm(ByteString& errorText, const Asn1Element& algorithm, ByteString& oid,
                       ByteString& parameters, int32_t& iterations);

// The data of a shrouded key bag decrypted by the scheme DecodePBEAlgorithm gave: PBES2
// (PBKDF2 with hmacWithSHA1..SHA512; AES-256, AES-128 or 3DES) or the PKCS#12 table; 271 for
// anything else, 9999 for the PKCS#12 table in FIPS mode. The block padding is removed. With
// bmpEmpty an empty password takes the PKCS#12 table's derivation as the two zero bytes.
int DecryptShroudedKey(const ByteString& data, const char* oid, const ByteString& parameters,
                       int32_t iterations, const char* password, ByteString& out,
                       bool bmpEmpty = false);

// Whether the OID names a scheme of the PKCS#12 table / a cipher PBES2Encrypt writes.
bool IsPKCS12SchemeOid(const char* oid);
bool IsPBES2CipherOid(const char* oid);

// PKCS#12 password-based encryption (the table of DecryptShroudedKey, key and IV derived with
// SHA-1), PKCS#7 padding for the block ciphers; 271 for another OID, 9999 in FIPS mode.
int PKCS12Encrypt(const ByteString& data, const char* password, const char* oid,
                  const ByteString& salt, int32_t iterations, ByteString& out);
// PBES2 encryption with PBKDF2-HMAC-SHA256 deriving key and IV in one run (aes256-cbc,
// aes128-cbc or des-ede3-cbc; 271 for another cipher OID); the IV used goes to iv.
int PBES2Encrypt(const ByteString& data, const char* password, const char* cipherOid,
                 const ByteString& salt, int32_t iterations, ByteString& iv, ByteString& out);

// The contents of all OCTET STRING children concatenated; 446 for a child of another type.
int ConcatOctetStrings(ByteString& errorText, const Asn1Element& element, ByteString& out);

// Removes PKCS#7 block padding; false when it is not well formed.
bool RemovePKCS7Padding(ByteString& data, int32_t blockSize);

}  // namespace tavrel

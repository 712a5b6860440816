// PBES1/PBES2 decryption of encrypted PKCS#8, PKCS#12 shrouded key bags, the PBE
// AlgorithmIdentifier decoder and the PKCS#12 key derivation.
#include "pki/formats/pkcs8_decrypt.h"

#include <cstring>

#include "crypto/algorithm_names.h"
#include "crypto/cipher/block_padding.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_object.h"
#include "crypto/pbkdf2.h"
#include "pki/asn1/asn1_results.h"
#include "pki/formats/asn1_tree.h"
#include "pki/formats/pem.h"

namespace tavrel {

namespace {

// Decrypts password-protected private keys and encrypts data under the same families of schemes,
// with process-wide limits on how much key derivation work a file may demand. The algorithm OID
// picks the route: PBES2 parameters are parsed here and handed to a PBKDF2-based decryption,
// PKCS#12 schemes derive their key and IV here and run the cipher directly, and PBES1, served only
// by DecryptEncryptedPrivateKeyInfo, goes to PBEDecrypt with a plain hash. DecodePBEAlgorithm
// splits an AlgorithmIdentifier into the pieces DecryptShroudedKey takes, so it runs first. Block
// cipher output counts as decrypted only once its PKCS#7 padding has been checked and removed.
int32_t g_maxIterations = kMaxPBEIterations;
int32_t g_maxBcryptRounds = 1000;
// 1 << 20 KiB is 1048576 KiB, or 1 GiB.
int32_t g_maxArgon2MemoryKiB = 1 << 20;
int32_t g_maxArgon2Passes = 100;

}  // namespace

int32_t MaxPBEIterations() {
  return g_maxIterations;
}

int32_t MaxBcryptRounds() {
  return g_maxBcryptRounds;
}

int32_t MaxArgon2MemoryKiB() {
  return g_maxArgon2MemoryKiB;
}

int32_t MaxArgon2Passes() {
  return g_maxArgon2Passes;
}

// Replaces all four limits at once for the whole process. The checks fetch the limit through its
// getter each time, so a new value applies from the next key read. An iterations limit below 1
// makes every count fail the range test.
void SetKeyFileCostLimits(int32_t iterations, int32_t bcryptRounds, int32_t argon2MemoryKiB,
                          int32_t argon2Passes) {
  g_maxIterations = iterations;
  g_maxBcryptRounds = bcryptRounds;
  g_maxArgon2MemoryKiB = argon2MemoryKiB;
  g_maxArgon2Passes = argon2Passes;
}

namespace {

constexpr char kPBES2Oid[] = "1.2.840.113549.1.5.13";
constexpr char kPBKDF2Oid[] = "1.2.840.113549.1.5.12";

struct NamedOid {
  const char* oid;
  const char* name;
};

// These are the ciphers accepted when reading PBES2. kPBES2WriteCiphers holds the same three OIDs
// for writing, so a new cipher needs a row in both. The names matter too: the decrypt paths take
// an "AES" prefix to mean 16-byte blocks and anything else to mean 8.
constexpr NamedOid kPBES2Ciphers[] = {{"1.2.840.113549.3.7", "DES-EDE3-CBC"},
                                      {"2.16.840.1.101.3.4.1.2", "AES-128-CBC"},
                                      {"2.16.840.1.101.3.4.1.42", "AES-256-CBC"}};

// hmacWithSHA1 .. hmacWithSHA512.
constexpr NamedOid kPBKDF2PRFs[] = {{"1.2.840.113549.2.7", "HMAC-SHA1"},
                                    {"1.2.840.113549.2.8", "HMAC-SHA224"},
                                    {"1.2.840.113549.2.9", "HMAC-SHA256"},
                                    {"1.2.840.113549.2.10", "HMAC-SHA384"},
                                    {"1.2.840.113549.2.11", "HMAC-SHA512"}};

// For PBES1 the hash is a bare digest name rather than an HMAC name, and no IV is listed because
// the scheme derives it from the password along with the key.
struct PBES1Scheme {
  const char* oid;
  const char* cipher;
  const char* hash;
};

constexpr PBES1Scheme kPBES1Schemes[] = {
    {"1.2.840.113549.1.5.1", "DES-CBC", "MD2"},   {"1.2.840.113549.1.5.4", "RC2-CBC", "MD2"},
    {"1.2.840.113549.1.5.3", "DES-CBC", "MD5"},   {"1.2.840.113549.1.5.6", "RC2-CBC", "MD5"},
    {"1.2.840.113549.1.5.10", "DES-CBC", "SHA1"}, {"1.2.840.113549.1.5.11", "RC2-CBC", "SHA1"}};

// One row per PKCS#12 scheme. keyBits is divided by 8 to get the derived key length, so 40 gives 5
// bytes and 192 gives 24. A row with block set must use a cipher with 8-byte blocks, because the
// IV length and the padding check are fixed at 8.
struct PKCS12Scheme {
  const char* oid;
  int32_t cipherId;
  int32_t keyBits;
  bool block;  // CBC with PKCS#7 padding; else a stream cipher
};

constexpr PKCS12Scheme kPKCS12Schemes[] = {
    {"1.2.840.113549.1.12.1.1", 7, 128, false}, {"1.2.840.113549.1.12.1.2", 7, 40, false},
    {"1.2.840.113549.1.12.1.3", 2, 192, true},  {"1.2.840.113549.1.12.1.4", 2, 128, true},
    {"1.2.840.113549.1.12.1.5", 8, 128, true},  {"1.2.840.113549.1.12.1.6", 8, 40, true}};

const char* FindName(const NamedOid* table, size_t count, const char* oid) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::strcmp(table[i].oid, oid)) return table[i].name;
  }
  return nullptr;
}

// Reads an iteration count and accepts 1 up to the configured maximum. The upper bound matters
// because the count comes from the file and sets the cost of the derivation. A missing element
// gives kAsn1NotFound, a count out of range kAsn1Malformed, and out is written only on success.
int Iterations(const Asn1Element* element, int32_t& out) {
  if (!element) return kAsn1NotFound;
  int32_t value = 0;
  int result = element->GetSignedIntAt(0, value);
  if (result) return result;
  if (value < 1 || value > MaxPBEIterations()) return kAsn1Malformed;
  out = value;
  return 0;
}

// The PBES2 parameters: salt, iterations, PRF (null when absent), cipher name and IV.
struct PBES2Parameters {
  ByteString salt;
  int32_t iterations = 0;
  ByteString prfOid;
  bool hasPRF = false;
  const char* cipher = nullptr;
  ByteString iv;
};

// Walks the two halves of the PBES2 parameters, key derivation first and cipher second. Only
// PBKDF2 is accepted as the derivation. On failure out may be partly filled, so callers must drop
// it.
int ReadPBES2(const void* der, int32_t length, PBES2Parameters& out) {
  Asn1Element params;
  int result = ParseAsn1Tree(params, der, length);
  if (result) return result;
  Asn1Element* kdf = params.GetChild(0);
  Asn1Element* scheme = params.GetChild(1);
  if (!kdf || !scheme) return kAsn1NotFound;
  ByteString oid;
  if ((result = OidOf(kdf->GetChild(0), oid)) != 0) return result;
  if (std::strcmp(oid.CStr(), kPBKDF2Oid) != 0) return kResultUnsupportedAlgorithm;
  Asn1Element* pbkdf2 = kdf->GetChild(1);
  if (!pbkdf2) return kAsn1NotFound;
  Asn1Element* salt = pbkdf2->GetChild(0);
  if (!salt || salt->Tag() != kTagOctetString) return kAsn1Malformed;
  if ((result = salt->GetContent(out.salt)) != 0) return result;
  if ((result = Iterations(pbkdf2->GetChild(1), out.iterations)) != 0) return result;
  // PBKDF2 parameters are salt, count, optional keyLength, optional PRF. With four children the
  // PRF is the last one. With three, child 2 may be either optional field, so its tag decides: a
  // SEQUENCE is the PRF, an INTEGER is a keyLength, which is accepted but not stored. With two
  // children there is no PRF and hasPRF stays false.
  Asn1Element* prf = pbkdf2->GetChild(pbkdf2->ChildCount() == 4 ? 3 : 2);
  if (prf && prf->Tag() == kTagSequence) {
    if ((result = OidOf(prf->GetChild(0), out.prfOid)) != 0) return result;
    out.hasPRF = true;
  } else if (prf && pbkdf2->ChildCount() != 3) {
    return kAsn1Malformed;
  } else if (prf && prf->Tag() != kTagInteger) {
    return kAsn1Malformed;
  }
  if ((result = OidOf(scheme->GetChild(0), oid)) != 0) return result;
  out.cipher = FindName(kPBES2Ciphers, std::size(kPBES2Ciphers), oid.CStr());
  if (!out.cipher) return kResultUnsupportedAlgorithm;
  Asn1Element* iv = scheme->GetChild(1);
  if (!iv || iv->Tag() != kTagOctetString) return kAsn1Malformed;
  return iv->GetContent(out.iv);
}

// One CBC (block) or stream pass; decryption leaves the padding for the caller, encryption
// pads by PKCS#7.
int RunCipher(int32_t cipherId, const ByteString& key, const ByteString& iv, bool block,
              bool decrypt, const ByteString& data, ByteString& out) {
  // A stream scheme gets no IV even though its caller derived one. Padding is added by the
  // provider when encrypting; when decrypting the provider is told there is none.
  CryptoProvider provider;
  int result = provider.SelectCipher(
      cipherId, key.Bytes(), key.Length(), block ? iv.Bytes() : nullptr, block ? iv.Length() : 0,
      decrypt ? 1 : 0, kModeCBC, block && !decrypt ? kPaddingPKCS7 : kPaddingNone, 2, "");
  if (result) return result;
  WipingString processed, input;
  if ((result = input.AssignString(data)) != 0) return result;
  int32_t length = input.Length();
  result = decrypt ? provider.Cipher()->Decrypt(input.Bytes(), 0, length, processed, 1)
                   : provider.Cipher()->Encrypt(input.Bytes(), 0, length, processed, 1);
  if (result) return result;
  // Padding of decrypted CBC data is removed here, so DecryptShroudedKey gets finished plaintext.
  // The block size of 8 fits because only PKCS#12 schemes decrypt through this function; the AES
  // callers only encrypt.
  if (decrypt && block && !RemovePKCS7Padding(processed, 8)) return kAsn1Malformed;
  return out.AssignString(processed);
}

const PKCS12Scheme* FindPKCS12Scheme(const char* oid) {
  for (const PKCS12Scheme& s : kPKCS12Schemes) {
    if (!std::strcmp(s.oid, oid)) return &s;
  }
  return nullptr;
}

// The key and IV of a PKCS#12 scheme (SHA-1 derivation, ids 1 and 2).
int DerivePKCS12KeyAndIV(const PKCS12Scheme& scheme, const char* password, const ByteString& salt,
                         int32_t iterations, ByteString& key, ByteString& iv,
                         bool bmpEmpty = false) {
  // The key and the IV come from the same salt, password and count, and differ only in the id
  // passed to PKCS12DeriveKey. A null password is treated as an empty one. The IV is derived for
  // stream schemes as well, where RunCipher ignores it.
  PKCS12PBEParams params;
  int result = params.hashName.AssignCStr("SHA1");
  if (!result) result = params.salt.AssignString(salt);
  if (!result) result = params.password.AssignCStr(password ? password : "");
  if (!result) result = PKCS12DeriveKey(params, 1, iterations, scheme.keyBits / 8, key, bmpEmpty);
  if (!result) result = PKCS12DeriveKey(params, 2, iterations, 8, iv, bmpEmpty);
  return result;
}

// Sizes for writing PBES2. keyBytes plus ivBytes is the amount PBES2Encrypt takes from PBKDF2, so
// both must match the cipher exactly.
struct PBES2Cipher {
  const char* oid;
  int32_t cipherId;
  int32_t keyBytes;
  int32_t ivBytes;
};

constexpr PBES2Cipher kPBES2WriteCiphers[] = {{"2.16.840.1.101.3.4.1.42", 0, 32, 16},
                                              {"2.16.840.1.101.3.4.1.2", 0, 16, 16},
                                              {"1.2.840.113549.3.7", 2, 24, 8}};

const PBES2Cipher* FindPBES2Cipher(const char* oid) {
  for (const PBES2Cipher& c : kPBES2WriteCiphers) {
    if (!std::strcmp(c.oid, oid)) return &c;
  }
  return nullptr;
}

}  // namespace

// Returns false for empty data, for a length that is not a whole number of blocks (24 bytes with
// 16-byte blocks) and for bad padding bytes. A wrong password usually shows up here, since the
// decryption itself rarely notices it. RemoveBlockPadding reduces length, and SetLength then cuts
// the buffer to it.
bool RemovePKCS7Padding(ByteString& data, int32_t blockSize) {
  int32_t length = data.Length();
  if (length == 0 || length % blockSize != 0) return false;
  if (RemoveBlockPadding(data.Bytes(), length, kPaddingPKCS7, blockSize) != 0) return false;
  return data.SetLength(length) == 0;
}

// Widens each password byte to two bytes, high byte zero, and ends with a two-byte terminator:
// "ab" becomes 00 61 00 62 00 00. An empty password yields nothing at all, not even the
// terminator.
int PKCS12PBEParams::PasswordToBMPString(ByteString& out) {
  result = out.Clear();
  for (int32_t i = 0; !result && i < password.Length(); ++i) {
    result = out.AppendByte(0);
    if (!result) result = out.AppendByte(password.Bytes()[i]);
  }
  if (!result && !password.IsEmpty()) {
    result = out.AppendByte(0);
    if (!result) result = out.AppendByte(0);
  }
  return result;
}

// Produces length bytes for one purpose, selected by id, by hashing a block of id bytes followed
// by the repeated salt and password. Each further round hashes a changed block, so output longer
// than one digest does not repeat.
int PKCS12DeriveKey(PKCS12PBEParams& params, uint8_t id, int32_t iterations, int32_t length,
                    ByteString& out, bool bmpEmpty) {
  HashObject hash;
  int result = hash.SetAlgorithmByName(params.hashName.CStr());
  if (result) return result;
  const int32_t v = params.blockLength;
  WipingString bmp;
  if ((result = params.PasswordToBMPString(bmp)) != 0) return result;
  // An empty password can be encoded in two ways: as no bytes, or as the terminator alone. They
  // give different keys, and bmpEmpty selects the second.
  if (bmp.IsEmpty() && bmpEmpty && (result = bmp.AppendRepeated(0, 2)) != 0) return result;
  // I = S || P, each repeated to a multiple of v bytes.
  WipingString block;
  auto appendRepeated = [&](const ByteString& part) {
    if (part.IsEmpty()) return 0;
    // Rounds up to whole blocks of v bytes. With v = 64, an 8-byte salt is repeated to 64 bytes
    // and a 65-byte one to 128. An empty part adds nothing, which also avoids a modulo by zero
    // below.
    int32_t size = v * ((part.Length() + v - 1) / v);
    for (int32_t i = 0; i < size; ++i) {
      if (int rc = block.AppendByte(part.Bytes()[i % part.Length()])) return rc;
    }
    return 0;
  };
  if ((result = appendRepeated(params.salt)) != 0) return result;
  if ((result = appendRepeated(bmp)) != 0) return result;
  ByteString diversifier;
  if ((result = diversifier.AppendRepeated(static_cast<char>(id), v)) != 0) return result;
  if ((result = out.Clear()) != 0) return result;
  while (out.Length() < length) {
    WipingString a;
    result = hash.Reset();
    if (!result) result = hash.Update(diversifier.CStr(), static_cast<uint32_t>(v));
    if (!result) result = hash.Update(block.CStr(), static_cast<uint32_t>(block.Length()));
    if (!result) result = hash.Final();
    if (!result) result = a.AssignString(hash.digest);
    // The digest above is already the first iteration, so the loop starts at 1 and a count of 1
    // adds no further hashing.
    for (int32_t r = 1; !result && r < iterations; ++r) {
      result = hash.HashData(a.CStr(), static_cast<uint32_t>(a.Length()), a);
    }
    if (result) return result;
    // The last digest is cut to what is still needed. With SHA-1's 20 bytes, a 24-byte key takes
    // 20 bytes from the first round and 4 from the second.
    int32_t take = length - out.Length() < a.Length() ? length - out.Length() : a.Length();
    if ((result = out.Append(a.CStr(), take)) != 0) return result;
    // Leaves before the block update when no further round will use it. An empty digest must also
    // stop here, as the loop would never end and the modulo below would divide by zero.
    if (out.Length() >= length || a.IsEmpty()) break;
    // I_j = (I_j + B + 1) mod 2^(8v), B = A repeated to v bytes.
    for (int32_t j = 0; j < block.Length(); j += v) {
      // Starting the carry at 1 supplies the "+ 1" of the formula. Bytes are added from the last
      // to the first: FF + 00 + 1 is 100 hex, so 00 is stored and 1 carried. The carry left after
      // the first byte is dropped, which is the modulo.
      uint32_t carry = 1;
      for (int32_t k = v - 1; k >= 0; --k) {
        uint32_t sum =
            block.Bytes()[j + k] + static_cast<uint32_t>(a.Bytes()[k % a.Length()]) + carry;
        block.Bytes()[j + k] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
      }
    }
  }
  return 0;
}

// Every failure, from broken DER to a wrong password, returns kResultPEMNotFound, so a caller
// cannot tell them apart. out is not touched until decryption and the padding check have
// succeeded.
int DecryptEncryptedPrivateKeyInfo(ByteString& out, const void* der, int32_t length,
                                   const char* password) {
  Asn1Element e;
  if (ParseAsn1Tree(e, der, length) != 0 || e.Tag() != kTagSequence) return kResultPEMNotFound;
  Asn1Element* algorithm = e.GetChild(0);
  Asn1Element* encrypted = e.GetChild(1);
  if (!algorithm || !encrypted || encrypted->Tag() != kTagOctetString) return kResultPEMNotFound;
  ByteString oid;
  WipingString data;
  if (OidOf(algorithm->GetChild(0), oid) != 0 || encrypted->GetContent(data) != 0)
    return kResultPEMNotFound;
  Asn1Element* parameters = algorithm->GetChild(1);
  if (!parameters) return kResultPEMNotFound;
  int result;
  int32_t blockSize = 8;
  if (!std::strcmp(oid.CStr(), kPBES2Oid)) {
    PBES2Parameters pbes2;
    if (ReadPBES2(parameters->CStr(), parameters->Length(), pbes2) != 0) return kResultPEMNotFound;
    const char* prf = "HMAC-SHA1";
    if (pbes2.hasPRF) {
      prf = FindName(kPBKDF2PRFs, std::size(kPBKDF2PRFs), pbes2.prfOid.CStr());
      if (!prf) return kResultPEMNotFound;
    }
    if (std::strncmp(pbes2.cipher, "AES", 3) == 0) blockSize = 16;
    result = PBEDecrypt(pbes2.cipher, data, password, pbes2.salt.Bytes(), pbes2.salt.Length(),
                        false, prf, pbes2.iterations, &pbes2.iv);
  } else if (std::strncmp(oid.CStr(), "1.2.840.113549.1.12.1.", 22) == 0) {
    // The PKCS#12 schemes, as older tools write encrypted PKCS#8 by default.
    ByteString salt;
    int32_t iterations = 0;
    ByteString errorText;
    if (DecodePBEAlgorithm(errorText, *algorithm, oid, salt, iterations) != 0)
      return kResultPEMNotFound;
    WipingString plain;
    if (DecryptShroudedKey(data, oid.CStr(), salt, iterations, password, plain) != 0)
      return kResultPEMNotFound;
    // Returns directly because the padding is already gone; falling through to the shared removal
    // below would strip the plaintext a second time.
    return out.AssignString(plain) ? kResultPEMNotFound : 0;
  } else {
    const PBES1Scheme* scheme = nullptr;
    for (const PBES1Scheme& s : kPBES1Schemes) {
      if (!std::strcmp(s.oid, oid.CStr())) scheme = &s;
    }
    if (!scheme) return kResultPEMNotFound;
    ByteString salt;
    int32_t iterations = 0;
    Asn1Element* saltElement = parameters->GetChild(0);
    if (!saltElement || saltElement->Tag() != kTagOctetString ||
        saltElement->GetContent(salt) != 0 || Iterations(parameters->GetChild(1), iterations) != 0)
      return kResultPEMNotFound;
    // The null IV stands for one derived with the key, unlike the PBES2 call, which passes the IV
    // stored in the file. PBEDecrypt works on data in place, and the steps below unpad that same
    // buffer.
    result = PBEDecrypt(scheme->cipher, data, password, salt.Bytes(), salt.Length(), false,
                        scheme->hash, iterations, nullptr);
  }
  if (result) return kResultPEMNotFound;
  if (!RemovePKCS7Padding(data, blockSize)) return kResultPEMNotFound;
  return out.AssignString(data) ? kResultPEMNotFound : 0;
}

// What parameters receives depends on the scheme. For PBES2 it is the complete parameters element
// and iterations is left alone, since the count lies inside that element. For other schemes it is
// the salt, and iterations is set. errorText is written only on failure.
int DecodePBEAlgorithm(ByteString& errorText, const Asn1Element& algorithm, ByteString& oid,
                       ByteString& parameters, int32_t& iterations) {
  auto fail = [&](const char* text) {
    errorText.AssignCStr(text);
    return kAsn1Malformed;
  };
  Asn1Element e;
  if (ParseAsn1Tree(e, algorithm.CStr(), algorithm.Length()) != 0 || e.Tag() != kTagSequence)
    return fail("Failed to decode algorithm.");
  if (OidOf(e.GetChild(0), oid) != 0) return fail("Failed to decode algorithm.algOID");
  Asn1Element* params = e.GetChild(1);
  if (!std::strcmp(oid.CStr(), kPBES2Oid)) {
    if (!params) return fail("Failed to decode algorithm.parameters");
    return parameters.AssignString(*params);
  }
  if (!params || params->Tag() != kTagSequence)
    return fail("Failed to decode algorithm.parameters");
  Asn1Element* salt = params->GetChild(0);
  if (!salt || salt->Tag() != kTagOctetString || salt->GetContent(parameters) != 0)
    return fail("Failed to decode algorithm.salt.");
  if (Iterations(params->GetChild(1), iterations) != 0)
    return fail("Failed to decode algorithm.iteration.");
  return 0;
}

// Takes oid, parameters and iterations as DecodePBEAlgorithm delivers them. For PBES2 the
// iterations and bmpEmpty arguments have no effect, because the count is read from the parameters
// and no PKCS#12 derivation takes place.
int DecryptShroudedKey(const ByteString& data, const char* oid, const ByteString& parameters,
                       int32_t iterations, const char* password, ByteString& out, bool bmpEmpty) {
  if (!oid) oid = "";
  if (!std::strcmp(oid, kPBES2Oid)) {
    PBES2Parameters pbes2;
    int result = ReadPBES2(parameters.CStr(), parameters.Length(), pbes2);
    if (result) return result;
    // hmacWithSHA1 (also when absent, its default) to hmacWithSHA512.
    const char* prf = "HMAC-SHA1";
    // An absent PRF keeps the SHA-1 default, while one that is present but unknown makes the name
    // null and is refused instead of silently using the default.
    if (pbes2.hasPRF) prf = FindName(kPBKDF2PRFs, std::size(kPBKDF2PRFs), pbes2.prfOid.CStr());
    if (!prf) return kResultUnsupportedAlgorithm;
    WipingString plain;
    result = PBEDecryptWithPRF(data.CStr(), data.Length(), password, pbes2.cipher,
                               pbes2.salt.Bytes(), pbes2.salt.Length(), prf, pbes2.iterations,
                               pbes2.iv.Bytes(), pbes2.iv.Length(), plain);
    if (result) return result;
    if (!RemovePKCS7Padding(plain, std::strncmp(pbes2.cipher, "AES", 3) == 0 ? 16 : 8))
      return kAsn1Malformed;
    return out.AssignString(plain);
  }
  const PKCS12Scheme* scheme = FindPKCS12Scheme(oid);
  if (!scheme) return kResultUnsupportedAlgorithm;
  // The PBES2 branch has returned by now, so this refuses only the PKCS#12 schemes in FIPS mode.
  if (IsFIPSModeOn()) return kResultFIPSRefused;
  // The count is checked again because it arrives as a plain argument, which need not have passed
  // through Iterations.
  if (iterations < 1 || iterations > MaxPBEIterations()) return kAsn1Malformed;
  WipingString key;
  ByteString iv;
  int result = DerivePKCS12KeyAndIV(*scheme, password, parameters, iterations, key, iv, bmpEmpty);
  return result ? result : RunCipher(scheme->cipherId, key, iv, scheme->block, true, data, out);
}

bool IsPKCS12SchemeOid(const char* oid) {
  return oid && FindPKCS12Scheme(oid) != nullptr;
}

bool IsPBES2CipherOid(const char* oid) {
  return oid && FindPBES2Cipher(oid) != nullptr;
}

// The key for an empty password is derived without terminator bytes, so reading the result back
// needs DecryptShroudedKey with bmpEmpty false.
int PKCS12Encrypt(const ByteString& data, const char* password, const char* oid,
                  const ByteString& salt, int32_t iterations, ByteString& out) {
  const PKCS12Scheme* scheme = oid ? FindPKCS12Scheme(oid) : nullptr;
  if (!scheme) return kResultUnsupportedAlgorithm;
  if (IsFIPSModeOn()) return kResultFIPSRefused;
  WipingString key;
  ByteString iv;
  int result = DerivePKCS12KeyAndIV(*scheme, password, salt, iterations, key, iv);
  return result ? result : RunCipher(scheme->cipherId, key, iv, scheme->block, false, data, out);
}

// iv is an output, taken from the same PBKDF2 run as the key. The caller must record it in the
// PBES2 parameters with the salt, the count and hmacWithSHA256 as PRF, since ReadPBES2 callers
// assume SHA-1 when none is named.
int PBES2Encrypt(const ByteString& data, const char* password, const char* cipherOid,
                 const ByteString& salt, int32_t iterations, ByteString& iv, ByteString& out) {
  const PBES2Cipher* cipher = cipherOid ? FindPBES2Cipher(cipherOid) : nullptr;
  if (!cipher) return kResultUnsupportedAlgorithm;
  if (!password) password = "";
  WipingString derived, key;
  int result = derived.SetLength(cipher->keyBytes + cipher->ivBytes);
  if (!result)
    result = PBKDF2DeriveKey(ParseHMACName("HMAC-SHA256"), password,
                             static_cast<int32_t>(std::strlen(password)), salt.CStr(),
                             salt.Length(), iterations, derived.Length(), derived.Bytes());
  // The derived bytes are split with the key first. AES-256 takes 48 bytes: 0 to 31 are the key
  // and 32 to 47 the IV.
  if (!result) result = key.Assign(derived.CStr(), cipher->keyBytes);
  if (!result) result = iv.Assign(derived.CStr() + cipher->keyBytes, cipher->ivBytes);
  return result ? result : RunCipher(cipher->cipherId, key, iv, true, false, data, out);
}

// Joins the pieces of an OCTET STRING stored in segments, so children of 3 and 5 bytes give 8. An
// element without children gives an empty out and 0. After a child with another tag, out still
// holds the pieces before it.
int ConcatOctetStrings(ByteString& errorText, const Asn1Element& element, ByteString& out) {
  int result = out.Clear();
  for (Asn1Element* child = element.FirstChild(); child && !result; child = child->NextSibling()) {
    if (child->Tag() != kTagOctetString) {
      errorText.AssignCStr("Error on ParseMultiOctStr, wrong ASN type.");
      return kAsn1Malformed;
    }
    ByteString content;
    result = child->GetContent(content);
    if (!result) result = out.AppendString(content);
  }
  return result;
}

}  // namespace tavrel

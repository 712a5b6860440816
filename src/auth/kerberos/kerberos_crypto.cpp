#include "auth/kerberos/kerberos_crypto.h"

#include <cstring>

#include "auth/kerberos/kerberos_primitives.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"
#include "crypto/kdf_keyed_ops.h"
#include "crypto/pbkdf2.h"
#include "crypto/random_source.h"

namespace tavrel {

namespace {

constexpr int kResultBadParameters = 202;
constexpr char kBadParametersText[] = "Invalid string-to-key parameters.";

constexpr int32_t kProviderMD5 = 24, kProviderMD4 = 32;
constexpr int32_t kHMACSHA1 = 45, kHMACMD5 = 46, kHMACSHA256 = 47, kHMACSHA384 = 50;

// The iteration count comes from the KDC's reply: a count this high would keep the caller's
// thread busy for minutes on one answer, so it is refused.
constexpr uint32_t kMostIterations = 1u << 22;

constexpr int32_t kAESBlock = 16;
constexpr int32_t kDESBlock = 8;
constexpr int32_t kRC4Checksum = 16;
constexpr int32_t kRC4Confounder = 8;
constexpr int32_t kDESConfounder = 8;
constexpr int32_t kMD5Bytes = 16;

int Fail(int code, const char* text, TextString* errorText) {
  if (errorText) errorText->AssignCStr(text);
  return code;
}

bool IsSHA2Type(int32_t type) {
  return type == kEtypeAes128Sha256 || type == kEtypeAes256Sha384;
}

int ReadIterations(const ByteString& parameters, uint32_t fallback, uint32_t* iterations) {
  *iterations = fallback;
  if (parameters.IsEmpty()) return 0;
  if (parameters.Length() < 4) return kResultBadParameters;
  *iterations = parameters.GetUInt32BE();
  return *iterations == 0 || *iterations > kMostIterations ? kResultBadParameters : 0;
}

uint8_t WithOddParity(uint8_t byte) {
  uint8_t high = byte & 0xFE;
  int ones = 0;
  for (int bit = 1; bit < 8; ++bit) ones += high >> bit & 1;
  return static_cast<uint8_t>(high | (ones % 2 == 0 ? 1 : 0));
}

void FixDESKey(uint8_t* key) {
  for (int i = 0; i < 8; ++i) key[i] = WithOddParity(key[i]);
  if (IsDESWeakKey(key, 8)) key[7] ^= 0xF0;
}

// RFC 3961 mit_des_string_to_key.
int DESStringToKey(const ByteString& password, const ByteString& salt, ByteString& key) {
  WipingString s;
  int rc = s.Append(password.Bytes(), password.Length());
  if (!rc) rc = s.AppendString(salt);
  if (rc) return rc;
  const char* end =
      static_cast<const char*>(std::memchr(s.Data(), 0, static_cast<size_t>(s.Length())));
  if (end && (rc = s.SetLength(static_cast<int32_t>(end - s.Data())))) return rc;
  int32_t padded = (s.Length() + 7) / 8 * 8;
  if (padded == 0) padded = 8;
  const int32_t textLength = s.Length();
  if ((rc = s.SetLength(padded))) return rc;
  std::memset(s.Bytes() + textLength, 0, static_cast<size_t>(padded - textLength));
  // Fan-fold: the 7 low bits of each byte, every second block's 56 bits reversed.
  uint64_t folded = 0;
  for (int32_t block = 0; block < padded / 8; ++block) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 7 | (s.Bytes()[block * 8 + i] & 0x7F);
    if (block % 2) {
      uint64_t reversed = 0;
      for (int i = 0; i < 56; ++i) reversed |= (bits >> i & 1) << (55 - i);
      bits = reversed;
    }
    folded ^= bits;
  }
  uint8_t temp[8];
  for (int i = 0; i < 8; ++i) temp[i] = static_cast<uint8_t>((folded >> (49 - 7 * i) & 0x7F) << 1);
  FixDESKey(temp);
  WipingString tempKey, iv, cipher;
  rc = tempKey.Assign(temp, 8);
  if (!rc) rc = iv.Assign(temp, 8);
  plat::WipeBytes(temp, sizeof temp);
  if (!rc) rc = DESCrypt(s, tempKey, iv, true, cipher);
  if (!rc) rc = key.Assign(cipher.Bytes() + cipher.Length() - 8, 8);
  if (!rc) FixDESKey(key.Bytes());
  return rc;
}

int AESStringToKey(int32_t type, const ByteString& password, const ByteString& salt,
                   const ByteString& parameters, ByteString& key, TextString* errorText) {
  uint32_t iterations = 0;
  if (ReadIterations(parameters, IsSHA2Type(type) ? 32768 : 4096, &iterations))
    return Fail(kResultBadParameters, kBadParametersText, errorText);
  const int32_t keyBytes = EncryptionTypeKeyLength(type);
  ByteString fullSalt;
  int rc = 0;
  if (IsSHA2Type(type)) {
    rc = fullSalt.AppendCStr(EncryptionTypeName(type));
    if (!rc) rc = fullSalt.AppendByte(0);
  }
  if (!rc) rc = fullSalt.AppendString(salt);
  WipingString tkey;
  if (!rc) rc = tkey.SetLength(keyBytes);
  const int32_t hmac = type == kEtypeAes128Sha256   ? kHMACSHA256
                       : type == kEtypeAes256Sha384 ? kHMACSHA384
                                                    : kHMACSHA1;
  if (!rc)
    rc = PBKDF2DeriveKey(hmac, password.Bytes(), password.Length(), fullSalt.Bytes(),
                         fullSalt.Length(), static_cast<int32_t>(iterations), keyBytes,
                         tkey.Bytes());
  if (rc) return rc;
  const ByteString kerberos("kerberos");
  if (IsSHA2Type(type))
    return KDFHMACSHA2(EncryptionTypeHMACName(type), tkey, kerberos, keyBytes * 8, key);
  return KerberosDeriveRandom(tkey, kerberos, keyBytes * 8, key);
}

// The usage as 4 bytes big-endian followed by the kind byte.
int UsageConstant(int32_t usage, uint8_t kind, ByteString& out) {
  int rc = UInt32ToBytes(static_cast<uint32_t>(usage), true, out);
  return rc ? rc : out.AppendByte(kind);
}

int DeriveOne(int32_t type, int32_t usage, uint8_t kind, int32_t bits, const ByteString& baseKey,
              ByteString& out) {
  ByteString constant;
  if (int rc = UsageConstant(usage, kind, constant)) return rc;
  if (IsSHA2Type(type))
    return KDFHMACSHA2(EncryptionTypeHMACName(type), baseKey, constant, bits, out);
  return KerberosDeriveRandom(baseKey, constant, bits, out);
}

// AES with ciphertext stealing; one block alone is plain CBC (RFC 3962).
int AESCTS(const ByteString& data, const ByteString& key, bool encrypt, ByteString& out) {
  const ByteString noIV;
  return AESCrypt(data, key, noIV, data.Length() == kAESBlock ? kModeCBC : kModeCTS, encrypt, out);
}

// The integrity tag of the AES types: over N | P for SHA-1 (RFC 3962), over IV | C for SHA-2.
int AESTag(int32_t type, const ByteString& ki, const ByteString& plain, const ByteString& cipher,
           ByteString& tag) {
  if (!IsSHA2Type(type)) return TruncatedHMAC(type, plain, ki, tag);
  ByteString input;
  int rc = input.SetLength(kAESBlock);
  if (rc) return rc;
  std::memset(input.Bytes(), 0, kAESBlock);
  if ((rc = input.AppendString(cipher))) return rc;
  return TruncatedHMAC(type, input, ki, tag);
}

int32_t RC4Usage(int32_t usage) {
  if (usage == 3 || usage == 9) return 8;
  if (usage == 23) return 13;
  return usage;
}

int RC4Keys(const ByteString& key, int32_t usage, const ByteString& checksum, ByteString& k1,
            ByteString& k3) {
  ByteString t;
  int rc = UInt32ToBytes(static_cast<uint32_t>(RC4Usage(usage)), false, t);
  if (!rc) rc = ComputeHMACOnStrings(kHMACMD5, key, t, k1);
  if (!rc) rc = ComputeHMACOnStrings(kHMACMD5, k1, checksum, k3);
  return rc;
}

int CheckConfounder(int32_t type, const ByteString& confounder) {
  const int32_t want = type == kEtypeDesCbcMd5 ? kDESConfounder
                       : type == kEtypeRc4Hmac ? kRC4Confounder
                                               : kAESBlock;
  return confounder.Length() == want ? 0 : kResultBadParameters;
}

}  // namespace

int StringToKey(int32_t type, const ByteString& password, const ByteString& salt,
                const ByteString& parameters, ByteString& key, TextString* errorText) {
  key.Clear();
  switch (type) {
    case kEtypeDesCbcMd5:
      return DESStringToKey(password, salt, key);
    case kEtypeRc4Hmac:
      return ComputeHash(kProviderMD4, password.Bytes(), password.Length(), key);
    case kEtypeAes128Sha1:
    case kEtypeAes256Sha1:
    case kEtypeAes128Sha256:
    case kEtypeAes256Sha384:
      return AESStringToKey(type, password, salt, parameters, key, errorText);
    default:
      return Fail(kResultKerberosUnsupportedType, kKerberosUnsupportedTypeText, errorText);
  }
}

int DeriveKeys(int32_t type, int32_t usage, const ByteString& baseKey, ByteString& ke,
               ByteString& ki) {
  ke.Clear();
  ki.Clear();
  if (!IsAESEncryptionType(type)) return kResultKerberosUnsupportedType;
  int rc = DeriveOne(type, usage, 0xAA, EncryptionTypeKeyBits(type), baseKey, ke);
  if (!rc) rc = DeriveOne(type, usage, 0x55, EncryptionTypeKiBits(type), baseKey, ki);
  return rc;
}

int DeriveChecksumKey(int32_t type, int32_t usage, const ByteString& baseKey, ByteString& kc) {
  kc.Clear();
  if (!IsAESEncryptionType(type)) return kResultKerberosUnsupportedType;
  return DeriveOne(type, usage, 0x99, EncryptionTypeKiBits(type), baseKey, kc);
}

int KerberosEncrypt(int32_t type, const ByteString& plaintext, const ByteString& key, int32_t usage,
                    ByteString& out, TextString* errorText) {
  out.Clear();
  if (!IsSupportedEncryptionType(type))
    return Fail(kResultKerberosUnsupportedType, kKerberosUnsupportedTypeText, errorText);
  const int32_t size = type == kEtypeDesCbcMd5 ? kDESConfounder
                       : type == kEtypeRc4Hmac ? kRC4Confounder
                                               : kAESBlock;
  ByteString confounder;
  if (int rc = GetRandomBytes(size, confounder)) return rc;
  return KerberosEncryptWithConfounder(type, plaintext, key, usage, confounder, out, errorText);
}

int KerberosEncryptWithConfounder(int32_t type, const ByteString& plaintext, const ByteString& key,
                                  int32_t usage, const ByteString& confounder, ByteString& out,
                                  TextString* errorText) {
  out.Clear();
  if (!IsSupportedEncryptionType(type))
    return Fail(kResultKerberosUnsupportedType, kKerberosUnsupportedTypeText, errorText);
  if (int rc = CheckConfounder(type, confounder)) return rc;
  WipingString buffer;
  int rc = buffer.AssignString(confounder);
  if (type == kEtypeDesCbcMd5) {
    if (!rc) rc = buffer.SetLength(kDESConfounder + kMD5Bytes);
    if (!rc) std::memset(buffer.Bytes() + kDESConfounder, 0, kMD5Bytes);
    if (!rc) rc = buffer.AppendString(plaintext);
    const int32_t r = buffer.Length() % kDESBlock;
    const int32_t pad = r == 0 ? kDESBlock : kDESBlock - r;
    const uint8_t value = r == 0 ? 0 : static_cast<uint8_t>(pad);
    for (int32_t i = 0; !rc && i < pad; ++i) rc = buffer.AppendByte(value);
    ByteString digest;
    if (!rc) rc = ComputeHash(kProviderMD5, buffer.Bytes(), buffer.Length(), digest);
    if (!rc) std::memcpy(buffer.Bytes() + kDESConfounder, digest.Bytes(), kMD5Bytes);
    const ByteString noIV;
    if (!rc) rc = DESCrypt(buffer, key, noIV, true, out);
    return rc;
  }
  if (!rc) rc = buffer.AppendString(plaintext);
  if (rc) return rc;
  if (type == kEtypeRc4Hmac) {
    WipingString k1, k3, checksum, cipher;
    ByteString t;
    rc = UInt32ToBytes(static_cast<uint32_t>(RC4Usage(usage)), false, t);
    if (!rc) rc = ComputeHMACOnStrings(kHMACMD5, key, t, k1);
    if (!rc) rc = ComputeHMACOnStrings(kHMACMD5, k1, buffer, checksum);
    if (!rc) rc = ComputeHMACOnStrings(kHMACMD5, k1, checksum, k3);
    if (!rc) rc = RC4Crypt(buffer, k3, true, cipher);
    if (!rc) rc = out.AssignString(checksum);
    if (!rc) rc = out.AppendString(cipher);
    if (rc) out.Clear();
    return rc;
  }
  WipingString ke, ki;
  ByteString cipher, tag;
  rc = DeriveKeys(type, usage, key, ke, ki);
  if (!rc) rc = AESCTS(buffer, ke, true, cipher);
  if (!rc) rc = AESTag(type, ki, buffer, cipher, tag);
  if (!rc) rc = out.AssignString(cipher);
  if (!rc) rc = out.AppendString(tag);
  if (rc) out.Clear();
  return rc;
}

int KerberosDecrypt(int32_t type, const ByteString& ciphertext, const ByteString& key,
                    int32_t usage, ByteString& out, TextString* errorText) {
  out.Clear();
  if (!IsSupportedEncryptionType(type))
    return Fail(kResultKerberosUnsupportedType, kKerberosUnsupportedTypeText, errorText);
  const int32_t length = ciphertext.Length();
  const uint8_t* bytes = ciphertext.Bytes();
  WipingString plain;
  int rc = 0;
  if (type == kEtypeDesCbcMd5) {
    if (length < kDESConfounder + kMD5Bytes || length % kDESBlock)
      return Fail(kResultKerberosIntegrity, kKerberosIntegrityText, errorText);
    const ByteString noIV;
    if ((rc = DESCrypt(ciphertext, key, noIV, false, plain))) return rc;
    uint8_t saved[kMD5Bytes];
    std::memcpy(saved, plain.Bytes() + kDESConfounder, kMD5Bytes);
    std::memset(plain.Bytes() + kDESConfounder, 0, kMD5Bytes);
    ByteString digest;
    if ((rc = ComputeHash(kProviderMD5, plain.Bytes(), plain.Length(), digest))) return rc;
    if (!KerberosBytesEqual(saved, digest.Bytes(), kMD5Bytes))
      return Fail(kResultKerberosIntegrity, kKerberosIntegrityText, errorText);
    return out.Assign(plain.Bytes() + kDESConfounder + kMD5Bytes,
                      plain.Length() - kDESConfounder - kMD5Bytes);
  }
  if (type == kEtypeRc4Hmac) {
    if (length < kRC4Checksum + kRC4Confounder)
      return Fail(kResultKerberosIntegrity, kKerberosIntegrityText, errorText);
    const ByteString checksum(bytes, kRC4Checksum);
    const ByteString body(bytes + kRC4Checksum, length - kRC4Checksum);
    WipingString k1, k3, check;
    rc = RC4Keys(key, usage, checksum, k1, k3);
    if (!rc) rc = RC4Crypt(body, k3, false, plain);
    if (!rc) rc = ComputeHMACOnStrings(kHMACMD5, k1, plain, check);
    if (rc) return rc;
    if (!KerberosBytesEqual(check.Bytes(), checksum.Bytes(), kRC4Checksum))
      return Fail(kResultKerberosIntegrity, kKerberosIntegrityText, errorText);
    return out.Assign(plain.Bytes() + kRC4Confounder, plain.Length() - kRC4Confounder);
  }
  const int32_t tagBytes = EncryptionTypeChecksumSize(type);
  if (length < kAESBlock + tagBytes)
    return Fail(kResultKerberosIntegrity, kKerberosIntegrityText, errorText);
  const ByteString cipher(bytes, length - tagBytes);
  WipingString ke, ki;
  ByteString tag;
  rc = DeriveKeys(type, usage, key, ke, ki);
  if (!rc) rc = AESCTS(cipher, ke, false, plain);
  if (!rc) rc = AESTag(type, ki, plain, cipher, tag);
  if (rc) return rc;
  if (!KerberosBytesEqual(tag.Bytes(), bytes + length - tagBytes, tagBytes))
    return Fail(kResultKerberosIntegrity, kKerberosIntegrityText, errorText);
  return out.Assign(plain.Bytes() + kAESBlock, plain.Length() - kAESBlock);
}

int KerberosChecksum(int32_t type, int32_t usage, const ByteString& key, const ByteString& data,
                     ByteString& out, int32_t* checksumType) {
  out.Clear();
  if (checksumType) *checksumType = 0;
  if (usage < 1) usage = 6;
  int rc = 0;
  int32_t kind = 0;
  switch (type) {
    case kEtypeDesCbcMd5:
      rc = KerberosCRC32(data, out);
      kind = 1;
      break;
    case kEtypeRc4Hmac:
      rc = ComputeHash(kProviderMD5, data.Bytes(), data.Length(), out);
      kind = 7;
      break;
    case kEtypeAes128Sha1:
    case kEtypeAes256Sha1:
    case kEtypeAes128Sha256:
    case kEtypeAes256Sha384: {
      WipingString kc;
      rc = DeriveChecksumKey(type, usage, key, kc);
      if (!rc) rc = TruncatedHMAC(type, data, kc, out);
      kind = type == kEtypeAes128Sha1 ? 15 : type == kEtypeAes256Sha1 ? 16 : type;
      break;
    }
    default:
      return 0;
  }
  if (rc) {
    out.Clear();
    return rc;
  }
  if (checksumType) *checksumType = kind;
  return 0;
}

}  // namespace tavrel

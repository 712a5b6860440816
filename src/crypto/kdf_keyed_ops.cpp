/*
 * Answers fixed-table lookups and runs one-shot ciphers and HMACs, keeping no state between calls.
 * The encryption-type getters share one table search and differ only in the field they read and in
 * their fallback. The three ciphers pass through one helper that builds a provider, selects the
 * algorithm and processes the whole input as a single piece. Request signing maps the hash name to
 * a numeric HMAC id, computes the MAC and then picks the output form.
 */
#include "crypto/kdf_keyed_ops.h"

#include <cstring>

#include "core/codec/base64.h"
#include "crypto/crypto_provider.h"
#include "platform/text.h"

namespace tavrel {

namespace {

struct EncryptionType {
  // Key sizes are in bits but checksum is in bytes: 12 stands for the 96-bit truncated MAC, 24 for
  // a 192-bit one.
  int32_t keyBits, kiBits, checksum;
  const char* hmac;
};

const EncryptionType* FindType(int32_t type) {
  static const EncryptionType kTypes[4] = {{128, 128, 12, "HMACSHA1"},
                                           {256, 256, 12, "HMACSHA1"},
                                           {128, 128, 16, "HMACSHA256"},
                                           {256, 192, 24, "HMACSHA384"}};
  // Rows must stay in type order because the type is the index: type 20 reads row 3 (256, 192, 24,
  // "HMACSHA384"). Null for a type outside 17 to 20 is what gives each getter its fallback.
  return type >= 17 && type <= 20 ? &kTypes[type - 17] : nullptr;
}

// The 4 weak and 12 semi-weak DES keys (FIPS 74), with odd parity.
constexpr uint8_t kWeakKeys[16][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E},
    {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE},
    {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1},
    {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1},
    {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE},
    {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E},
    {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE},
    {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1},
};

int RunCipher(int32_t id, const ByteString& data, const ByteString& key, const uint8_t* iv,
              int32_t ivLength, int32_t blockMode, int32_t padding, bool encrypt, ByteString& out) {
  // Clearing comes before data and key are read, so out must not be the same object as either of
  // them.
  out.Clear();
  CryptoProvider p;
  // The direction is fixed when the cipher is selected (0 encrypts, 1 decrypts) and must agree
  // with the engine method called below.
  if (int rc = p.SelectCipher(id, key.Bytes(), key.Length(), iv, ivLength, encrypt ? 0 : 1,
                              blockMode, padding, 2, ""))
    return rc;
  int32_t length = data.Length();
  CipherEngine* c = p.Cipher();
  return encrypt ? c->Encrypt(data.Bytes(), 0, length, out, 1)
                 : c->Decrypt(data.Bytes(), 0, length, out, 1);
}

}  // namespace

bool IsAESEncryptionType(int32_t type) {
  return FindType(type) != nullptr;
}
int32_t EncryptionTypeKeyBits(int32_t type) {
  // The fallback is 256, not 0, so this result alone does not tell whether the type is known;
  // IsAESEncryptionType does.
  return FindType(type) ? FindType(type)->keyBits : 256;
}
int32_t EncryptionTypeKiBits(int32_t type) {
  return FindType(type) ? FindType(type)->kiBits : 0;
}
int32_t EncryptionTypeChecksumSize(int32_t type) {
  return FindType(type) ? FindType(type)->checksum : 0;
}
const char* EncryptionTypeHMACName(int32_t type) {
  return FindType(type) ? FindType(type)->hmac : "";
}

bool IsDESWeakKey(const uint8_t* key, int32_t length) {
  if (!key || length <= 0) return false;
  // Of a longer key only the first 8 bytes count, so a 24-byte key is judged by its first DES key
  // alone.
  const size_t n = static_cast<size_t>(length < 8 ? length : 8);
  for (const auto& weak : kWeakKeys)
    if (std::memcmp(key, weak, n) == 0) return true;
  return false;
}

int32_t HMACIdFromName(const char* name) {
  if (!name) return -1;
  static const struct {
    const char* name;
    int32_t id;
  } kNames[] = {{"hmacmd5", 46}, {"hmacsha1", 45}, {"hmacsha256", 47}, {"hmacsha384", 50}};
  // Whole names are compared, so "HMACSHA256" gives 47 while "sha256" gives -1.
  for (const auto& entry : kNames)
    if (plat::lstrcmpiA(name, entry.name) == 0) return entry.id;
  return -1;
}

int DESCrypt(const ByteString& data, const ByteString& key, const ByteString& iv, bool encrypt,
             ByteString& out) {
  // CBC without padding works on whole blocks, so data has to be a multiple of 8 bytes.
  return RunCipher(1, data, key, iv.Bytes(), iv.Length(), 1, 1, encrypt, out);
}

int RC4Crypt(const ByteString& data, const ByteString& key, bool encrypt, ByteString& out) {
  return RunCipher(7, data, key, nullptr, 0, 0, 0, encrypt, out);
}

int AESCrypt(const ByteString& data, const ByteString& key, const ByteString& iv, int32_t blockMode,
             bool encrypt, ByteString& out) {
  static const uint8_t kZeroIV[16] = {};
  const bool empty = iv.IsEmpty();
  return RunCipher(0, data, key, empty ? kZeroIV : iv.Bytes(), empty ? 16 : iv.Length(), blockMode,
                   1, encrypt, out);
}

int ComputeSignatureHMAC(const ByteString& key, const ByteString& data, const char* hashName,
                         ByteString& out, bool base64) {
  int32_t id = -1;
  // Unlike HMACIdFromName this match is case-sensitive: "sha1" leaves id at -1 and ends in
  // kProviderNotImplemented.
  if (hashName && std::strcmp(hashName, "SHA1") == 0) id = 45;
  if (hashName && std::strcmp(hashName, "SHA256") == 0) id = 47;
  if (id < 0) return kProviderNotImplemented;
  // The MAC goes to a local string first, so a failed computation leaves out as it was.
  ByteString mac;
  if (int rc = ComputeHMACOnStrings(id, key, data, mac)) return rc;
  if (!base64) return out.AssignString(mac);
  out.Clear();
  return Base64Encode(out, mac.Bytes(), mac.Length(), false, 0, false);
}

}  // namespace tavrel

/*
 * Encrypts and decrypts AES-XTS data along one of two paths that SetUp chooses. Where the system
 * opens XTS-AES, one key handle takes the whole key and Transform passes the buffer on in a single
 * call. Otherwise two AES keys run in ECB, and Transform cuts the buffer into data units for
 * CryptUnit, which does the masking and the ciphertext stealing. Both paths take the starting unit
 * number from tweak_, so SetTweak belongs before Transform unless the running count is wanted.
 */
#include "crypto/cng/cng_xts.h"

#include <cstring>
#include <new>
#include <vector>

#include "crypto/crypto_provider_results.h"

namespace tavrel {

namespace {

constexpr uint32_t kKeyDataBlobMagic = 0x4D42444B;

// Multiplies a 16-byte little-endian value by x in GF(2^128).
void MultiplyByX(uint8_t t[16]) {
  uint8_t carry = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t next = static_cast<uint8_t>(t[i] >> 7);
    t[i] = static_cast<uint8_t>((t[i] << 1) | carry);
    carry = next;
  }
  // The bit shifted out of byte 15 stands for x^128 and folds back as x^7 + x^2 + x + 1, which is
  // 0x87. With only t[15] = 0x80 set, the result is t[0] = 0x87 and zeros elsewhere.
  if (carry) t[0] ^= 0x87;
}

void Xor16(uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) a[i] ^= b[i];
}

}  // namespace

// The keys go first, because each key object lives in object1_ or object2_, deleted further down.
// Handles can be null here after a SetUp that stopped halfway. tweak_ and unitLength_ survive.
void CNGXTSContext::Release() {
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  if (t.BCryptDestroyKey) {
    if (key1_) t.BCryptDestroyKey(key1_);
    if (key2_) t.BCryptDestroyKey(key2_);
  }
  if (algorithm_ && t.BCryptCloseAlgorithmProvider) t.BCryptCloseAlgorithmProvider(algorithm_, 0);
  key1_ = key2_ = algorithm_ = nullptr;
  delete[] object1_;
  delete[] object2_;
  object1_ = object2_ = nullptr;
  native_ = false;
}

int CNGXTSContext::ImportKey(plat::BcryptHandle& key, uint8_t*& object, const uint8_t* bytes,
                             int32_t length) {
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  uint32_t size = 0, got = 0;
  if (plat::NtStatus s = t.BCryptGetProperty(algorithm_, u"ObjectLength",
                                             reinterpret_cast<uint8_t*>(&size), 4, &got, 0))
    return s;
  // Stored through the reference before the import, so the buffer already belongs to the member
  // and Release frees it if a later step fails.
  if (!(object = new (std::nothrow) uint8_t[size ? size : 1])) return 200;
  std::vector<uint8_t> blob(12 + static_cast<size_t>(length));
  // Three 32-bit words: the magic, version 1 and the key length. A 16-byte key makes a blob of 28
  // bytes.
  const uint32_t header[3] = {kKeyDataBlobMagic, 1, static_cast<uint32_t>(length)};
  std::memcpy(blob.data(), header, 12);
  std::memcpy(blob.data() + 12, bytes, static_cast<size_t>(length));
  return t.BCryptImportKey(algorithm_, nullptr, u"KeyDataBlob", &key, object, size, blob.data(),
                           static_cast<uint32_t>(blob.size()), 0);
}

int CNGXTSContext::SetUp(const uint8_t* key, int32_t keyLength) {
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  if (!t.BCryptOpenAlgorithmProvider || !t.BCryptImportKey || !t.BCryptGenerateSymmetricKey ||
      !t.BCryptGetProperty || !t.BCryptSetProperty || !t.BCryptEncrypt || !t.BCryptDecrypt)
    return kProviderNoCNGAlgorithm;
  // Placed after the function check, so a missing function leaves an earlier key usable, while a
  // bad key length is reported with that key already gone.
  Release();
  if (!key || keyLength < 2) return kProviderCNGBadKeyLength;
  if (t.BCryptOpenAlgorithmProvider(&algorithm_, u"XTS-AES", nullptr, 0) == 0) {
    native_ = true;
    uint32_t size = 0, got = 0;
    if (plat::NtStatus s = t.BCryptGetProperty(algorithm_, u"ObjectLength",
                                               reinterpret_cast<uint8_t*>(&size), 4, &got, 0))
      return s;
    if (!(object1_ = new (std::nothrow) uint8_t[size ? size : 1])) return 200;
    if (plat::NtStatus s = t.BCryptGenerateSymmetricKey(algorithm_, &key1_, object1_, size, key,
                                                        static_cast<uint32_t>(keyLength), 0))
      return s;
    // The new key handle has to be told the stored unit length, which is 512 unless it was
    // changed.
    return SetDataUnitLength(unitLength_);
  }
  algorithm_ = nullptr;
  if (plat::NtStatus s = t.BCryptOpenAlgorithmProvider(&algorithm_, u"AES", nullptr, 0)) {
    algorithm_ = nullptr;
    return s;
  }
  static const char16_t kEcb[] = u"ChainingModeECB";
  if (plat::NtStatus s = t.BCryptSetProperty(
          algorithm_, u"ChainingMode", reinterpret_cast<uint8_t*>(const_cast<char16_t*>(kEcb)),
          sizeof(kEcb), 0))
    return s;
  const int32_t half = keyLength / 2;
  if (int rc = ImportKey(key1_, object1_, key, half)) return rc;
  return ImportKey(key2_, object2_, key + half, half);
}

int CNGXTSContext::SetDataUnitLength(int32_t bytes) {
  // A unit needs one full block, since CryptUnit has nothing to steal from in less. Before SetUp,
  // or on the two-key path, the length is only stored.
  if (bytes < 16) return kProviderCNGBadLength;
  unitLength_ = bytes;
  if (!native_ || !key1_) return 0;
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  uint32_t value = static_cast<uint32_t>(bytes);
  return t.BCryptSetProperty(key1_, u"MessageBlockLength", reinterpret_cast<uint8_t*>(&value), 4,
                             0);
}

int CNGXTSContext::Ecb(plat::BcryptHandle key, const uint8_t* in, uint8_t* out, int32_t length,
                       bool encrypt) {
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  uint32_t done = 0;
  const uint32_t n = static_cast<uint32_t>(length);
  return encrypt ? t.BCryptEncrypt(key, in, n, nullptr, nullptr, 0, out, n, &done, 0)
                 : t.BCryptDecrypt(key, in, n, nullptr, nullptr, 0, out, n, &done, 0);
}

// One data unit on the two-key path, with ciphertext stealing for a partial last block.
int CNGXTSContext::CryptUnit(const uint8_t* in, int32_t length, uint8_t* out, bool encrypt) {
  uint8_t t[16] = {};
  uint64_t unit = tweak_++;
  for (int i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(unit >> (8 * i));
  // The tweak is encrypted even when the data is being decrypted; only the key1_ calls follow the
  // direction.
  if (int rc = Ecb(key2_, t, t, 16, true)) return rc;
  const int32_t r = length % 16;
  const int32_t whole = length / 16 - (r ? 1 : 0);  // blocks before the stolen pair
  std::vector<uint8_t> tweaks(static_cast<size_t>(whole + 2) * 16);
  for (int32_t b = 0; b < whole + 2; ++b) {
    std::memcpy(&tweaks[static_cast<size_t>(b) * 16], t, 16);
    MultiplyByX(t);
  }
  if (whole > 0) {
    // Masking a copy leaves the input untouched and lets all whole blocks go through one ECB call.
    std::vector<uint8_t> buffer(in, in + whole * 16);
    for (int32_t b = 0; b < whole; ++b) Xor16(&buffer[b * 16], &tweaks[b * 16]);
    if (int rc = Ecb(key1_, buffer.data(), buffer.data(), whole * 16, encrypt)) return rc;
    for (int32_t b = 0; b < whole; ++b) Xor16(&buffer[b * 16], &tweaks[b * 16]);
    std::memcpy(out, buffer.data(), buffer.size());
  }
  if (!r) return 0;
  // Blocks m-1 (full) and m (r bytes); decryption takes the tweaks the other way round.
  const uint8_t* first = &tweaks[static_cast<size_t>(encrypt ? whole : whole + 1) * 16];
  const uint8_t* second = &tweaks[static_cast<size_t>(encrypt ? whole + 1 : whole) * 16];
  const int32_t at = whole * 16;
  uint8_t cc[16], pp[16];
  std::memcpy(cc, in + at, 16);
  Xor16(cc, first);
  if (int rc = Ecb(key1_, cc, cc, 16, encrypt)) return rc;
  Xor16(cc, first);
  std::memcpy(pp, in + at + 16, static_cast<size_t>(r));
  // The short block is filled up with the tail of cc. With r = 8 it takes bytes 8 to 15 of cc,
  // while bytes 0 to 7 become the short output. Both input blocks are read before either output is
  // written, which keeps in == out working.
  std::memcpy(pp + r, cc + r, static_cast<size_t>(16 - r));
  Xor16(pp, second);
  if (int rc = Ecb(key1_, pp, pp, 16, encrypt)) return rc;
  Xor16(pp, second);
  std::memcpy(out + at + 16, cc, static_cast<size_t>(r));
  std::memcpy(out + at, pp, 16);
  return 0;
}

int CNGXTSContext::Transform(const uint8_t* in, int32_t length, uint8_t* out, bool encrypt) {
  if (length == 0) return 0;
  if (length < 16) return kProviderCNGBadLength;
  if (!key1_) return kProviderNoCNGAlgorithm;
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  if (native_) {
    // CNG may change the IV buffer during the call, so it gets a copy and tweak_ is advanced
    // separately.
    uint8_t iv[8];
    for (int i = 0; i < 8; ++i) iv[i] = static_cast<uint8_t>(tweak_ >> (8 * i));
    uint32_t done = 0;
    const uint32_t n = static_cast<uint32_t>(length);
    plat::NtStatus s = encrypt ? t.BCryptEncrypt(key1_, in, n, nullptr, iv, 8, out, n, &done, 0)
                               : t.BCryptDecrypt(key1_, in, n, nullptr, iv, 8, out, n, &done, 0);
    if (s) return s;
    tweak_ += static_cast<uint64_t>(length / unitLength_);
    return 0;
  }
  for (int32_t at = 0; at < length; at += unitLength_) {
    int32_t n = length - at < unitLength_ ? length - at : unitLength_;
    // A last piece shorter than a block joins the unit before it, to be stolen from.
    if (length - (at + n) > 0 && length - (at + n) < 16) n = length - at;
    if (int rc = CryptUnit(in + at, n, out + at, encrypt)) return rc;
    // The joined piece has already covered the tail. With 1032 bytes and units of 512, the second
    // piece takes 520 bytes; going on at 1024 would process the last 8 again.
    if (n > unitLength_) break;
  }
  return 0;
}

}  // namespace tavrel

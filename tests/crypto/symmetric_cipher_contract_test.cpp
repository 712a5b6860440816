// The calling contract of SymmetricCipher where one object is reused, a final block is unpadded,
// a tag length is chosen or a stream runs out: what callers rely on beyond the vectors.
#include <gtest/gtest.h>

#include "crypto/cipher/cipher_result.h"
#include "crypto/random_source.h"
#include "crypto/symmetric_cipher.h"
#include "platform/cng_functions.h"
#include "provider_test_support.h"

namespace tavrel {
namespace {

using test::Bytes;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 4));
  return b;
}

Bytes ToBytes(const ByteString& s) {
  return Bytes(s.Bytes(), s.Bytes() + s.Length());
}

const Bytes kKey = Pattern(64, 0x21);
const Bytes kIv = Pattern(32, 0x51);

TEST(SymmetricCipherContract, TagLengthsFollowTheMode) {
  const struct {
    int32_t mode, bits, result;
  } kCases[] = {
      {kModeGCM, 96, 0},     {kModeGCM, 104, 0},   {kModeGCM, 128, 0},    {kModeGCM, 32, 2009},
      {kModeGCM, 64, 2009},  {kModeGCM, 88, 2009}, {kModeGCM, 100, 2009}, {kModeGCM, 136, 2009},
      {kModeOCB, 8, 0},      {kModeOCB, 32, 0},    {kModeOCB, 128, 0},    {kModeOCB, 4, 2009},
      {kModeOCB, 136, 2009}, {kModeCBC, 96, 2009}, {kModeCTR, 32, 2009},  {kModeCBC, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " bits " << c.bits);
    EXPECT_EQ(ValidateTagBits(c.mode, c.bits), c.result);
    SymmetricCipher cipher;
    ASSERT_EQ(cipher.Init(kSymAESGCM, kKey.data(), 32, kIv.data(), 12, 0, c.mode, 0, ""), 0);
    EXPECT_EQ(cipher.SetTagBits(c.bits), c.result);
  }
  // Through StartAEAD in GCM mode: 0 keeps the 12-byte default, 4 and 8 bytes are refused.
  for (int32_t bytes : {0, 4, 8, 12, 16, 17}) {
    SCOPED_TRACE(bytes);
    SymmetricCipher cipher;
    ASSERT_EQ(cipher.Init(kSymAESGCM, kKey.data(), 32, kIv.data(), 12, 0, 0, 0, ""), 0);
    const int rc = cipher.StartAEAD(kIv.data(), 12, bytes, nullptr, 0, 0);
    EXPECT_EQ(rc, bytes == 0 || (bytes >= 12 && bytes <= 16) ? 0 : 2009);
    if (rc) continue;
    ByteString out;
    ASSERT_EQ(cipher.EncryptAEAD(kKey.data(), 0, 20, out, 1), 0);
    EXPECT_EQ(out.Length(), 20 + (bytes ? bytes : 12));
  }
}

TEST(SymmetricCipherContract, AesGcmRunsInGcmModeOnly) {
  for (int32_t mode : {kModeCBC, kModeECB, kModeCTR, kModeXTS, kModeOCB}) {
    SCOPED_TRACE(mode);
    SymmetricCipher cipher;
    ASSERT_EQ(cipher.Init(kSymAESGCM, kKey.data(), 32, kIv.data(), 12, 0, mode, 0, ""), 0);
    ByteString out;
    EXPECT_EQ(cipher.EncryptAEAD(kKey.data(), 0, 20, out, 1), 2001);
    int32_t n = 20;
    EXPECT_EQ(cipher.Encrypt(kKey.data(), 0, n, out, 0), 2001);
    EXPECT_EQ(out.Length(), 0);
  }
}

TEST(SymmetricCipherContract, EmptyGcmIvIsRefusedWhenProcessingStarts) {
  SymmetricCipher late, early;
  ASSERT_EQ(late.Init(kSymAESGCM, kKey.data(), 32, nullptr, 0, 0, 0, 0, ""), 0);
  ByteString out;
  EXPECT_EQ(late.EncryptAEAD(kKey.data(), 0, 20, out, 1), 2006);
  EXPECT_EQ(out.Length(), 0);
  // The nonce given later serves as if Init had had it.
  ASSERT_EQ(late.StartAEAD(kIv.data(), 12, 16, kKey.data(), 5, 0), 0);
  ASSERT_EQ(late.EncryptAEAD(kKey.data(), 0, 20, out, 1), 0);
  ASSERT_EQ(early.Init(kSymAESGCM, kKey.data(), 32, kIv.data(), 12, 0, 0, 0, ""), 0);
  ASSERT_EQ(early.StartAEAD(kIv.data(), 12, 16, kKey.data(), 5, 0), 0);
  ByteString expected;
  ASSERT_EQ(early.EncryptAEAD(kKey.data(), 0, 20, expected, 1), 0);
  EXPECT_EQ(test::Hex(out), test::Hex(expected));
  // An empty nonce from StartAEAD is refused the same way.
  ASSERT_EQ(late.StartAEAD(nullptr, 0, 16, nullptr, 0, 0), 0);
  out.Clear();
  EXPECT_EQ(late.EncryptAEAD(kKey.data(), 0, 20, out, 1), 2006);
}

// One object serves AES-GCM or AES-XTS first, then a stream algorithm that takes no mode.
TEST(SymmetricCipherContract, StreamAlgorithmsAfterGcmOrXtsRun) {
  const struct {
    int32_t algorithm, keyLength, ivLength;
  } kNext[] = {{kSymRC4, 16, 0},
               {kSymChaCha20, 32, 12},
               {kSymSalsa20, 32, 24},
               {kSymChaCha20Poly1305, 32, 12},
               {kSymAESOCB, 32, 12}};
  const struct {
    int32_t algorithm, keyLength, ivLength, mode;
  } kFirst[] = {{kSymAESGCM, 32, 12, 0}, {kSymAES, 64, 16, kModeXTS}};
  const Bytes data = Pattern(50, 3);
  for (const auto& first : kFirst) {
    for (const auto& next : kNext) {
      SCOPED_TRACE(::testing::Message() << first.algorithm << " then " << next.algorithm);
      SymmetricCipher reused, fresh;
      ASSERT_EQ(reused.Init(first.algorithm, kKey.data(), first.keyLength, kIv.data(),
                            first.ivLength, 0, first.mode, 0, ""),
                0);
      ASSERT_EQ(reused.Init(next.algorithm, kKey.data(), next.keyLength, kIv.data(), next.ivLength,
                            0, 0, 0, ""),
                0);
      ASSERT_EQ(fresh.Init(next.algorithm, kKey.data(), next.keyLength, kIv.data(), next.ivLength,
                           0, 0, 0, ""),
                0);
      ByteString a, b;
      ASSERT_EQ(reused.EncryptAEAD(data.data(), 0, 50, a, 1), 0);
      ASSERT_EQ(fresh.EncryptAEAD(data.data(), 0, 50, b, 1), 0);
      EXPECT_EQ(test::Hex(a), test::Hex(b));
    }
  }
}

TEST(SymmetricCipherContract, PaddingCodesOutsideOneToFiveFailAtInit) {
  for (int32_t padding : {6, 7, 100}) {
    SCOPED_TRACE(padding);
    SymmetricCipher cipher;
    EXPECT_EQ(cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 0, kModeCBC, padding, ""),
              2004);
    EXPECT_EQ(cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 1, kModeECB, padding, ""),
              2004);
    EXPECT_EQ(cipher.Init(kSymRC4, kKey.data(), 16, nullptr, 0, 0, 0, padding, ""), 2004);
  }
  // 0 and below keep the algorithm's default.
  SymmetricCipher cipher;
  EXPECT_EQ(cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 0, kModeCBC, -3, ""), 0);
  EXPECT_EQ(cipher.Padding(), kPaddingNone);
}

// Encrypts in one final call with the given padding (none: raw blocks chosen by the test).
Bytes Seal(int32_t mode, int32_t padding, const Bytes& plain) {
  SymmetricCipher cipher;
  EXPECT_EQ(cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 0, mode, padding, ""), 0);
  ByteString out;
  int32_t n = static_cast<int32_t>(plain.size());
  EXPECT_EQ(cipher.Encrypt(plain.data(), 0, n, out, 1), 0);
  return ToBytes(out);
}

// Only the final block of this call holds padding: the caller's earlier content and earlier
// blocks are never cut, and a count outside 1 to the block size is refused.
TEST(SymmetricCipherContract, UnpaddingLooksAtTheFinalBlockOnly) {
  test::EnsureCryptoApis();
  Bytes lastIs32 = Pattern(32, 9), lastIs0 = Pattern(32, 9), lastIs127 = Pattern(32, 9);
  lastIs32[31] = 32;
  lastIs0[31] = 0;
  lastIs127[31] = 127;
  const struct {
    const char* name;
    int32_t padding;
    Bytes plain;  // what the final block decrypts to (sealed without padding)
    int result;
    size_t kept;  // plaintext bytes left after the caller's prefix
  } kCases[] = {
      {"x923 count 32", kPaddingANSIX923, lastIs32, 2004, 0},
      {"iso count 32", kPaddingISO10126, lastIs32, 2004, 0},
      {"pkcs7 count 32", kPaddingPKCS7, lastIs32, 2004, 0},
      {"x923 count 127", kPaddingANSIX923, lastIs127, 2004, 0},
      {"x923 count 0", kPaddingANSIX923, lastIs0, 2004, 0},
      {"iso count 0", kPaddingISO10126, lastIs0, 2004, 0},
      {"zeros: 32 zero bytes", kPaddingZeros, Bytes(32, 0), 0, 16},
      {"zeros: one block of text", kPaddingZeros, Pattern(16, 1), 0, 16},
  };
  const Bytes prefix = {'a', 'b', 0, 0};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes sealed = Seal(kModeCBC, kPaddingNone, c.plain);
    SymmetricCipher cipher;
    ASSERT_EQ(cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 1, kModeCBC, c.padding, ""), 0);
    ByteString out(prefix.data(), 4);
    int32_t n = static_cast<int32_t>(sealed.size());
    EXPECT_EQ(cipher.Decrypt(sealed.data(), 0, n, out, 1), c.result);
    if (c.result) continue;
    Bytes expected = prefix;
    expected.insert(expected.end(), c.plain.begin(), c.plain.begin() + static_cast<long>(c.kept));
    EXPECT_EQ(test::Hex(out), test::ToHex(expected));
  }
}

// A message sealed with padding, opened as non-final calls and a final call of whatever is left:
// every split gives the plaintext back, with the consumed lengths the caller follows.
TEST(SymmetricCipherContract, PaddedDecryptionOverNonFinalCallsKeepsTheFinalBlock) {
  test::EnsureCryptoApis();
  const Bytes plain = Pattern(21, 4);
  for (int32_t mode : {kModeCBC, kModeECB, kModeCTR, kModeCFB}) {
    for (int32_t padding = kPaddingPKCS7; padding <= kPaddingISO10126; ++padding) {
      const Bytes sealed = Seal(mode, padding, plain);
      ASSERT_EQ(sealed.size(), 32u);
      for (int32_t first : {32, 16, 20, 0}) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << mode << " padding " << padding << " first " << first);
        SymmetricCipher cipher;
        ASSERT_EQ(cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 1, mode, padding, ""), 0);
        ByteString out;
        int32_t n = first;
        ASSERT_EQ(cipher.Decrypt(sealed.data(), 0, n, out, 0), 0);
        // Whole blocks are taken, but never the last one of what was given: it stays for the
        // final call, which unpads it.
        EXPECT_EQ(n, first > 16 ? 16 : 0);
        int32_t rest = 32 - n;
        ASSERT_EQ(cipher.Decrypt(sealed.data(), n, rest, out, 1), 0);
        Bytes expected = plain;
        if (padding == kPaddingZeros) expected.resize(21);
        EXPECT_EQ(test::Hex(out), test::ToHex(expected));
      }
    }
  }
}

TEST(SymmetricCipherContract, ChaChaPastItsLastBlockLeavesTheOutput) {
  for (int32_t algorithm : {kSymChaCha20, kSymChaCha20Poly1305}) {
    SCOPED_TRACE(algorithm);
    SymmetricCipher cipher;
    // One block of keystream is left before the 32-bit counter would wrap (the AEAD uses that
    // block for its Poly1305 key, so it has none at all).
    ASSERT_EQ(cipher.Init(algorithm, kKey.data(), 32, kIv.data(), 12, 0, 0, 0,
                          "ChaChaInitialCounter=4294967295"),
              0);
    ByteString out(reinterpret_cast<const uint8_t*>("kept"), 4);
    const Bytes data = Pattern(200, 1);
    int32_t n = algorithm == kSymChaCha20 ? 64 : 0;
    ASSERT_EQ(cipher.Encrypt(data.data(), 0, n, out, 0), 0);
    const int32_t before = out.Length();
    n = 65;
    EXPECT_EQ(cipher.Encrypt(data.data(), 0, n, out, 0), 3003);
    EXPECT_EQ(out.Length(), before);
  }
}

TEST(SymmetricCipherContract, Iso10126FillerComesFromTheRandomSource) {
  // Without any system generator the filler cannot be made: the encryption says so.
  plat::UnloadCryptoApis();
  plat::SetCryptoLibrariesMissing(true);
  plat::LoadCryptoApis();
  SymmetricCipher cipher;
  int init =
      cipher.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 0, kModeCBC, kPaddingISO10126, "");
  ByteString out;
  int32_t n = 5;
  const int refused = cipher.Encrypt(kKey.data(), 0, n, out, 1);
  plat::SetCryptoLibrariesMissing(false);
  plat::LoadCryptoApis();
  ASSERT_EQ(init, 0);
  EXPECT_EQ(refused, kResultNoRandomSource);
  test::EnsureCryptoApis();
  // With it, two messages differ in their filler but open to the same text.
  Bytes a = Seal(kModeECB, kPaddingISO10126, Pattern(1, 7));
  Bytes b = Seal(kModeECB, kPaddingISO10126, Pattern(1, 7));
  EXPECT_NE(a, b);
  for (const Bytes& sealed : {a, b}) {
    SymmetricCipher opener;
    ASSERT_EQ(
        opener.Init(kSymAES, kKey.data(), 16, kIv.data(), 16, 1, kModeECB, kPaddingISO10126, ""),
        0);
    ByteString plain;
    int32_t m = 16;
    ASSERT_EQ(opener.Decrypt(sealed.data(), 0, m, plain, 1), 0);
    EXPECT_EQ(test::Hex(plain), test::ToHex(Pattern(1, 7)));
  }
}

}  // namespace
}  // namespace tavrel

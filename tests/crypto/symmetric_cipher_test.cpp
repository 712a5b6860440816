/*
 * Drives SymmetricCipher through its whole call sequence with literal ids, modes and result codes,
 * then repeats the round trip through CryptoProvider. Init fixes algorithm, key, IV, direction (0
 * encrypts, 1 decrypts), mode, padding and option text; a mode or padding of 0 asks for the
 * algorithm's default. Encrypt and Decrypt append to the ByteString they are given and take the
 * length by reference, so a caller reads back how much input was used. For AEAD use, StartAEAD
 * opens each message with nonce, tag length and associated data before the text is passed.
 */
#include "crypto/symmetric_cipher.h"

#include <gtest/gtest.h>

#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"
#include "provider_test_support.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::FromHex;

// 64 bytes: AES-256-XTS takes two AES-256 keys.
const uint8_t kKey[64] = {
    0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae, 0xf0, 0x85, 0x7d, 0x77, 0x81,
    0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4,
    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,   16,
    17,   18,   19,   20,   21,   22,   23,   24,   25,   26,   27,   28,   29,   30,   31,   32};
// Each byte equals its index, and one array serves the different IV lengths in the tables, up to
// 32 bytes.
const uint8_t kIV[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// One option text, the code Init returns for it and what the getters report afterwards. The getter
// fields hold for refused rows too, where they show that the bad value was not stored.
struct OptionCase {
  const char* options;
  int result;
  int32_t blockBits, feedbackBits, teaCycles, xteaCycles, salsaRounds;
  uint64_t chachaCounter;
};

// Rijndael (13) takes every option of the table; the values read back show what was applied.
TEST(SymmetricCipher, OptionTextTable) {
  // Names match in any case, blanks around names and values are dropped, and empty items and
  // unknown names are skipped. The last of two equal names wins (192, then 128), and a number ends
  // at its first non-digit (12abc gives 12). The refused 160 and 10 leave 128 and 20 in place.
  // TeaRounds sets the TEA and XTEA cycles together. 4294967297 is 2^32 + 1, so a counter cut to
  // 32 bits would read 1.
  const OptionCase kCases[] = {
      {"", 0, 128, 128, 64, 64, 20, 0},
      {" BlockSize = 256 ,feedbacksize=8,, Unknown=5", 0, 256, 8, 64, 64, 20, 0},
      {"BlockSize=192,BlockSize=128", 0, 128, 128, 64, 64, 20, 0},
      {"BlockSize=160", 2006, 128, 128, 64, 64, 20, 0},
      {"SalsaRounds=10", 3002, 128, 128, 64, 64, 20, 0},
      {"SalsaRounds=12", 0, 128, 128, 64, 64, 12, 0},
      {"SalsaRounds=12=4", 0, 128, 128, 64, 64, 20, 0},  // two equals signs: ignored
      {"TeaRounds=16", 0, 128, 128, 16, 16, 20, 0},
      {"ChaChaInitialCounter=4294967297", 0, 128, 128, 64, 64, 20, 4294967297ull},
      {"UseAESASM=1,FeedbackSize=12abc", 0, 128, 12, 64, 64, 20, 0},
      {"BlockSize", 0, 128, 128, 64, 64, 20, 0},
  };
  for (const OptionCase& c : kCases) {
    SCOPED_TRACE(c.options);
    // Each row needs a new object because options outlive Init: with a shared one, the 12 rounds
    // of one row would still show in the SalsaRounds=12=4 row, which expects 20.
    SymmetricCipher cipher;
    EXPECT_EQ(cipher.Init(13, kKey, 32, kIV, 16, 0, 0, 0, c.options), c.result);
    EXPECT_EQ(cipher.GetBlockBits(), c.blockBits);
    EXPECT_EQ(cipher.FeedbackBits(), c.feedbackBits);
    EXPECT_EQ(cipher.TeaCycles(), c.teaCycles);
    EXPECT_EQ(cipher.XteaCycles(), c.xteaCycles);
    EXPECT_EQ(cipher.SalsaRounds(), c.salsaRounds);
    EXPECT_EQ(cipher.ChaChaInitialCounter(), c.chachaCounter);
  }
}

// The second Init has empty option text and still reads 16, not the default 64. Code that reuses
// an object has to name an option again to change it back.
TEST(SymmetricCipher, OptionsNotNamedSurviveInit) {
  SymmetricCipher cipher;
  ASSERT_EQ(cipher.Init(9, kKey, 16, kIV, 8, 0, 0, 0, "TeaRounds=16"), 0);
  ASSERT_EQ(cipher.Init(9, kKey, 16, kIV, 8, 0, 0, 0, ""), 0);
  EXPECT_EQ(cipher.TeaCycles(), 16);
}

struct KeyCase {
  int32_t algorithm, keyBytes, ivBytes, result;
};

TEST(SymmetricCipher, KeyAndIVLengthRules) {
  // In these rows 2005 refuses the key length, 2006 the IV length and 2001 the id itself. Several
  // rows sit at a limit: id 4 takes 56 key bytes but not 57, and id 8 takes 16 fewer than the
  // refused 17. RC4 (7) accepts a 3-byte IV as well as none.
  const KeyCase kCases[] = {
      {0, 16, 16, 0},     {0, 24, 16, 0},     {0, 32, 16, 0},     {0, 20, 16, 2005},
      {1, 8, 8, 0},       {1, 8, 16, 2006},   {2, 16, 8, 0},      {2, 24, 8, 0},
      {2, 32, 8, 2005},   {3, 5, 8, 0},       {3, 4, 8, 2005},    {4, 5, 8, 0},
      {4, 56, 8, 0},      {4, 57, 8, 2005},   {4, 3, 8, 2005},    {5, 24, 16, 0},
      {5, 17, 16, 0},     {6, 16, 8, 0},      {6, 8, 8, 2005},    {7, 1, 3, 0},
      {7, 256, 0, 0},     {8, 17, 8, 2005},   {8, 1, 8, 0},       {11, 16, 12, 0},
      {11, 16, 10, 2006}, {13, 16, 24, 0},    {13, 16, 20, 2006}, {14, 16, 12, 2005},
      {14, 32, 12, 0},    {16, 32, 24, 0},    {16, 16, 8, 3001},  {16, 24, 8, 2005},
      {15, 32, 12, 0},    {18, 16, 16, 2001},
  };
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.algorithm << "/" << c.keyBytes << "/" << c.ivBytes);
    SymmetricCipher cipher;
    // Built to the row's length, since the 256-byte row needs more than the 64 bytes of kKey.
    const Bytes key(static_cast<size_t>(c.keyBytes), 0x5C);
    EXPECT_EQ(cipher.Init(c.algorithm, key.data(), c.keyBytes, kIV, c.ivBytes, 0, 0, 0, ""),
              c.result);
  }
}

// The calls build on each other: SetDefaults changes the same object without a new key, and what
// it does to the mode depends on the mode left by the call before. Reordering them changes the
// expected values.
TEST(SymmetricCipher, DefaultsOfAnId) {
  SymmetricCipher cipher;
  ASSERT_EQ(cipher.Init(0, kKey, 16, kIV, 16, 0, 0, 0, ""), 0);
  EXPECT_EQ(cipher.BlockMode(), 1);
  EXPECT_EQ(cipher.Padding(), 1);
  // Reads 256 although the key passed has 16 bytes, so this getter does not report the length
  // given to Init.
  EXPECT_EQ(cipher.KeyBits(), 256);
  EXPECT_FALSE(cipher.IsStream());
  ASSERT_EQ(cipher.SetDefaults(12), 0);
  EXPECT_EQ(cipher.BlockMode(), 6);
  EXPECT_EQ(cipher.TagBits(), 96);
  EXPECT_TRUE(cipher.IsStream());
  ASSERT_EQ(cipher.SetDefaults(7), 0);
  EXPECT_EQ(cipher.BlockMode(), 1);  // GCM belongs to AES-GCM: RC4 starts from CBC
  ASSERT_EQ(cipher.Init(0, kKey, 16, kIV, 16, 0, 3, 0, ""), 0);
  ASSERT_EQ(cipher.SetDefaults(7), 0);
  EXPECT_EQ(cipher.BlockMode(), 3);  // any other mode RC4 leaves as it was
  EXPECT_EQ(cipher.SetDefaults(18), 2001);
  // The id is stored even though it was refused, so only the return code tells whether the
  // defaults were applied.
  EXPECT_EQ(cipher.Algorithm(), 18);
}

TEST(SymmetricCipher, CBCWithoutPaddingRefusesPartialFinalBlock) {
  SymmetricCipher cipher;
  ASSERT_EQ(cipher.Init(0, kKey, 16, kIV, 16, 0, 0, 0, ""), 0);
  Bytes data(17, 0x41);
  ByteString out;
  // 17 bytes are one whole block and one byte over. With padding 0 resolved to none, nothing can
  // fill the second block, and the final call returns 2003.
  int32_t length = 17;
  EXPECT_EQ(cipher.Encrypt(data.data(), 0, length, out, 1), 2003);
}

TEST(SymmetricCipher, UpdateConsumesWholeBlocksAndReportsIt) {
  Bytes data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  SymmetricCipher split, whole;
  ASSERT_EQ(split.Init(0, kKey, 16, kIV, 16, 0, 1, 2, ""), 0);
  ASSERT_EQ(whole.Init(0, kKey, 16, kIV, 16, 0, 1, 2, ""), 0);
  ByteString a, b;
  int32_t length = 40;
  ASSERT_EQ(split.Encrypt(data.data(), 0, length, a, 0), 0);
  // 40 bytes hold two whole 16-byte blocks and 8 bytes over. The non-final call takes 32 and
  // writes that back into length; the caller must pass the other 8 again, from offset 32.
  EXPECT_EQ(length, 32);
  EXPECT_EQ(a.Length(), 32);
  int32_t rest = 8;
  ASSERT_EQ(split.Encrypt(data.data(), 32, rest, a, 1), 0);
  int32_t all = 40;
  // The final call above continues the CBC chain from the second ciphertext block and pads 8 bytes
  // to 16, so both ways must give the same 48 bytes.
  ASSERT_EQ(whole.Encrypt(data.data(), 0, all, b, 1), 0);
  EXPECT_EQ(test::Hex(a), test::Hex(b));
  EXPECT_EQ(a.Length(), 48);
  // Decryption restores the text and removes the PKCS#7 padding.
  SymmetricCipher back;
  ASSERT_EQ(back.Init(0, kKey, 16, kIV, 16, 1, 1, 2, ""), 0);
  ByteString plain;
  int32_t n = a.Length();
  ASSERT_EQ(back.Decrypt(a.Bytes(), 0, n, plain, 1), 0);
  EXPECT_EQ(test::Hex(plain), test::ToHex(data));
}

// Mode 2 (ECB) uses no IV, so Init accepts a null one and SetIV returns 0 even for 3 bytes, a
// length AES in CBC could not use.
TEST(SymmetricCipher, ECBIgnoresIV) {
  SymmetricCipher cipher;
  ASSERT_EQ(cipher.Init(0, kKey, 16, nullptr, 0, 0, 2, 0, ""), 0);
  EXPECT_EQ(cipher.SetIV(kIV, 3), 0);
}

TEST(SymmetricCipher, AESKnownAnswerThroughObject) {
  // FIPS 197 C.1.
  Bytes key = FromHex("000102030405060708090a0b0c0d0e0f");
  Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  SymmetricCipher cipher;
  ASSERT_EQ(cipher.Init(0, key.data(), 16, nullptr, 0, 0, 2, 1, ""), 0);
  // The text already in the output must stay: the result is these 7 bytes followed by the 16 of
  // the block. Padding 1 adds nothing, where PKCS#7 would append a second block.
  ByteString out("prefix:");
  int32_t n = 16;
  ASSERT_EQ(cipher.Encrypt(plain.data(), 0, n, out, 1), 0);
  EXPECT_EQ(test::Hex(out), test::ToHex(test::B("prefix:")) + "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(SymmetricCipher, GCMTagAppendedAndChecked) {
  // NIST GCM test case 4 (AES-128, 60-byte text, 20 bytes of associated data).
  Bytes key = FromHex("feffe9928665731c6d6a8f9467308308");
  Bytes iv = FromHex("cafebabefacedbaddecaf888");
  Bytes aad = FromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  Bytes plain = FromHex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6"
      "b525b16aedf5aa0de657ba637b39");
  const std::string cipherHex =
      "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84"
      "aa051ba30b396a0aac973d58e091";
  const std::string tagHex = "5bc94fbc3221a5db94fae95ae7121a47";
  SymmetricCipher enc;
  ASSERT_EQ(enc.Init(12, key.data(), 16, iv.data(), 12, 0, 0, 0, ""), 0);
  // The tag length is in bytes here. It has to be given because the default for this id is 96
  // bits, and the vector has a 16-byte tag.
  ASSERT_EQ(enc.StartAEAD(iv.data(), 12, 16, aad.data(), 20, 0), 0);
  ByteString sealed;
  ASSERT_EQ(enc.EncryptAEAD(plain.data(), 0, 60, sealed, 1), 0);
  EXPECT_EQ(test::Hex(sealed), cipherHex + tagHex);

  SymmetricCipher dec;
  ASSERT_EQ(dec.Init(12, key.data(), 16, iv.data(), 12, 1, 0, 0, ""), 0);
  ASSERT_EQ(dec.StartAEAD(iv.data(), 12, 16, aad.data(), 20, 0), 0);
  ByteString opened;
  // The input is text and tag together, 60 + 16 = 76 bytes; the final call takes the last 16 as
  // the tag and returns 60.
  ASSERT_EQ(dec.DecryptAEAD(sealed.Bytes(), 0, sealed.Length(), opened, 1), 0);
  EXPECT_EQ(test::Hex(opened), test::ToHex(plain));

  // Changes only the lowest bit of the last tag byte, 0x47 to 0x46. The ciphertext is untouched,
  // so the failure can come from the tag comparison alone.
  sealed.Bytes()[sealed.Length() - 1] ^= 1;
  // Starts a new message under the key Init set; without it the call would go on from the finished
  // one.
  ASSERT_EQ(dec.StartAEAD(iv.data(), 12, 16, aad.data(), 20, 0), 0);
  opened.Clear();
  EXPECT_EQ(dec.DecryptAEAD(sealed.Bytes(), 0, sealed.Length(), opened, 1), 2010);
  // Cleared beforehand, the output shows that no plaintext is handed out when the tag does not
  // match.
  EXPECT_EQ(opened.Length(), 0);
  // A final input shorter than the tag is refused, not read before its start.
  ASSERT_EQ(dec.StartAEAD(iv.data(), 12, 16, aad.data(), 20, 0), 0);
  EXPECT_EQ(dec.DecryptAEAD(sealed.Bytes(), 0, 15, opened, 1), 2010);
  // 100 bits are 12.5 bytes, not a whole number.
  EXPECT_EQ(enc.SetTagBits(100), 2009);
}

TEST(SymmetricCipher, ChaChaPolyDecryptWithoutTagFails) {
  SymmetricCipher dec;
  ASSERT_EQ(dec.Init(15, kKey, 32, kIV, 12, 1, 0, 0, ""), 0);
  // A tag length of 0 passes here. The refusal comes from the final decryption, with 2008 rather
  // than the 2010 of a tag that does not match.
  ASSERT_EQ(dec.StartAEAD(kIV, 12, 0, nullptr, 0, 0), 0);
  ByteString out;
  EXPECT_EQ(dec.DecryptAEAD(kKey, 0, 16, out, 1), 2008);
}

TEST(SymmetricCipher, ModesOutsideTheirAlgorithmAreRefused) {
  SymmetricCipher cipher;
  // Init accepts a mode the algorithm cannot run, here RC4 with GCM (6) and below id 1 with XTS
  // (8). The error appears only at the first Encrypt, so a successful Init does not prove the pair
  // usable.
  ASSERT_EQ(cipher.Init(7, kKey, 16, nullptr, 0, 0, 6, 0, ""), 0);
  ByteString out;
  int32_t n = 4;
  EXPECT_EQ(cipher.Encrypt(kKey, 0, n, out, 1), 2002);
  ASSERT_EQ(cipher.Init(1, kKey, 8, kIV, 8, 0, 8, 0, ""), 0);
  n = 16;
  EXPECT_EQ(cipher.Encrypt(kKey, 0, n, out, 1), 2002);
}

TEST(SymmetricCipher, XTSOptionsApplyAfterTheKeySchedule) {
  SymmetricCipher cipher;
  ASSERT_EQ(cipher.Init(0, kKey, 32, nullptr, 0, 0, 8, 0,
                        "AESXTSInitialTweak=5,AESXTSDataUnitLength=1024"),
            0);
  // The values 5 and 1024 can be read back only if nothing in Init resets them after the option
  // text has been applied.
  EXPECT_EQ(cipher.XTSUnit(), 5u);
  EXPECT_EQ(cipher.XTSDataUnitLength(), 1024);
}

TEST(SymmetricCipher, EveryAlgorithmRoundTripsThroughTheProvider) {
  test::EnsureCryptoApis();  // ISO 10126 filler comes from the system generator
  const struct {
    int32_t id, keyBytes, ivBytes, mode, padding;
  } kCases[] = {{0, 32, 16, 1, 2}, {0, 16, 16, 7, 1}, {0, 16, 16, 4, 1},  {0, 16, 16, 3, 1},
                {0, 16, 16, 5, 1}, {0, 32, 0, 8, 1},  {0, 64, 0, 8, 1},   {1, 8, 8, 1, 4},
                {2, 24, 8, 2, 2},  {3, 16, 8, 1, 2},  {4, 16, 8, 4, 1},   {5, 32, 16, 1, 3},
                {6, 16, 8, 1, 2},  {7, 16, 0, 0, 0},  {8, 16, 8, 1, 5},   {9, 16, 8, 1, 2},
                {10, 16, 8, 1, 2}, {11, 16, 8, 1, 2}, {12, 32, 32, 1, 2}, {13, 32, 12, 0, 0},
                {14, 32, 24, 0, 0}};
  // 77 is 4 x 16 + 13 and 9 x 8 + 5, so the text ends in a partial block for both block sizes.
  Bytes data(77);
  // The last byte is 76 x 7 + 1 = 533, stored as 0x15. As it is not zero, removing zero padding
  // cannot eat into the text.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.id << " mode " << c.mode);
    const int32_t length = c.padding == 1 && (c.mode == 1 || c.mode == 2) ? 64 : 77;
    CryptoProvider enc, dec;
    ASSERT_EQ(enc.SelectCipher(c.id, kKey, c.keyBytes, kIV, c.ivBytes, 0, c.mode, c.padding, 0, ""),
              0);
    ASSERT_EQ(dec.SelectCipher(c.id, kKey, c.keyBytes, kIV, c.ivBytes, 1, c.mode, c.padding, 0, ""),
              0);
    ByteString sealed, opened;
    int32_t n = length;
    ASSERT_EQ(enc.Cipher()->Encrypt(data.data(), 0, n, sealed, 1), 0);
    // A cipher that merely copied its input would pass the round trip, so the first 16 bytes (32
    // hex digits) must differ from the text.
    EXPECT_NE(test::Hex(sealed).substr(0, 32), test::ToHex(data).substr(0, 32));
    // Set again because Encrypt may have changed n, and padding makes the sealed text longer than
    // the input.
    n = sealed.Length();
    ASSERT_EQ(dec.Cipher()->Decrypt(sealed.Bytes(), 0, n, opened, 1), 0);
    if (c.padding == 3) opened.SetLength(length);  // zero padding cannot tell the last zeros
    EXPECT_EQ(test::Hex(opened), test::ToHex(data.data(), static_cast<size_t>(length)));
  }
}

}  // namespace
}  // namespace tavrel

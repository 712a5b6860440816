// Known answers for the block ciphers, from the NIST, RFC and Crypto++ sets.
#include <gtest/gtest.h>

#include "cipher_paths.h"
#include "cipher_test_util.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cast128.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/idea.h"
#include "crypto/cipher/rc2.h"
#include "crypto/cipher/rijndael.h"
#include "crypto/cipher/tea.h"
#include "crypto/cipher/twofish.h"

namespace tavrel::test::cipher {
namespace {

// The path is borrowed, so the string behind it must live until CheckNistFile returns. Zero
// feedbackBits goes with whole-block feedback and with modes that have none; 8 selects the
// byte-wise CFB files.
struct NistFile {
  const char* path;
  int mode;
  int feedbackBits;
};

// Runs every record of a CAVP-style file through a cipher built by makeKey.
template <typename MakeKey>
void CheckNistFile(const NistFile& f, MakeKey makeKey, const char* keyName = "KEY") {
  // An ASSERT failing in this helper leaves only the helper, so the calling test goes on to its
  // next file.
  auto records = ReadNist(f.path);
  ASSERT_FALSE(records.empty()) << f.path;
  int checked = 0;
  for (const auto& r : records) {
    if (!r.Has("PLAINTEXT") || !r.Has("CIPHERTEXT")) continue;
    // Records outside a DECRYPT section, including those of files without sections, are run as
    // encryption.
    bool decrypt = r.section == "DECRYPT";
    // Direction and mode go to makeKey because some ciphers build their schedule from them; the
    // builders for the others ignore both.
    auto cipher = makeKey(r, keyName, !decrypt, f.mode);
    ASSERT_TRUE(cipher) << f.path;
    Bytes iv = r.Get("IV"), pt = r.Get("PLAINTEXT"), ct = r.Get("CIPHERTEXT");
    Bytes got = RunMode(*cipher, f.mode, !decrypt, iv, decrypt ? ct : pt, f.feedbackBits);
    EXPECT_EQ(ToHex(got), ToHex(decrypt ? pt : ct)) << f.path << " COUNT " << r.Text("COUNT");
    ++checked;
  }
  // Catches a file that parses into records but has none with both texts, which would otherwise
  // pass without testing anything.
  EXPECT_GT(checked, 0) << f.path;
}

class AesVectors : public CipherPathTest {};

TEST_P(AesVectors, CavpKnownAnswersForEveryModeAndKeySize) {
  const char* kinds[] = {"GFSbox", "KeySbox", "MMT", "VarKey", "VarTxt"};
  const struct {
    const char* dir;
    const char* prefix;
    int mode;
    int fb;
  } modes[] = {{"ECB", "ECB", kModeECB, 0},      {"CBC", "CBC", kModeCBC, 0},
               {"OFB", "OFB", kModeOFB, 0},      {"CFB", "CFB128", kModeCFB, 0},
               {"CFB", "CFB8", kModeCFB, 8}};
  auto make = [](const NistRecord& r, const char* keyName, bool enc, int mode) {
    auto c = std::make_unique<AESContext>();
    Bytes key = r.Get(keyName);
    EXPECT_EQ(c->SetKey(key.data(), static_cast<int32_t>(key.size()), enc, mode), 0);
    return c;
  };
  for (const auto& m : modes)
    for (const char* kind : kinds)
      for (int bits : {128, 192, 256}) {
        // For the first entry this gives ECB/ECBGFSbox128.rsp under the AES directory. The CFB
        // rows share a directory, and the prefix tells CFB128 from CFB8.
        std::string path = std::string("pyca-vectors/ciphers/AES/") + m.dir + "/" + m.prefix + kind +
                           std::to_string(bits) + ".rsp";
        CheckNistFile({path.c_str(), m.mode, m.fb}, make);
      }
}

TEST_P(AesVectors, CounterModeRfc3686) {
  for (const char* f : {"aes-128-ctr.txt", "aes-192-ctr.txt", "aes-256-ctr.txt"}) {
    std::string path = std::string("pyca-vectors/ciphers/AES/CTR/") + f;
    CheckNistFile({path.c_str(), kModeCTR, 0}, [](const NistRecord& r, const char* k, bool enc, int mode) {
      auto c = std::make_unique<AESContext>();
      Bytes key = r.Get(k);
      EXPECT_EQ(c->SetKey(key.data(), static_cast<int32_t>(key.size()), enc, mode), 0);
      return c;
    });
  }
}

TEST_P(AesVectors, Fips197AppendixC) {
  const struct {
    const char* key;
    const char* ct;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  Bytes pt = Hex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    AESContext aes;
    Bytes key = Hex(c.key);
    // A key set with encrypt false in ECB mode serves both directions, which the two block calls
    // below depend on.
    ASSERT_EQ(aes.SetKey(key.data(), static_cast<int32_t>(key.size()), false, kModeECB), 0);
    // A true parameter means the portable path is forced, so hardware must be off whatever the
    // processor offers; otherwise both features are needed.
    EXPECT_EQ(aes.UsesHardware(), !GetParam() && DetectedCpuFeatures().aesni && DetectedCpuFeatures().sse41);
    uint8_t out[16], back[16];
    ASSERT_EQ(aes.EncryptBlock(pt.data(), out), 0);
    EXPECT_EQ(ToHex(out, 16), c.ct);
    ASSERT_EQ(aes.DecryptBlock(out, back), 0);
    EXPECT_EQ(ToHex(back, 16), ToHex(pt));
  }
}

TEST_P(AesVectors, RefusesKeysThatAreNotAesSizesAndBlocksWithoutSchedule) {
  AESContext aes;
  // The buffer is 33 bytes so that the longest refused length still lies within it.
  uint8_t key[33] = {}, block[16] = {};
  for (int len : {0, 8, 15, 17, 20, 31, 33}) EXPECT_EQ(aes.SetKey(key, len, true, kModeCBC), kCipherBadKeySize);
  // None of the refused keys may leave a usable schedule behind.
  EXPECT_EQ(aes.EncryptBlock(block, block), kCipherNoContext);
  // An encrypting schedule alone does not decrypt.
  ASSERT_EQ(aes.SetKey(key, 16, true, kModeCBC), 0);
  EXPECT_EQ(aes.DecryptBlock(block, block), kCipherNoContext);
}

TAVREL_CIPHER_PATHS(AesVectors);

// The key schedule's table-free S-box gives the table's value for every byte in every lane,
// whatever the other lanes hold.
TEST(AesKeySchedule, FixedTimeSubWordIsTheSBox) {
  for (uint32_t v = 0; v < 256; ++v) {
    for (int lane = 0; lane < 4; ++lane) {
      const uint32_t filler = 0x9A3C5F17u * (v + 1);
      // Clears one lane and puts v there. For v = 0 and lane 1, the filler 0x9A3C5F17 becomes
      // 0x9A3C0017.
      const uint32_t w = (filler & ~(0xFFu << (8 * lane))) | (v << (8 * lane));
      const uint32_t s = aes_portable::SubWordFixedTime(w);
      // Checking all four lanes, not just the chosen one, shows up any carry or mixing between
      // them.
      for (int k = 0; k < 4; ++k) {
        const uint8_t in = static_cast<uint8_t>(w >> (8 * k));
        EXPECT_EQ(static_cast<uint8_t>(s >> (8 * k)), aes_portable::SBox(in)) << v << " " << lane;
      }
    }
  }
}

// The AES-NI key expansion and the portable one give the same round keys, both directions,
// for random keys of the three sizes.
TEST(AesKeySchedule, HardwareAndPortableSchedulesAgree) {
  if (!DetectedCpuFeatures().aesni || !DetectedCpuFeatures().sse41)
    GTEST_SKIP() << "this processor has no AES-NI: only the portable schedule runs";
  uint32_t seed = 0x2545F491u;
  // A xorshift generator with a fixed seed, so the keys repeat from run to run. The seed must not
  // be zero, because zero would map to itself for ever.
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return static_cast<uint8_t>(seed);
  };
  for (int length : {16, 24, 32}) {
    for (int round = 0; round < 64; ++round) {
      uint8_t key[32], block[16];
      for (auto& b : key) b = next();
      for (auto& b : block) b = next();
      AESContext fast, plain;
      // The switch matters while the key is set: plain stays portable after it is turned off
      // again, as the UsesHardware checks show. It must be off before fast gets its key.
      ForcePortableCode(true);
      ASSERT_EQ(plain.SetBothKeys(key, length), 0);
      ForcePortableCode(false);
      ASSERT_EQ(fast.SetBothKeys(key, length), 0);
      ASSERT_TRUE(fast.UsesHardware());
      ASSERT_FALSE(plain.UsesHardware());
      // There is one 16-byte round key more than there are rounds: 10 rounds for a 16-byte key
      // make 176 bytes, 14 rounds for a 32-byte key make 240.
      const size_t bytes = static_cast<size_t>(16 * (fast.Rounds() + 1));
      EXPECT_EQ(ToHex(fast.EncryptRoundKeyBytes(), bytes), ToHex(plain.EncryptRoundKeyBytes(), bytes))
          << length;
      // The decrypting schedules are compared through their results on a random block, which need
      // not be a real ciphertext because every block decrypts to something.
      uint8_t a[16], b[16];
      ASSERT_EQ(fast.DecryptBlock(block, a), 0);
      ASSERT_EQ(plain.DecryptBlock(block, b), 0);
      EXPECT_EQ(ToHex(a, 16), ToHex(b, 16)) << length;
    }
  }
}

class RijndaelVectors : public CipherPathTest {};

TEST_P(RijndaelVectors, SixteenByteBlocksAreAes) {
  for (const auto& row : ReadTable("cryptopp/TestData/rijndael.dat")) {
    // Rows that are not key, plaintext and ciphertext are passed over.
    if (row.size() != 3) continue;
    Bytes key = Hex(row[0]), pt = Hex(row[1]), ct = Hex(row[2]);
    RijndaelContext r;
    ASSERT_EQ(r.SetKey(key.data(), static_cast<int32_t>(key.size()), 16, false, kModeECB), 0);
    uint8_t out[16];
    r.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 16), ToHex(ct));
    r.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 16), ToHex(pt));
  }
}

TEST_P(RijndaelVectors, WideBlocksRoundTripWithTheRoundCountOfTheLargerSize) {
  for (int block : {24, 32}) {
    for (int keyLen : {16, 24, 32}) {
      Bytes key(static_cast<size_t>(keyLen)), pt(static_cast<size_t>(block));
      for (int i = 0; i < keyLen; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
      for (int i = 0; i < block; ++i) pt[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
      RijndaelContext r;
      ASSERT_EQ(r.SetKey(key.data(), keyLen, block, false, kModeECB), 0);
      // The larger of key and block decides, counted in 4-byte words: a 16-byte key with a 24-byte
      // block gives 6 + 24 / 4 = 12 rounds, with a 32-byte block 14.
      EXPECT_EQ(r.Rounds(), 6 + std::max(keyLen, block) / 4);
      Bytes ct(pt.size()), back(pt.size());
      r.EncryptBlock(pt.data(), ct.data());
      // Without this a cipher that merely copied its input would pass the round trip.
      EXPECT_NE(ct, pt);
      r.DecryptBlock(ct.data(), back.data());
      EXPECT_EQ(back, pt);
    }
  }
  RijndaelContext r;
  uint8_t key[16] = {};
  // Twenty bytes is a whole number of words, yet it is refused as a block size.
  EXPECT_EQ(r.SetKey(key, 16, 20, true, kModeCBC), kCipherBadBlockSize);
}

TAVREL_CIPHER_PATHS(RijndaelVectors);

// Builds the 24-byte key K1, K2, K3 from separate fields. The key name passed by CheckNistFile is
// ignored, since these files do not use a single KEY field.
std::unique_ptr<TripleDESContext> MakeTdes(const NistRecord& r, const char*, bool enc, int mode) {
  Bytes key = r.Get("KEY1"), k2 = r.Get("KEY2"), k3 = r.Get("KEY3");
  // The commas keep all three assignments under the if. A lone KEYS value is used three times,
  // which reduces encrypt-decrypt-encrypt to single DES.
  if (key.empty()) key = r.Get("KEYS"), k2 = key, k3 = key;
  EXPECT_EQ(key.size(), 8u);
  key.insert(key.end(), k2.begin(), k2.end());
  key.insert(key.end(), k3.begin(), k3.end());
  auto c = std::make_unique<TripleDESContext>();
  EXPECT_EQ(c->SetKey(key.data(), 24, enc, mode), 0);
  return c;
}

TEST(DesVectors, TripleDesCavpEcbCbcOfbCfb) {
  const char* kinds[] = {"MMT1", "MMT2", "MMT3", "invperm", "permop", "subtab", "varkey", "vartext"};
  const struct {
    const char* prefix;
    int mode;
    int fb;
  } modes[] = {{"ECB/TECB", kModeECB, 0}, {"CBC/TCBC", kModeCBC, 0}, {"OFB/TOFB", kModeOFB, 0},
               {"CFB/TCFB64", kModeCFB, 0}, {"CFB/TCFB8", kModeCFB, 8}};
  for (const auto& m : modes)
    for (const char* kind : kinds) {
      // The prefix carries the directory as well, so the first path ends in ECB/TECBMMT1.rsp.
      std::string path = std::string("pyca-vectors/ciphers/3DES/") + m.prefix + kind + ".rsp";
      CheckNistFile({path.c_str(), m.mode, m.fb}, MakeTdes);
    }
}

TEST(DesVectors, SingleDesCertificationTable) {
  int checked = 0;
  for (const auto& row : ReadTable("cryptopp/TestData/descert.dat")) {
    if (row.size() != 3) continue;
    Bytes key = Hex(row[0]), pt = Hex(row[1]), ct = Hex(row[2]);
    DESContext des;
    ASSERT_EQ(des.SetKey(key.data(), 8, false, kModeECB), 0);
    uint8_t out[8];
    des.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(ct)) << row[0] << " " << row[1];
    des.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(pt));
    ++checked;
  }
  // A floor on the count, so that a table read only in part or in another layout does not pass.
  EXPECT_GT(checked, 100);
}

TEST(DesVectors, WeakKeyIsAcceptedAndIsItsOwnInverse) {
  // With a weak key encryption equals decryption, so encrypting twice gives the block back.
  Bytes key = Hex("0101010101010101"), pt = Hex("0123456789abcdef");
  DESContext des;
  ASSERT_EQ(des.SetKey(key.data(), 8, true, kModeECB), 0);
  uint8_t once[8], twice[8];
  des.EncryptBlock(pt.data(), once);
  des.EncryptBlock(once, twice);
  EXPECT_EQ(ToHex(twice, 8), ToHex(pt));
}

TEST(DesVectors, SixteenByteTripleDesKeyIsK1K2K1) {
  // The first two rows are EDE with 16 and 24-byte keys (the third is another construction).
  auto rows = ReadTable("cryptopp/TestData/3desval.dat");
  ASSERT_GE(rows.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), 3u);
    Bytes key = Hex(row[0]), pt = Hex(row[1]), ct = Hex(row[2]);
    TripleDESContext t;
    // The length comes from the row, so the 16-byte and the 24-byte form go through the same call.
    ASSERT_EQ(t.SetKey(key.data(), static_cast<int32_t>(key.size()), false, kModeECB), 0);
    uint8_t out[8];
    t.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(ct));
    t.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(pt));
  }
  Bytes k16 = Hex("0123456789abcdeffedcba9876543210");
  Bytes k24 = k16;
  // Appends the first 8 bytes again, spelling out the K1, K2, K1 key that the 16-byte form must
  // stand for.
  k24.insert(k24.end(), k16.begin(), k16.begin() + 8);
  TripleDESContext a, b;
  a.SetKey(k16.data(), 16, true, kModeECB);
  b.SetKey(k24.data(), 24, true, kModeECB);
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, x[8], y[8];
  a.EncryptBlock(block, x);
  b.EncryptBlock(block, y);
  EXPECT_EQ(ToHex(x, 8), ToHex(y, 8));
  // A single DES key is refused here, not widened to three equal keys.
  EXPECT_EQ(a.SetKey(k16.data(), 8, true, kModeECB), kCipherBadKeySize);
}

// The pyca Blowfish, CAST5 and IDEA files: KEY, IV, PLAINTEXT, CIPHERTEXT per mode.
template <typename Make>
void CheckModeFiles(const char* dir, const char* stem, Make make) {
  // The suffix completes the file name, as in bf-ecb.txt. Feedback is left at 0 below, so CFB runs
  // over whole blocks.
  const struct {
    const char* suffix;
    int mode;
  } modes[] = {{"ecb", kModeECB}, {"cbc", kModeCBC}, {"cfb", kModeCFB}, {"ofb", kModeOFB}};
  for (const auto& m : modes) {
    std::string path = std::string("pyca-vectors/ciphers/") + dir + "/" + stem + m.suffix + ".txt";
    CheckNistFile({path.c_str(), m.mode, 0}, make);
  }
}

TEST(BlowfishVectors, SchneierVectorsInEveryMode) {
  // Direction and mode are unused because Blowfish has one schedule, and decryption takes its
  // subkeys in reverse order.
  CheckModeFiles("Blowfish", "bf-", [](const NistRecord& r, const char* k, bool, int) {
    auto c = std::make_unique<BlowfishContext>();
    Bytes key = r.Get(k);
    EXPECT_EQ(c->SetKey(key.data(), static_cast<int32_t>(key.size())), 0);
    return c;
  });
}

TEST(BlowfishVectors, SaltedExpansionDiffersFromUnsaltedAndIsDeterministic) {
  // The literal also holds a terminating zero; the length 6 passed below leaves it out of the key.
  const uint8_t key[] = "secret", salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  BlowfishContext plain, salted, again;
  ASSERT_EQ(BlowfishSetKey(plain, key, 6), 0);
  for (auto* c : {&salted, &again}) {
    // Expansion mixes into the state already there, so both contexts must start from the same
    // initial tables for their results to agree.
    c->ResetState();
    BlowfishExpandState(*c, salt, 16, key, 6);
  }
  // Encrypt works in place on two 32-bit halves, so the zero block is set up separately for each
  // context.
  uint32_t l1 = 0, r1 = 0, l2 = 0, r2 = 0, l3 = 0, r3 = 0;
  plain.Encrypt(l1, r1);
  salted.Encrypt(l2, r2);
  again.Encrypt(l3, r3);
  EXPECT_NE(l1, l2);
  EXPECT_EQ(l2, l3);
  EXPECT_EQ(r2, r3);
}

TEST(Cast128Vectors, Rfc2144KeysOf40To128BitsWithTheirRoundCounts) {
  CheckModeFiles("CAST5", "cast5-", [](const NistRecord& r, const char* k, bool, int) {
    auto c = std::make_unique<CAST128Context>();
    Bytes key = r.Get(k);
    EXPECT_EQ(c->SetKey(key.data(), static_cast<int32_t>(key.size())), 0);
    return c;
  });
  auto rows = ReadTable("cryptopp/TestData/cast128v.dat");
  int checked = 0;
  for (size_t i = 0; i + 2 < rows.size(); ++i) {
    // A group is a row of key tokens followed by two rows of 8 tokens, plaintext and ciphertext.
    // When the rows do not fit, the scan moves on by one row and tries again.
    if (rows[i].empty() || rows[i + 1].size() != 8 || rows[i + 2].size() != 8) continue;
    std::string k, p, c;
    for (auto& t : rows[i]) k += t;
    for (auto& t : rows[i + 1]) p += t;
    for (auto& t : rows[i + 2]) c += t;
    Bytes key = Hex(k), pt = Hex(p), ct = Hex(c);
    CAST128Context cast;
    ASSERT_EQ(cast.SetKey(key.data(), static_cast<int32_t>(key.size())), 0);
    // CAST-128 uses 12 rounds for keys up to 80 bits, which is 10 bytes, and 16 for longer ones.
    EXPECT_EQ(cast.Rounds(), key.size() <= 10 ? 12 : 16);
    uint8_t out[8];
    cast.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(ct)) << k;
    cast.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(pt));
    ++checked;
    // Together with the loop's own increment this steps over the three rows just used.
    i += 2;
  }
  EXPECT_EQ(checked, 3);
  CAST128Context c10, c11;
  // Both keys come from this one array, on either side of the 10-byte limit, so length alone
  // decides the round count.
  uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  c10.SetKey(key, 10);
  c11.SetKey(key, 11);
  EXPECT_EQ(c10.Rounds(), 12);
  EXPECT_EQ(c11.Rounds(), 16);
}

TEST(IdeaVectors, PycaAndAscomTables) {
  // Unlike the Blowfish and CAST builders, this one passes the direction on: IDEA decrypts with
  // inverted subkeys, which have to be computed.
  CheckModeFiles("IDEA", "idea-", [](const NistRecord& r, const char* k, bool enc, int mode) {
    auto c = std::make_unique<IDEAContext>();
    Bytes key = r.Get(k);
    EXPECT_EQ(c->SetKey(key.data(), static_cast<int32_t>(key.size()), enc, mode), 0);
    return c;
  });
  for (const auto& row : ReadTable("cryptopp/TestData/ideaval.dat")) {
    if (row.size() != 3) continue;
    Bytes key = Hex(row[0]), pt = Hex(row[1]), ct = Hex(row[2]);
    IDEAContext idea;
    // Encrypt false again, so that one context can both encrypt and decrypt the row.
    ASSERT_EQ(idea.SetKey(key.data(), 16, false, kModeECB), 0);
    uint8_t out[8];
    idea.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(ct));
    idea.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(pt));
  }
}

TEST(TwofishVectors, ReferenceTableFor128192And256BitKeys) {
  int checked = 0;
  for (const auto& row : ReadTable("cryptopp/TestData/twofishv.dat")) {
    if (row.size() != 3) continue;
    Bytes key = Hex(row[0]), pt = Hex(row[1]), ct = Hex(row[2]);
    TwofishContext tf;
    ASSERT_EQ(tf.SetKey(key.data(), static_cast<int32_t>(key.size())), 0);
    uint8_t out[16];
    tf.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 16), ToHex(ct)) << row[0];
    tf.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 16), ToHex(pt));
    ++checked;
  }
  // An exact count, so a row that is lost or split differently fails the test.
  EXPECT_EQ(checked, 9);
}

TEST(TwofishVectors, KeysBetweenTheStandardSizesAreZeroPadded) {
  uint8_t key[32] = {};
  for (int i = 0; i < 20; ++i) key[i] = static_cast<uint8_t>(i + 1);
  TwofishContext a, b;
  ASSERT_EQ(a.SetKey(key, 20), 0);
  // Reads four more bytes of the same array than the line above, so equal output means that the
  // shorter key was padded with zeros.
  ASSERT_EQ(b.SetKey(key, 24), 0);  // bytes 20-23 are zero
  uint8_t block[16] = {9}, x[16], y[16];
  a.EncryptBlock(block, x);
  b.EncryptBlock(block, y);
  EXPECT_EQ(ToHex(x, 16), ToHex(y, 16));
  // Padding applies between the standard sizes, not below the smallest one: 15 bytes is refused.
  EXPECT_EQ(a.SetKey(key, 15), kCipherBadKeySize);
}

TEST(Rc2Vectors, Rfc2268WithEffectiveKeyBits) {
  // Groups: key length and effective bits (hex), then the key, plaintext and ciphertext words.
  std::vector<std::string> tokens;
  for (const auto& row : ReadTable("cryptopp/TestData/rc2val.dat"))
    for (const auto& t : row) tokens.push_back(t);
  int checked = 0;
  // The header has no increment because the body moves i by however many tokens a group takes.
  for (size_t i = 0; i + 1 < tokens.size();) {
    // Both numbers are hexadecimal, so a token 10 means 16 bytes.
    int keyLen = static_cast<int>(std::stol(tokens[i], nullptr, 16));
    int bits = static_cast<int>(std::stol(tokens[i + 1], nullptr, 16));
    i += 2;
    // Tokens are joined until the digits cover the key and two 8-byte blocks: an 8-byte key needs
    // 2 * 8 + 32 = 48 digits. The words may be split in any way as long as a group ends on a token
    // boundary.
    std::string hex;
    while (i < tokens.size() && hex.size() < static_cast<size_t>(2 * keyLen + 32)) hex += tokens[i++];
    Bytes all = Hex(hex);
    ASSERT_EQ(all.size(), static_cast<size_t>(keyLen + 16));
    Bytes key(all.begin(), all.begin() + keyLen), pt(all.begin() + keyLen, all.begin() + keyLen + 8),
        ct(all.begin() + keyLen + 8, all.end());
    RC2Context rc2;
    // The effective bits are passed apart from the length, because RC2 can limit a key to fewer
    // bits than its bytes hold.
    ASSERT_EQ(rc2.SetKey(key.data(), keyLen, bits), 0);
    uint8_t out[8];
    rc2.EncryptBlock(pt.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(ct)) << ToHex(key) << " bits " << bits;
    rc2.DecryptBlock(ct.data(), out);
    EXPECT_EQ(ToHex(out, 8), ToHex(pt));
    ++checked;
  }
  EXPECT_GT(checked, 5);
  RC2Context rc2;
  uint8_t key[1] = {};
  // An empty key is refused with a plain 1, not with one of the kCipher codes used in the other
  // tests.
  EXPECT_EQ(rc2.SetKey(key, 0), 1);
}

// The TEA and XTEA reference vectors are for 32 cycles and the published XTEA round.
TEST(TeaVectors, PublishedVectorsNeedThirtyTwoCyclesAndThePublishedXteaRound) {
  int tea = 0, xtea = 0;
  for (const auto& r : ReadCryptopp("cryptopp/TestVectors/tea.txt")) {
    Bytes key = r.Get("Key"), pt = r.Get("Plaintext"), ct = r.Get("Ciphertext");
    uint8_t out[8];
    // Records under other names fall through both branches and are not counted.
    if (r.Text("Name") == "TEA/ECB") {
      TEAContext t;
      ASSERT_EQ(t.SetKey(key.data(), 16), 0);
      // Must be set explicitly, since the context starts at 64 cycles. The vectors mean 32 unless
      // they name a number.
      t.SetCycles(r.Has("Rounds") ? std::stoi(r.Text("Rounds")) : 32);
      t.EncryptBlock(pt.data(), out);
      EXPECT_EQ(ToHex(out, 8), ToHex(ct));
      t.DecryptBlock(ct.data(), out);
      EXPECT_EQ(ToHex(out, 8), ToHex(pt));
      TEAContext byDefault;
      byDefault.SetKey(key.data(), 16);
      EXPECT_EQ(byDefault.Cycles(), 64);
      byDefault.EncryptBlock(pt.data(), out);
      // Pins down that the default of 64 cycles does not give the published ciphertext, so callers
      // who need the reference result must set the cycles.
      EXPECT_NE(ToHex(out, 8), ToHex(ct));
      ++tea;
    } else if (r.Text("Name") == "XTEA/ECB") {
      XTEAContext x;
      ASSERT_EQ(x.SetKey(key.data(), 16), 0);
      x.SetCycles(r.Has("Rounds") ? std::stoi(r.Text("Rounds")) : 32);
      // Selects the published XTEA round; a fresh context uses a different one, as the next test
      // shows.
      x.SetVariant(1);
      x.EncryptBlock(pt.data(), out);
      EXPECT_EQ(ToHex(out, 8), ToHex(ct));
      x.DecryptBlock(ct.data(), out);
      EXPECT_EQ(ToHex(out, 8), ToHex(pt));
      ++xtea;
    }
  }
  EXPECT_GT(tea, 10);
  EXPECT_GT(xtea, 10);
}

TEST(TeaVectors, XteaVariantRoundDiffersAndRoundTrips) {
  uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t block[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}, a[8], b[8], back[8];
  // Both keep the default cycle count, so the round variant is the only difference between them.
  XTEAContext variant, published;
  variant.SetKey(key, 16);
  published.SetKey(key, 16);
  published.SetVariant(1);
  variant.EncryptBlock(block, a);
  published.EncryptBlock(block, b);
  EXPECT_NE(ToHex(a, 8), ToHex(b, 8));
  // The variant has no published vectors here, so it is checked by its own inverse.
  variant.DecryptBlock(a, back);
  EXPECT_EQ(ToHex(back, 8), ToHex(block, 8));
}

TEST(TeaVectors, XxteaBlocksOfEightBytesAndMoreRoundTrip) {
  uint8_t key[16] = {};
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  // Runs from the smallest block of two 32-bit words, through an odd word count at 12 bytes, to a
  // large block.
  for (int size : {8, 12, 16, 64, 2048}) {
    XXTEAContext x;
    ASSERT_EQ(x.SetKey(key, 16), 0);
    // The whole buffer is one block to XXTEA, so its size has to be set before either block call.
    ASSERT_EQ(x.SetBlockBytes(size), 0);
    Bytes pt(static_cast<size_t>(size)), ct(pt.size()), back(pt.size());
    for (int i = 0; i < size; ++i) pt[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31);
    x.EncryptBlock(pt.data(), ct.data());
    EXPECT_NE(ct, pt);
    x.DecryptBlock(ct.data(), back.data());
    EXPECT_EQ(back, pt);
  }
  XXTEAContext x;
  // Four bytes is a single word, one fewer than the cipher needs, and 10 bytes in the next check
  // is not a whole number of words.
  EXPECT_EQ(x.SetBlockBytes(4), kCipherBadBlockSize);
  EXPECT_EQ(x.SetBlockBytes(10), kCipherBadBlockSize);
}

}  // namespace
}  // namespace tavrel::test::cipher

/*
 * Checks the DES password hash, the salted block function beneath it and the one-call DES and 3DES
 * routines against Perl's crypt and the openssl tool. Inputs are written to files in a peer
 * directory, the outside command reads them, and its output is compared with the local result.
 * CryptDESBlock works with the key last given to CryptDESSetKey, so the key call has to come
 * first. DESPasswordHash hands back a C string, which the tests copy into std::string when they
 * keep it past another call. The last test repeats these calls on several threads, each with its
 * own keys.
 */
#include "crypto/cipher/crypt_des.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/des.h"
#include "crypto/hash/hash_test_support.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::ToHex;

// A character's position is its 6-bit value: '.' is 0, '0' is 2, 'A' is 12, 'a' is 38 and 'z' is
// 63.
const char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Perl's crypt over passwords of 0 to 12 characters, high-bit bytes included, and salts from
// the alphabet.
TEST(CryptDES, EqualsPerlCrypt) {
  std::mt19937 rng(99);
  struct Case {
    std::string password, salt;
  };
  std::vector<Case> cases;
  // Lengths above 8 are included because crypt ignores the characters after the eighth.
  for (int length = 0; length <= 12; ++length) {
    for (int n = 0; n < 6; ++n) {
      Case c;
      for (int i = 0; i < length; ++i) {
        // Odd rounds draw 1 to 255 and leave out 0, which would end the C string early. Even
        // rounds draw the printable range 0x20 to 0x7E.
        c.password += static_cast<char>(n % 2 ? 1 + rng() % 255 : 0x20 + rng() % 95);
      }
      c.salt = {kAlphabet[rng() % 64], kAlphabet[rng() % 64]};
      cases.push_back(c);
    }
  }
  // These two salts are the ends of the 12-bit range: \"..\" is 0 and \"zz\" is 4095.
  cases.push_back({"password", ".."});
  cases.push_back({"password", "zz"});
  test::PeerDir dir(test::CurrentTestName());
  {
    std::ofstream f(dir.Host("cases.txt"), std::ios::binary);
    for (const Case& c : cases) {
      // An empty password would leave its hex field blank, so \"-\" stands in to keep two fields
      // on the line.
      f << (c.password.empty()
                ? std::string("-")
                : ToHex(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size()))
        << " " << c.salt << "\n";
    }
  }
  const std::vector<std::string> expected =
      test::PeerLines(dir, "perl " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/crypto/cipher/crypt_peer.pl < " + dir.Unix("cases.txt"));
  // This has to stop the test on a mismatch, because the loop below indexes expected by the case
  // number.
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DESPasswordHash(cases[i].password.c_str(), cases[i].salt.c_str()), expected[i]);
  }
}

TEST(CryptDES, SaltsOutsideTheAlphabetAndShortSettings) {
  const std::string plain = DESPasswordHash("secret", "..");
  // Characters outside the alphabet stay in the result and count as value 0.
  const std::string odd = DESPasswordHash("secret", "!~");
  EXPECT_EQ(odd.substr(0, 2), "!~");
  // Both odd characters count as 0, just like \"..\", so the hashes differ only in the two salt
  // characters at the front.
  EXPECT_EQ(odd.substr(2), plain.substr(2));
  // A missing salt character is taken as ".".
  const std::string a = DESPasswordHash("secret", "a");
  EXPECT_EQ(a.substr(0, 2), "a.");
  EXPECT_EQ(a, std::string(DESPasswordHash("secret", "a.")));
  EXPECT_EQ(std::string(DESPasswordHash("secret", "")), plain);
  EXPECT_EQ(std::string(DESPasswordHash("secret", nullptr)), plain);
  // Only the first eight characters count; the result is 13 alphabet characters.
  EXPECT_EQ(std::string(DESPasswordHash("12345678", "ab")),
            std::string(DESPasswordHash("12345678and more", "ab")));
  const std::string r = DESPasswordHash("x", "Zz");
  ASSERT_EQ(r.size(), 13u);
  // After the two salt characters come eleven for the 64-bit block, at six bits each.
  for (char c : r.substr(2)) EXPECT_NE(std::strchr(kAlphabet, c), nullptr);
}

TEST(CryptDES, BlockWithSaltZeroIsDESAndNegativeCountsUndo) {
  std::mt19937 rng(5);
  for (int n = 0; n < 20; ++n) {
    const Bytes key = Random(rng, 8), in = Random(rng, 8);
    DESContext des;
    ASSERT_EQ(des.SetKey(key.data(), 8, true, 0), 0);
    uint8_t want[8], out[8], back[8];
    ASSERT_EQ(des.EncryptBlock(in.data(), want), 0);
    ASSERT_EQ(CryptDESSetKey(key.data()), 0);
    // With salt 0 and a count of 1 this is one plain DES encryption, which the DESContext result
    // above confirms independently.
    ASSERT_EQ(CryptDESBlock(in.data(), out, 0, 1), 0);
    EXPECT_EQ(ToHex(out, 8), ToHex(want, 8));
    ASSERT_EQ(CryptDESBlock(out, back, 0, -1), 0);
    EXPECT_EQ(ToHex(back, 8), ToHex(in));
    // Salted and iterated, in place.
    const int32_t salt = static_cast<int32_t>(rng() & 0xFFF);
    uint8_t buffer[8];
    std::memcpy(buffer, in.data(), 8);
    // 25 is the number of iterations crypt(3) uses. Undoing it takes the same salt and the count
    // -25.
    ASSERT_EQ(CryptDESBlock(buffer, buffer, salt, 25), 0);
    EXPECT_NE(ToHex(buffer, 8), ToHex(in));
    ASSERT_EQ(CryptDESBlock(buffer, buffer, salt, -25), 0);
    EXPECT_EQ(ToHex(buffer, 8), ToHex(in));
  }
}

// The one-shots beside `openssl enc -nopad` (DES through the legacy provider).
Bytes OpenSSL(const test::PeerDir& dir, const std::string& cipher, const Bytes& key,
              const Bytes* iv, const Bytes& data, bool decrypt) {
  {
    std::ofstream f(dir.Host("in.bin"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  // Single DES lives in the legacy provider and 3DES in the default one, which is no longer loaded
  // by itself once a provider is named. Without padding the output is as long as the input, so the
  // data must be whole blocks. A null iv leaves the option out, as ECB needs.
  std::string cmd = "openssl enc -provider legacy -provider default -" + cipher + " -nopad -K " +
                    ToHex(key) + (iv ? " -iv " + ToHex(*iv) : std::string()) +
                    (decrypt ? " -d" : "") + " -in " + dir.Unix("in.bin") + " -out " +
                    dir.Unix("out.bin");
  EXPECT_EQ(test::RunPeerCommand(cmd), 0) << cmd;
  std::string out;
  EXPECT_TRUE(test::ReadFile(dir.Host("out.bin"), out));
  return Bytes(out.begin(), out.end());
}

TEST(CryptDES, OneShotsEqualOpenSSL) {
  std::mt19937 rng(17);
  test::PeerDir dir(test::CurrentTestName());
  for (int blocks : {1, 2, 7}) {
    SCOPED_TRACE(blocks);
    // The routines count blocks, not bytes: 7 blocks are 56 bytes of data.
    const Bytes data = Random(rng, 8 * static_cast<size_t>(blocks));
    const Bytes iv = Random(rng, 8);
    const int32_t n = blocks;
    {
      const Bytes key = Random(rng, 8);
      Bytes ecb = data;
      EXPECT_EQ(DESEncryptECB(ecb.data(), n, key.data()), 0);
      EXPECT_EQ(ToHex(ecb), ToHex(OpenSSL(dir, "des-ecb", key, nullptr, data, false)));
      DESDecryptECB(ecb.data(), n, key.data());
      EXPECT_EQ(ToHex(ecb), ToHex(data));
      Bytes cbc = data;
      DESEncryptCBC(cbc.data(), n, key.data(), iv.data());
      EXPECT_EQ(ToHex(cbc), ToHex(OpenSSL(dir, "des-cbc", key, &iv, data, false)));
      // 3DES with an 8-byte key is single DES.
      Bytes triple = data;
      EXPECT_EQ(TripleDESEncryptCBC(triple.data(), n, key.data(), 8, iv.data()), 0);
      EXPECT_EQ(ToHex(triple), ToHex(cbc));
      DESDecryptCBC(cbc.data(), n, key.data(), iv.data());
      EXPECT_EQ(ToHex(cbc), ToHex(data));
    }
    const struct {
      const char* cipher;
      size_t keyLength;
    } kTriple[] = {{"des-ede-cbc", 16}, {"des-ede3-cbc", 24}};
    for (const auto& t : kTriple) {
      const Bytes key = Random(rng, t.keyLength);
      Bytes buffer = data;
      EXPECT_EQ(TripleDESEncryptCBC(buffer.data(), n, key.data(), static_cast<int32_t>(t.keyLength),
                                    iv.data()),
                0);
      const Bytes want = OpenSSL(dir, t.cipher, key, &iv, data, false);
      EXPECT_EQ(ToHex(buffer), ToHex(want)) << t.cipher;
      // The openssl tool also decrypts the local ciphertext, so agreement is shown in both
      // directions.
      EXPECT_EQ(ToHex(OpenSSL(dir, t.cipher, key, &iv, buffer, true)), ToHex(data));
      EXPECT_EQ(TripleDESDecryptCBC(buffer.data(), n, key.data(), static_cast<int32_t>(t.keyLength),
                                    iv.data()),
                0);
      EXPECT_EQ(ToHex(buffer), ToHex(data)) << t.cipher;
      if (t.keyLength == 16) {
        // K1 K2 equals K1 K2 K1.
        Bytes full = key;
        // Appending the first eight key bytes turns the 16-byte key into a 24-byte one whose third
        // part repeats the first.
        full.insert(full.end(), key.begin(), key.begin() + 8);
        Bytes a = data, b = data;
        TripleDESEncryptCBC(a.data(), n, key.data(), 16, iv.data());
        TripleDESEncryptCBC(b.data(), n, full.data(), 24, iv.data());
        EXPECT_EQ(ToHex(a), ToHex(b));
      }
    }
  }
}

TEST(CryptDES, OutsideTheDomainsNothingIsDone) {
  const Bytes key(24, 0x41), iv(8, 0);
  Bytes data(16, 0x33);
  // The key buffer has 24 bytes, so a length of 32 must be refused before any key byte is read.
  for (int32_t length : {0, 7, 12, 32, -8}) {
    EXPECT_EQ(TripleDESEncryptCBC(data.data(), 2, key.data(), length, iv.data()),
              kCipherBadKeySize);
    EXPECT_EQ(TripleDESDecryptCBC(data.data(), 2, key.data(), length, iv.data()),
              kCipherBadKeySize);
  }
  EXPECT_EQ(ToHex(data), std::string(32, '3'));
  // A block count of zero or less is reported as success, so the result alone does not tell that
  // nothing was encrypted.
  EXPECT_EQ(DESEncryptECB(data.data(), 0, key.data()), 0);
  EXPECT_EQ(DESEncryptECB(data.data(), -1, key.data()), 0);
  DESEncryptCBC(data.data(), -3, key.data(), iv.data());
  EXPECT_EQ(ToHex(data), std::string(32, '3'));
}

// Eight threads of crypt(3) and of 3DES on different keys give the single-thread results.
TEST(CryptDES, ConcurrentCallsGiveTheSingleThreadResults) {
  constexpr int kThreads = 8, kRounds = 40;
  std::vector<std::string> passwords, salts;
  std::vector<Bytes> keys, data;
  std::mt19937 rng(8);
  for (int t = 0; t < kThreads; ++t) {
    passwords.push_back("pw" + std::to_string(t * 7919));
    salts.push_back({kAlphabet[rng() % 64], kAlphabet[rng() % 64]});
    keys.push_back(Random(rng, 24));
    data.push_back(Random(rng, 64));
  }
  const Bytes iv(8, 0x11);
  std::vector<std::string> hashes, ciphers;
  for (int t = 0; t < kThreads; ++t) {
    // The reference results are computed before any thread starts, so no concurrent call can
    // affect them.
    hashes.push_back(DESPasswordHash(passwords[t].c_str(), salts[t].c_str()));
    Bytes c = data[t];
    TripleDESEncryptCBC(c.data(), 8, keys[t].data(), 24, iv.data());
    ciphers.push_back(ToHex(c));
  }
  // Each thread writes only its own int, so no lock is needed; a vector of bool would pack
  // neighbours into shared bytes.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int n = 0; n < kRounds; ++n) {
        // The pointer is read only after the 3DES and block calls, so the text has to survive
        // those and the hashing done by other threads.
        const char* hash = DESPasswordHash(passwords[t].c_str(), salts[t].c_str());
        Bytes c = data[t];
        TripleDESEncryptCBC(c.data(), 8, keys[t].data(), 24, iv.data());
        uint8_t block[8];
        // Each thread sets a different key. If the key were shared, another thread's call between
        // the two block calls would keep the second from undoing the first.
        CryptDESSetKey(keys[t].data());
        CryptDESBlock(data[t].data(), block, 0, 1);
        CryptDESBlock(block, block, 0, -1);
        if (hashes[t] != hash || ciphers[t] != ToHex(c) || std::memcmp(block, data[t].data(), 8))
          ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
}  // namespace tavrel

/*
 * Checks BcryptPBKDF against independent sources: a Python peer, OpenSSH key files that must
 * decrypt, and a first block rebuilt here from SHA-512 and BcryptHash. Derive joins the derived
 * key and IV into one hex string for comparison. ExpectKeyFileOpens walks a decoded key file with
 * Reader, derives the pair from its salt and rounds, and tries it on the private section in
 * counter mode. Some tests change process-wide switches or heap hooks, so the fixture puts those
 * back after each test.
 */
#include "crypto/cipher/bcrypt_pbkdf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/process_switches.h"
#include "crypto/cipher/aes.h"
#include "crypto/crypto_provider_results.h"
#include "crypto/hash/hash_test_support.h"
#include "crypto/pbkdf2.h"
#include "crypto/provider_test_support.h"
#include "platform/heap.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::ToHex;

class BcryptPBKDFTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureCryptoApis(); }
  // Resetting here rather than at the end of a test also covers a failed ASSERT, which returns
  // early; otherwise FIPS mode or a heap limit would leak into the next test.
  ~BcryptPBKDFTest() override {
    Switches().useFIPSCompliantAPI = false;
    Switches().zeroMemory = false;
    plat::SetHeapFailureAfter(-1);
    plat::SetHeapReleaseObserver(nullptr, nullptr);
  }
};

// Returns 96 hex digits, 32 key bytes followed by 16 IV bytes. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::string Derive(const std::string& password, const Bytes& salt, int32_t rounds) {
  ByteString key, iv;
  EXPECT_EQ(BcryptPBKDF(password.c_str(), "bcrypt", salt.data(), static_cast<int32_t>(salt.size()),
                        rounds, key, iv),
            0);
  EXPECT_EQ(key.Length(), 32);
  EXPECT_EQ(iv.Length(), 16);
  return ToHex(key) + ToHex(iv);
}

// python3-bcrypt's kdf over passwords of 1 to 80 bytes, 16-byte salts and rounds 1, 2, 16, 64.
TEST_F(BcryptPBKDFTest, EqualsPythonBcryptKdf) {
  // The fixed seed gives the same cases on each run, so a failing index can be reproduced.
  std::mt19937 rng(4711);
  struct Case {
    std::string password;
    Bytes salt;
    int32_t rounds;
  };
  std::vector<Case> cases;
  const int32_t kRounds[] = {1, 2, 16, 64};
  for (int length = 1; length <= 80; ++length) {
    Case c;
    // The range is 1 to 255: a zero byte would end the password early, since Derive passes it as a
    // C string.
    for (int i = 0; i < length; ++i) c.password += static_cast<char>(1 + rng() % 255);
    c.salt.resize(16);
    for (auto& b : c.salt) b = static_cast<uint8_t>(rng());
    // Mostly one round, so the run stays short; each other count once.
    c.rounds = length == 16   ? kRounds[1]
               : length == 33 ? kRounds[2]
               : length == 72 ? kRounds[3]
                              : kRounds[0];
    cases.push_back(c);
  }
  cases.push_back({"password", Bytes(8, 's'), 1});  // another salt length
  test::PeerDir dir(test::CurrentTestName());
  {
    // The stream lives in its own block so that the file is flushed and closed before the peer
    // reads it.
    std::ofstream f(dir.Host("cases.txt"), std::ios::binary);
    for (const Case& c : cases) {
      // Passwords are written as hex because random bytes may include the spaces and newlines that
      // separate fields and cases.
      f << ToHex(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size()) << " "
        << ToHex(c.salt) << " " << c.rounds << "\n";
    }
  }
  const std::vector<std::string> expected =
      test::PeerLines(dir, "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/crypto/cipher/bcrypt_peer.py " + dir.Unix("cases.txt"));
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Derive(cases[i].password, cases[i].salt, cases[i].rounds), expected[i]);
  }
}

// ---- OpenSSH private keys: our key and IV decrypt the private section (aes256-ctr).
struct Reader {
  // Held by reference, so the buffer must outlive the reader; callers keep it in a named variable.
  const Bytes& b;
  size_t at = 0;
  // Reads big-endian, so 00 00 00 10 gives 16. At the end of the data it stops early and returns
  // what it has, without reporting an error.
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at < b.size(); ++i) v = (v << 8) | b[at++];
    return v;
  }
  // Reads a length and then that many bytes. A length beyond the buffer is cut to what is left, so
  // the caller sees a short string, not a failure.
  Bytes String() {
    const uint32_t n = U32();
    const size_t end = std::min(b.size(), at + n);
    Bytes s(b.begin() + static_cast<std::ptrdiff_t>(at),
            b.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    return s;
  }
};

std::string Str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Derives with the key file's salt and rounds and checks the two check words of the private
// section after decrypting it.
void ExpectKeyFileOpens(const std::string& pem, const char* password) {
  std::string body;
  for (size_t at = 0; at < pem.size();) {
    size_t end = pem.find('\n', at);
    if (end == std::string::npos) end = pem.size();
    const std::string line = pem.substr(at, end - at);
    if (line.find("-----") == std::string::npos) body += line;
    at = end + 1;
  }
  const Bytes blob = test::FromBase64(body);
  ASSERT_GT(blob.size(), 15u);
  ASSERT_EQ(std::string(blob.begin(), blob.begin() + 14), "openssh-key-v1");
  // Starts at 15 to step over the 14 characters of the magic and the zero byte that ends it.
  Reader r{blob, 15};
  ASSERT_EQ(Str(r.String()), "aes256-ctr");
  ASSERT_EQ(Str(r.String()), "bcrypt");
  const Bytes options = r.String();
  Reader o{options};
  const Bytes salt = o.String();
  const int32_t rounds = static_cast<int32_t>(o.U32());
  ASSERT_EQ(r.U32(), 1u);
  r.String();  // the public key
  Bytes secret = r.String();
  // The two check words must be present, and CtrXor below takes a count of whole 16-byte blocks.
  ASSERT_GE(secret.size(), 16u);
  ASSERT_EQ(secret.size() % 16, 0u);

  ByteString key, iv;
  ASSERT_EQ(BcryptPBKDF(password, "bcrypt", salt.data(), static_cast<int32_t>(salt.size()), rounds,
                        key, iv),
            0);
  AESContext aes;
  ASSERT_EQ(aes.SetEncryptKey(key.Bytes(), key.Length()), 0);
  // A copy, because CtrXor advances the counter in place. The data is also decrypted in place.
  Bytes counter(iv.Bytes(), iv.Bytes() + 16);
  ASSERT_EQ(aes.CtrXor(counter.data(), secret.data(), secret.data(), secret.size() / 16), 0);
  Reader check{secret};
  const uint32_t first = check.U32();
  // The writer stores the same random word twice, so a wrong key or IV would make them differ
  // except by a chance of about 1 in 2^32.
  EXPECT_EQ(first, check.U32());
}

TEST_F(BcryptPBKDFTest, OpensThePublishedOpenSSHKeys) {
  for (const char* name : {"dsa", "ecdsa", "ed25519", "rsa"}) {
    SCOPED_TRACE(name);
    ExpectKeyFileOpens(
        test::ReadVectorFile(std::string("pyca-vectors/asymmetric/OpenSSH/") + name + "-psw.key"),
        "password");
  }
}

TEST_F(BcryptPBKDFTest, OpensAKeyMadeBySshKeygen) {
  test::PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(
      test::RunPeerCommand("ssh-keygen -q -t ed25519 -N pass -a 16 -C test -f " + dir.Unix("id")),
      0);
  std::string pem;
  ASSERT_TRUE(test::ReadFile(dir.Host("id"), pem));
  ExpectKeyFileOpens(pem, "pass");
}

TEST_F(BcryptPBKDFTest, NamesRoundsAndFIPSMode) {
  const Bytes salt(16, 0x11);
  // The old values act as markers: they must survive the unknown names, bad round counts and the
  // FIPS refusal below.
  ByteString key("old key"), iv("old iv");
  // An unknown or null name returns 0 yet derives nothing, so a zero result alone does not prove
  // that the outputs were filled.
  EXPECT_EQ(BcryptPBKDF("pw", "none", salt.data(), 16, 16, key, iv), 0);
  EXPECT_EQ(BcryptPBKDF("pw", "bcrypt2", salt.data(), 16, 16, key, iv), 0);
  EXPECT_EQ(BcryptPBKDF("pw", nullptr, salt.data(), 16, 16, key, iv), 0);
  for (int32_t rounds : {0, -1, INT32_MIN}) {
    EXPECT_EQ(BcryptPBKDF("pw", "bcrypt", salt.data(), 16, rounds, key, iv),
              kResultBadIterationCount);
  }
  Switches().useFIPSCompliantAPI = true;
  EXPECT_EQ(BcryptPBKDF("pw", "bcrypt", salt.data(), 16, 16, key, iv), kProviderFIPSRefused);
  Switches().useFIPSCompliantAPI = false;
  EXPECT_STREQ(key.CStr(), "old key");
  EXPECT_STREQ(iv.CStr(), "old iv");
  // The name is matched without regard to case, and this call does replace the old values.
  ASSERT_EQ(BcryptPBKDF("pw", "BCRYPT", salt.data(), 16, 1, key, iv), 0);
  EXPECT_EQ(ToHex(key) + ToHex(iv), Derive("pw", salt, 1));
}

// Even result bytes come from block 1, odd ones from block 2: block 1 alone is the bcrypt hash
// of SHA-512(password) and SHA-512(salt || 00000001).
TEST_F(BcryptPBKDFTest, EvenBytesComeFromTheFirstBlock) {
  const Bytes salt = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string all = Derive("secret", salt, 1);
  Bytes counted = salt;
  counted.insert(counted.end(), {0, 0, 0, 1});
  const Bytes passwordHash = test::HashInPieces(kHashSHA512, {'s', 'e', 'c', 'r', 'e', 't'});
  const Bytes saltHash = test::HashInPieces(kHashSHA512, counted);
  BlowfishContext blowfish;
  ByteString block;
  ASSERT_EQ(BcryptHash(blowfish, passwordHash.data(), 64, saltHash.data(), 64, block), 0);
  ASSERT_EQ(block.Length(), 32);
  const Bytes result = test::FromHex(all);
  // The 48 result bytes take 24 from each of the two blocks, so byte 23 of block 1 lands at 46 and
  // its last 8 bytes go unused.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(result[static_cast<size_t>(2 * i)], block.Bytes()[i]) << i;
}

struct ReleaseCheck {
  int blocks = 0;
  int withData = 0;
};

// Stops at the first nonzero byte, so a block adds at most one to withData however much it holds.
void SeeRelease(const void* block, std::size_t size, void* context) {
  auto* check = static_cast<ReleaseCheck*>(context);
  ++check->blocks;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i]) {
      ++check->withData;
      return;
    }
  }
}

TEST_F(BcryptPBKDFTest, ReleasedBlocksHoldOnlyZerosWithZeroMemoryOff) {
  // With the switch off, any wiping seen must come from the derivation itself.
  Switches().zeroMemory = false;
  const Bytes salt(120, 0x5C);  // long enough for the counted salt to live on the heap
  ByteString key, iv;
  ReleaseCheck check;
  plat::SetHeapReleaseObserver(SeeRelease, &check);
  ASSERT_EQ(BcryptPBKDF("a password", "bcrypt", salt.data(), 120, 2, key, iv), 0);
  // Detached before key and iv are destroyed, as their buffers hold the derived bytes and could be
  // counted as data.
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  EXPECT_GE(check.blocks, 3);  // two Blowfish states and the counted salt at least
  EXPECT_EQ(check.withData, 0);
}

TEST_F(BcryptPBKDFTest, HeapFailureLeavesTheOutputs) {
  const Bytes salt(16, 0x22);
  // Each pass lets one more allocation succeed, moving the failure to a later step, until the
  // derivation completes and the loop ends.
  for (long allowed = 0; allowed < 8; ++allowed) {
    ByteString key("old key"), iv("old iv");
    plat::SetHeapFailureAfter(allowed);
    const int rc = BcryptPBKDF("pw", "bcrypt", salt.data(), 16, 2, key, iv);
    plat::SetHeapFailureAfter(-1);
    if (rc == 0) break;
    EXPECT_EQ(rc, kResultOutOfMemory);
    EXPECT_STREQ(key.CStr(), "old key");
  }
}

}  // namespace
}  // namespace tavrel

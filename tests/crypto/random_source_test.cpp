/*
 * Checks random number generation from the deterministic HashDRBG up to RandomSource and OSRandom,
 * which draw on the system. The HashDRBG tests supply their own entropy, so their output can be
 * compared with fixed values, while real random output can only be checked for result codes,
 * lengths, untouched bytes and differences. Some tests change process-wide state, namely the
 * loaded API tables or the selected generator. They put it back before ending, because later tests
 * in the same process use it.
 */
#include "crypto/random_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crypto/hash/hash_object.h"
#include "crypto/hash_drbg.h"
#include "provider_test_support.h"

namespace tavrel {
namespace {

using test::Bytes;

// Expected values from tests/crypto/hash_drbg_reference.py (SP 800-90A over Python's hashlib).
struct DrbgCase {
  uint32_t hash;
  const char* first;
  const char* second;  // with additional input "extra"
};

TEST(HashDRBG, MatchesReference) {
  const DrbgCase kCases[] = {
      {kHashSHA256,
       "d13a1c798eda41ec4e6814058b93e0f552b5514e7dcdcd36b083083de3d6af164b2cfee299bf8348",
       "0ac7b6e9347f0da646dd7b37dacd8105f783b0c7a1784d7c1ec5485f4b57ee1424bcf30e91a9acd7"},
      {kHashSHA512,
       "2e9edc4d7b870e88cafcea87f207af1104f26f76218a4589ef7407d8b25d1f5489e1f1e09797a326",
       "8bb76e11b21cdffb9078ac4603c005a28cf247d21ad7438a267ef82d991bd886408fa18884381110"},
      {kHashSHA1,
       "f9cf5b8a5a08a4a05a2da14aae07f53c2c2b7a5e7042916a6bc19209ff1bab3acdbf8355010c0f28",
       "1867d17d44d70c5ccecd85be11ea6e80222923cb420d563b50327f47dda82d4ed3a3c83657820f1a"},
  };
  // Entropy is 00 to 1f and the nonce 80 to 8f, in hex. These bytes and "personal" are part of the
  // expected values and cannot change without them.
  Bytes entropy(32), nonce(16);
  for (int i = 0; i < 32; ++i) entropy[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; ++i) nonce[i] = static_cast<uint8_t>(0x80 + i);
  for (const DrbgCase& c : kCases) {
    SCOPED_TRACE(c.hash);
    HashDRBG drbg;
    ASSERT_EQ(drbg.InstantiateWithEntropy(c.hash, entropy.data(), 32, nonce.data(), 16,
                                          reinterpret_cast<const uint8_t*>("personal"), 8),
              0);
    // The seed length depends on the hash: 440 bits (55 bytes) for SHA-1 and SHA-256, 888 bits
    // (111 bytes) for SHA-512.
    EXPECT_EQ(drbg.SeedLengthBits(), c.hash == kHashSHA512 ? 888 : 440);
    uint8_t out[40];
    ASSERT_EQ(drbg.Generate(out, 0, 40), 0);
    EXPECT_EQ(test::ToHex(out, 40), c.first);
    // Continues from the state the first call left, so second is valid only after exactly one
    // earlier Generate.
    ASSERT_EQ(drbg.Generate(out, 0, 40, reinterpret_cast<const uint8_t*>("extra"), 5), 0);
    EXPECT_EQ(test::ToHex(out, 40), c.second);
    // The counter is 1 after instantiation and goes up by one with each of the two requests.
    EXPECT_EQ(drbg.ReseedCounter(), 3u);
  }
}

TEST(HashDRBG, LongRequestsAreServedInSteps) {
  Bytes entropy(32);
  for (int i = 0; i < 32; ++i) entropy[i] = static_cast<uint8_t>(i);
  HashDRBG drbg;
  ASSERT_EQ(drbg.InstantiateWithEntropy(kHashSHA256, entropy.data(), 32, nullptr, 0, nullptr, 0),
            0);
  // SP 800-90A allows at most 2^19 bits, or 65536 bytes, in one request, so 70000 bytes cannot be
  // served as a single one.
  Bytes big(70000, 0);
  ASSERT_EQ(drbg.Generate(big.data(), 0, 70000), 0);
  HashObject sha;
  ASSERT_EQ(sha.SetAlgorithm(kHashSHA256), 0);
  ByteString digest;
  ASSERT_EQ(sha.HashData(big.data(), 70000, digest), 0);
  EXPECT_EQ(test::Hex(digest), "fc19ebda97ac5a2b3f361edab6da00f3b3d7c4261c89e0b8014196b7ca043fba");
  // The state moves on after each step, so these bytes also depend on how the long request was
  // divided, not only on its output.
  uint8_t next[16];
  ASSERT_EQ(drbg.Generate(next, 0, 16), 0);
  EXPECT_EQ(test::ToHex(next, 16), "527ca9ff602c9865127c007226d5d2fc");
}

TEST(HashDRBG, ReseedWithGivenEntropy) {
  Bytes entropy(32), fresh(32);
  // The entropy is 00 to 1f and the fresh entropy 20 to 3f, in hex, so a reseed that ignored the
  // new bytes would give other output.
  for (int i = 0; i < 32; ++i) entropy[i] = static_cast<uint8_t>(i), fresh[i] = 32 + i;
  HashDRBG drbg;
  ASSERT_EQ(drbg.InstantiateWithEntropy(kHashSHA256, entropy.data(), 32, nullptr, 0, nullptr, 0),
            0);
  // The additional input comes first and the entropy second.
  ASSERT_EQ(drbg.Reseed(reinterpret_cast<const uint8_t*>("add"), 3, fresh.data(), 32), 0);
  uint8_t out[32];
  ASSERT_EQ(drbg.Generate(out, 0, 32), 0);
  EXPECT_EQ(test::ToHex(out, 32),
            "579b4897b8a454753c03826f7744b1cdca910bdab3bb387baa2c2a9efc0b5896");
}

TEST(HashDRBG, UninstantiatedGeneratesNothing) {
  HashDRBG drbg;
  uint8_t out[4] = {1, 2, 3, 4};
  // The call must fail without writing over the caller's buffer.
  EXPECT_EQ(drbg.Generate(out, 0, 4), kResultNoRandomSource);
  EXPECT_EQ(out[0], 1);
}

TEST(RandomSource, AddBytesBigEndian) {
  uint8_t a[2] = {0xFF, 0xFF};
  const uint8_t one = 1;
  // FFFF + 1 is 10000 in hex; the carry out of the first byte is dropped, so the sum wraps to zero
  // within the array's width.
  AddBytesBigEndian(a, 2, &one, 1);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 0);
  uint8_t b[3] = {0x00, 0xFF, 0xFE};
  const uint8_t addend[2] = {0x01, 0x03};
  // The shorter addend is aligned at the last byte. 00FFFE + 0103 gives 010101: FE + 03 leaves 01
  // and carries, FF + 01 + 1 leaves 01 and carries again, and that carry reaches the byte the
  // addend does not cover.
  AddBytesBigEndian(b, 3, addend, 2);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(b[2], 0x01);
}

TEST(RandomSource, FillsAndDiffers) {
  test::EnsureCryptoApis();
  ByteString a, b;
  ASSERT_EQ(GetRandomBytes(16, a), 0);
  ASSERT_EQ(GetRandomBytes(16, b), 0);
  EXPECT_EQ(a.Length(), 16);
  EXPECT_NE(test::Hex(a), test::Hex(b));
  uint8_t untouched[4] = {7, 7, 7, 7};
  // A count of zero succeeds and writes nothing.
  EXPECT_EQ(FillRandom(untouched, 0, 0), 0);
  EXPECT_EQ(untouched[0], 7);
  uint8_t buffer[8] = {};
  // Offset 4 and count 4 fill the second half only. The OR below is zero only if all four bytes
  // before the offset stayed zero.
  ASSERT_EQ(FillRandom(buffer, 4, 4), 0);
  EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
}

TEST(RandomSource, LegacyContainerNotOpenedWhenTheSystemGeneratorWorks) {
  test::EnsureCryptoApis();
  RandomSource source;
  uint8_t buffer[32];
  ASSERT_EQ(source.Generate(buffer, 0, 32), 0);
  // Asked for after a successful Generate, and checked for null before the next line uses it.
  ASSERT_NE(source.SystemGenerator(), nullptr);
  EXPECT_FALSE(source.SystemGenerator()->HoldsLegacyContext());
}

TEST(RandomSource, FailsWithoutAnySystemGenerator) {
  // The loaded functions have to go first; only then does loading again with the libraries marked
  // missing leave no generator.
  plat::UnloadCryptoApis();
  plat::SetCryptoLibrariesMissing(true);
  plat::LoadCryptoApis();
  RandomSource source;
  uint8_t buffer[16] = {};
  const int result = source.Generate(buffer, 0, 16);
  // Restored before the result is examined, so the real functions are back for the rest of this
  // test and for later ones.
  plat::SetCryptoLibrariesMissing(false);
  plat::LoadCryptoApis();
  EXPECT_EQ(result, kResultNoRandomSource);
  EXPECT_STREQ(kNoRandomSourceText, "No system random number generator is available.");
  // The same source works once the functions are back, so a failure is not remembered.
  uint8_t again[16];
  EXPECT_EQ(source.Generate(again, 0, 16), 0);
}

// A stand-in for the system's generators: BCryptGenRandom fails, the key container exists only
// after CRYPT_NEWKEYSET, and CryptGenRandom fills with 0xA5.
struct FakeCalls {
  std::vector<uint32_t> acquireFlags;
  std::string container;
  uint32_t providerType = 0;
  int released = 0;
} g_fake;

// 0xC0000001 is negative as an NTSTATUS, which means failure, and so pushes OSRandom on to the
// legacy functions.
plat::NtStatus TAVREL_SYSAPI FailingGenRandom(plat::BcryptHandle, uint8_t*, uint32_t, uint32_t) {
  return static_cast<plat::NtStatus>(0xC0000001);
}
int TAVREL_SYSAPI FakeAcquire(plat::LegacyProvider* context, const char* container, const char*,
                              uint32_t type, uint32_t flags) {
  g_fake.acquireFlags.push_back(flags);
  g_fake.container = container ? container : "";
  g_fake.providerType = type;
  // Only flag 8, CRYPT_NEWKEYSET, succeeds. Opening an existing container with flags 0 fails and
  // leaves the context unset.
  if (flags != 8) return 0;
  *context = 77;
  return 1;
}
int TAVREL_SYSAPI FakeRelease(plat::LegacyProvider context, uint32_t) {
  // Counts only a release of the handle 77 that FakeAcquire gave out.
  g_fake.released += context == 77;
  return 1;
}
int TAVREL_SYSAPI FakeGenRandom(plat::LegacyProvider, uint32_t count, uint8_t* out) {
  std::memset(out, 0xA5, count);
  return 1;
}

TEST(RandomSource, LegacyContainerIsCreatedWhenOpeningItFails) {
  // A copy of the whole table, put back in one assignment at the end.
  const plat::RandomFunctions saved = plat::RandomTable();
  plat::RandomTable().BCryptGenRandom = FailingGenRandom;
  plat::RandomTable().CryptAcquireContextA = FakeAcquire;
  plat::RandomTable().CryptReleaseContext = FakeRelease;
  plat::RandomTable().CryptGenRandom = FakeGenRandom;
  // The record is global, so it is cleared in case the test is repeated in the same process.
  g_fake = FakeCalls();
  {
    // The inner scope destroys os while the fakes are still installed. Its release of the handle
    // is therefore counted by FakeRelease and never reaches the real function.
    OSRandom os;
    uint8_t buffer[6] = {};
    // Four bytes from offset 2 cover indexes 2 to 5, so index 1 must stay zero.
    EXPECT_EQ(os.Generate(buffer, 2, 4), 0);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 0xA5);
    EXPECT_EQ(buffer[5], 0xA5);
    EXPECT_TRUE(os.HoldsLegacyContext());
    EXPECT_EQ(os.Generate(buffer, 0, 6), 0);  // the context is kept
  }
  plat::RandomTable() = saved;
  // Two attempts in all for two Generate calls: the first call tries to open with flags 0 and then
  // creates with 8, and the second adds none.
  ASSERT_EQ(g_fake.acquireFlags.size(), 2u);
  EXPECT_EQ(g_fake.acquireFlags[0], 0u);
  EXPECT_EQ(g_fake.acquireFlags[1], 8u);
  EXPECT_EQ(g_fake.container, "_KSV_RNG_");
  EXPECT_EQ(g_fake.providerType, 1u);
  EXPECT_EQ(g_fake.released, 1);
}

TEST(RandomSource, DRBGSelectedServesAndIsThreadSafe) {
  test::EnsureCryptoApis();
  // The selection is process-wide, so it is made before the source exists and undone below.
  SelectRandomGenerator(RandomGenerator::kHashDRBG);
  RandomSource source;
  std::vector<std::thread> threads;
  // Each thread writes only to its own 64-byte element and the vector is never resized, so the
  // results need no lock.
  std::vector<Bytes> results(8, Bytes(64));
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each round overwrites the last, so only the 50th output of each thread is compared.
      for (int i = 0; i < 50; ++i) EXPECT_EQ(source.Generate(results[t].data(), 0, 64), 0);
    });
  for (auto& t : threads) t.join();
  // Switched back only after all threads have joined, so none is still drawing when the generator
  // changes.
  SelectRandomGenerator(RandomGenerator::kOperatingSystem);
  std::set<std::string> distinct;
  for (const Bytes& r : results) distinct.insert(test::ToHex(r));
  // Two threads served from the same generator state would produce equal outputs and make the set
  // smaller than eight.
  EXPECT_EQ(distinct.size(), results.size());
}

}  // namespace
}  // namespace tavrel

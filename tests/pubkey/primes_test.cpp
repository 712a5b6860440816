// The probable-prime test against the Wycheproof vectors and openssl, the prime searches, and
// the two hash steps of the deterministic generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "crypto/hash/hash_ids.h"
#include "crypto/hash_drbg.h"
#include "crypto/random_source.h"
#include "platform/cng_functions.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/prime_search.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel {
namespace {

using test::Hex;
using test::ToHex;

// The next quoted value after key at or after pos.
std::string JsonText(const std::string& json, const std::string& key, size_t& pos) {
  pos = json.find(test::Cat("\"", key, "\""), pos);
  if (pos == std::string::npos) return "";
  const size_t open = json.find('"', json.find(':', pos) + 1);
  const size_t close = json.find('"', open + 1);
  pos = close + 1;
  return json.substr(open + 1, close - open - 1);
}

TEST(Primality, WycheproofVectors) {
  std::string json;
  ASSERT_TRUE(
      test::ReadFile(test::VectorPath("wycheproof/testvectors_v1/primality_test.json"), json));
  RandomSource source;
  int checked = 0;
  for (size_t pos = 0;;) {
    const std::string value = JsonText(json, "value", pos);
    if (pos == std::string::npos) break;
    const std::string result = JsonText(json, "result", pos);
    const auto bytes = test::HexBytes(value);
    BigInteger n;
    ASSERT_EQ(n.FromSignedBytes(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    const bool prime = n.IsProbablePrime(100, &source);
    // "acceptable" marks negatives of primes, which are not prime here.
    EXPECT_EQ(prime, result == "valid") << value << " " << result;
    ++checked;
  }
  EXPECT_EQ(checked, 317);
}

TEST(Primality, SmallNumbersAndPseudoprimes) {
  RandomSource source;
  EXPECT_TRUE(BigInteger(2).IsProbablePrime(50, &source));
  EXPECT_TRUE(BigInteger(3).IsProbablePrime(50, nullptr));
  for (int64_t n : {0, 1, -2, -3, -7, 4, 9})
    EXPECT_FALSE(BigInteger(n).IsProbablePrime(50, &source)) << n;
  // Carmichael numbers, strong pseudoprimes to several bases, and a large Carmichael number
  // made to pass rounds of Miller-Rabin with small bases.
  for (const char* composite :
       {"231", "a051", "bfa17dc7", "351591274f9af9fb",
        "51000000000013956c000000019409bd4000000ada9e6b99" /* (6k+1)(12k+1)(18k+1) */}) {
    const BigInteger n = Hex(composite);
    EXPECT_FALSE(n.IsProbablePrime(1, &source)) << composite;
  }
  // One Miller-Rabin round is enough for a prime, whatever the certainty.
  EXPECT_TRUE(Hex("ffffffffffffffc5").IsProbablePrime(0, &source));
}

TEST(Primality, AgreesWithOpenssl) {
  RandomSource source;
  std::string numbers;
  std::vector<std::pair<std::string, bool>> ours;
  for (int32_t bits = 64; bits <= 2048; bits += bits < 512 ? 64 : 512) {
    for (int k = 0; k < 4; ++k) {
      BigInteger n;
      if (k == 0) {
        ASSERT_EQ(BigInteger::RandomPrime(bits, 40, source, n), 0);
        EXPECT_EQ(n.BitLength(), bits);
      } else {
        ASSERT_EQ(BigInteger::RandomBits(bits, source, n), 0);
        if (k == 1 && !n.IsOdd()) {
          ASSERT_EQ(n.Add(BigInteger::One(), n), 0);
        }
        if (k == 3) {
          // A product of two primes.
          BigInteger p, q;
          ASSERT_EQ(BigInteger::RandomPrime(bits / 2, 20, source, p), 0);
          ASSERT_EQ(BigInteger::RandomPrime(bits / 2, 20, source, q), 0);
          ASSERT_EQ(p.Multiply(q, n), 0);
        }
      }
      ours.emplace_back(ToHex(n), n.IsProbablePrime(100, &source));
      numbers += ToHex(n) + "\n";
    }
  }
  const std::string dir = test::PeerTempDir(test::CurrentTestName());
  {
    FILE* f = std::fopen((dir + "/numbers.txt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(numbers.data(), 1, numbers.size(), f);
    std::fclose(f);
  }
  const std::string peerDir = test::PeerPath(dir);
  ASSERT_EQ(test::RunPeerCommand(test::Cat("while read n; do openssl prime -hex $n; done < ",
                                           peerDir, "/numbers.txt > ", peerDir, "/answers.txt")),
            0);
  std::string answers;
  ASSERT_TRUE(test::ReadFile(dir + "/answers.txt", answers));
  std::istringstream in(answers);
  size_t i = 0;
  for (std::string line; std::getline(in, line); ++i) {
    ASSERT_LT(i, ours.size());
    const bool theirs = line.find("is not prime") == std::string::npos;
    EXPECT_EQ(ours[i].second, theirs) << ours[i].first << ": " << line;
  }
  EXPECT_EQ(i, ours.size());
}

TEST(PrimeSearch, RandomPrimeHasTheSize) {
  RandomSource source;
  for (int32_t bits : {2, 3, 16, 63, 64, 65, 100, 256, 512}) {
    BigInteger p;
    ASSERT_EQ(BigInteger::RandomPrime(bits, 30, source, p), 0);
    EXPECT_EQ(p.BitLength(), bits);
    EXPECT_TRUE(p.IsProbablePrime(30, &source));
  }
}

TEST(PrimeSearch, CongruentPrimesMeetTheirResidue) {
  RandomSource source;
  struct Case {
    const char* start;
    const char* end;
    int64_t r, m;
  } cases[] = {
      {"100000000000000000000", "100000000000000ffffff", 1, 65537},
      {"100000000000000000000", "100000000000000ffffff", 3, 4},
      {"8000000000000000000000000000", "80000000000000000000ffffffff", 5, 1},
      {"3", "100", 1, 2},
  };
  for (const Case& c : cases) {
    BigInteger x = Hex(c.start);
    const BigInteger end = Hex(c.end), r(c.r), m(c.m);
    int error = 0;
    ASSERT_TRUE(FindCongruentPrime(x, end, r, m, &error)) << c.start << " " << error;
    EXPECT_GE(x.Compare(Hex(c.start)), 0);
    EXPECT_LE(x.Compare(end), 0);
    EXPECT_TRUE(x.IsOdd());
    EXPECT_TRUE(x.IsProbablePrime(40, &source));
    BigInteger residue, expected;
    ASSERT_EQ(x.Mod(m, residue), 0);
    ASSERT_EQ(r.Mod(m, expected), 0);
    EXPECT_TRUE(residue.Equals(expected)) << ToHex(x);
  }
  // The first of the range, when the range starts at a small prime of the sieve table.
  BigInteger small(3);
  ASSERT_TRUE(FindCongruentPrime(small, BigInteger(100), BigInteger(1), BigInteger(2)));
  EXPECT_EQ(ToHex(small), "3");
  BigInteger seven(7);
  ASSERT_TRUE(FindCongruentPrime(seven, BigInteger(100), BigInteger(1), BigInteger(6)));
  EXPECT_EQ(ToHex(seven), "7");
  // None in the range.
  BigInteger none(24);
  EXPECT_FALSE(FindCongruentPrime(none, BigInteger(28), BigInteger(1), BigInteger(2)));
  // Ranges longer than one sieve window are searched to their end.
  BigInteger far = Hex("10000000000000000000000000000000000");
  BigInteger farEnd = Hex("10000000000000000000000000000000000");
  ASSERT_EQ(farEnd.Add(BigInteger(int64_t{1} << 40), farEnd), 0);
  ASSERT_TRUE(FindCongruentPrime(far, farEnd, BigInteger(1), BigInteger(int64_t{1} << 24)));
  EXPECT_TRUE(far.IsProbablePrime(40, &source));

  for (int i = 0; i < 4; ++i) {
    const BigInteger lo = Hex("100000000000000000000000000000000"),
                     hi = Hex("1ffffffffffffffffffffffffffffffff");
    BigInteger prime;
    ASSERT_TRUE(FindRandomCongruentPrime(lo, hi, BigInteger(1), BigInteger(4), source, prime));
    EXPECT_GE(prime.Compare(lo), 0);
    EXPECT_LE(prime.Compare(hi), 0);
    EXPECT_EQ(prime.GetWord(0) & 3, 1u);
    EXPECT_TRUE(prime.IsProbablePrime(40, &source));
  }
  // A range holding exactly one such prime.
  BigInteger only;
  ASSERT_TRUE(FindRandomCongruentPrime(BigInteger(90), BigInteger(100), BigInteger(1),
                                       BigInteger(2), source, only));
  EXPECT_EQ(ToHex(only), "61");
}

// The random starts are uniform over the range (RSA's primes are not drawn from its top part
// alone), and a range whose upper part holds no such prime still ends: the sixteenth try
// searches the range from its start.
TEST(PrimeSearch, RandomStartsCoverTheRangeAndTheSearchEnds) {
  RandomSource source;
  BigInteger prime;
  ASSERT_TRUE(FindRandomCongruentPrime(BigInteger(100), BigInteger(126), BigInteger(1),
                                       BigInteger(2), source, prime));
  EXPECT_GE(prime.Compare(BigInteger(100)), 0);
  EXPECT_LE(prime.Compare(BigInteger(126)), 0);
  EXPECT_TRUE(prime.IsProbablePrime(40, &source));
  // 64 searches in [2^12, 2^20]: a start drawn only from the top half would put every prime
  // above the middle.
  const BigInteger lo(int64_t{1} << 12), hi(int64_t{1} << 20), middle(int64_t{1} << 19);
  int lower = 0;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(FindRandomCongruentPrime(lo, hi, BigInteger(1), BigInteger(2), source, prime));
    EXPECT_GE(prime.Compare(lo), 0);
    EXPECT_LE(prime.Compare(hi), 0);
    if (prime.Compare(middle) < 0) ++lower;
  }
  EXPECT_GT(lower, 8);
  EXPECT_LT(lower, 56);
}

// Without any system generator the tests and searches stop with its code instead of calling
// every candidate composite.
TEST(PrimeSearch, AFailingRandomSourceEndsTheSearch) {
  RandomSource source;
  const BigInteger prime = Hex("ffffffffffffffffffffffffffffff61");
  plat::UnloadCryptoApis();
  plat::SetCryptoLibrariesMissing(true);
  plat::LoadCryptoApis();
  int error = 0;
  const bool answer = prime.IsProbablePrime(20, &source, &error);
  BigInteger p;
  const int generated = BigInteger::RandomPrime(256, 20, source, p);
  BigInteger x = Hex("100000000000000000000");
  int searchError = 0;
  const bool found = FindCongruentPrime(x, Hex("100000000000000ffffff"), BigInteger(1),
                                        BigInteger(2), &searchError);
  plat::SetCryptoLibrariesMissing(false);
  plat::LoadCryptoApis();
  EXPECT_FALSE(answer);
  EXPECT_EQ(error, kResultNoRandomSource);
  EXPECT_EQ(generated, kResultNoRandomSource);
  EXPECT_FALSE(found);
  EXPECT_EQ(searchError, kResultNoRandomSource);
  EXPECT_TRUE(prime.IsProbablePrime(20, &source, &error));
  EXPECT_EQ(error, 0);
}

TEST(PrimeSearch, SmallPrimeTables) {
  const uint16_t* primes = PrimeRangeSearch::SmallPrimes();
  EXPECT_EQ(primes[0], 1);
  EXPECT_EQ(primes[1], 3);
  EXPECT_EQ(primes[PrimeRangeSearch::kSmallPrimeCount - 1], 32719);
  const PrimeSieveTable& small = PrimeSieveTable::Small();
  int32_t count = 0;
  for (int32_t i = 0; i < small.Bits(); ++i)
    if (!small.Get(i)) ++count;
  // The odd primes below 19200.
  EXPECT_EQ(count, 2175);
}

TEST(HashDRBGSteps, MatchTheReference) {
  const auto lines = test::ReferenceLines("hash_drbg_steps.py");
  ASSERT_EQ(lines.size(), 3u);
  const uint32_t ids[] = {kHashSHA256, kHashSHA512, kHashSHA1};
  for (size_t i = 0; i < 3; ++i) {
    const auto f = test::Split(lines[i]);
    HashDRBG drbg;
    const auto entropy =
        test::HexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const auto nonce = test::HexBytes("808182838485868788898a8b8c8d8e8f");
    ASSERT_EQ(drbg.InstantiateWithEntropy(ids[i], entropy.data(), 32, nonce.data(), 16,
                                          reinterpret_cast<const uint8_t*>("personal"), 8),
              0);
    EXPECT_EQ(test::BytesHex(drbg.V()), f[1]) << f[0];
    uint8_t out[100];
    ASSERT_EQ(drbg.HashGen(out, 100), 0);
    EXPECT_EQ(test::BytesHex(out, 100), f[2]) << f[0];
    EXPECT_EQ(test::BytesHex(drbg.V()), f[1]) << "HashGen leaves V";
    ByteString derived;
    const char input[] = "some input to derive from";
    ASSERT_EQ(drbg.HashDF(reinterpret_cast<const uint8_t*>(input), 25, derived), 0);
    EXPECT_EQ(test::BytesHex(derived), f[3]) << f[0];
  }
}

}  // namespace
}  // namespace tavrel

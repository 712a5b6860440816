/*
 * Checks ML-KEM against vector lines, against its own round trips and against two peer
 * implementations. The vector tests go through RunVectorLines, which chooses the operation by a
 * line's first field and compares result code and hex output; they pass seeds and messages in, so
 * the output is reproducible. The service tests let the library draw its own randomness, so they
 * compare outputs with each other and with the expected sizes and result codes. The peer tests
 * hand keys and ciphertexts across on command lines and need both sides to reach the same shared
 * secret.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/random_source.h"
#include "platform/cng_functions.h"
#include "pubkey/mlkem/mlkem.h"
#include "pubkey/mlkem/mlkem_internal.h"
#include "pubkey/pubkey_test_support.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::BytesHex;
using test::HexBytes;

// A lone "-" stands for an empty field, so an empty input keeps its place in the line and the
// later indices do not shift.
std::vector<uint8_t> Field(const std::string& text) {
  return text == "-" ? std::vector<uint8_t>() : HexBytes(text);
}

// EXPECT rather than ASSERT, because gtest's fatal assertions can stand only in functions
// returning void. A bad set is reported and the parameters are still returned.
MLKEMParams ParamsOf(const std::string& set) {
  MLKEMParams p;
  EXPECT_EQ(p.Init(std::stoi(set)), 0);
  return p;
}

// Empty input becomes (nullptr, 0), so the vectors with empty fields also exercise a null pointer
// with zero length.
const uint8_t* Ptr(const std::vector<uint8_t>& v) {
  return v.empty() ? nullptr : v.data();
}
int32_t Len(const std::vector<uint8_t>& v) {
  return static_cast<int32_t>(v.size());
}

// Runs every line of one collection, counting the cases run.
void RunVectorLines(const std::string& collection, int& cases) {
  // One case per line: the operation letter, the parameter set, inputs and outputs in hex, and the
  // expected result code last.
  const auto lines = test::ReferenceLines("mlkem/mlkem_vectors.py",
                                          test::Cat(TAVREL_SHARED_DIR, "/vectors ", collection));
  // The count is an out parameter because the ASSERTs below need a void function. A failed one
  // returns early, leaving the number of cases reached so far.
  cases = 0;
  for (const std::string& line : lines) {
    const auto f = test::Split(line);
    // Cut to 120 characters because a line carries whole keys: an 800-byte key alone is 1600 hex
    // digits.
    SCOPED_TRACE(line.substr(0, 120));
    const MLKEMParams p = ParamsOf(f[1]);
    const int expected = std::stoi(f.back());
    ++cases;
    if (f[0] == "G") {
      const auto seed = Field(f[2]);
      ByteString dk, ek;
      ASSERT_EQ(MLKEMKeyGen(p, Ptr(seed), Len(seed), dk, ek), expected);
      EXPECT_EQ(BytesHex(ek), f[3]);
      EXPECT_EQ(BytesHex(dk), f[4]);
    } else if (f[0] == "E") {
      const auto ek = Field(f[2]), m = Field(f[3]);
      ByteString c, k;
      ASSERT_EQ(MLKEMEncaps(p, Ptr(ek), Len(ek), Ptr(m), Len(m), c, k), expected);
      // Outputs are compared on success alone; a refused input is judged by its result code.
      if (expected == 0) {
        EXPECT_EQ(BytesHex(c), f[4]);
        EXPECT_EQ(BytesHex(k), f[5]);
      }
    } else if (f[0] == "D") {
      const auto dk = Field(f[2]), c = Field(f[3]);
      ByteString k;
      ASSERT_EQ(MLKEMDecaps(p, Ptr(dk), Len(dk), Ptr(c), Len(c), k), expected);
      if (expected == 0) {
        EXPECT_EQ(BytesHex(k), f[4]);
      }
    } else {
      // A T line generates a key pair from a seed (f[2]) and decapsulates the ciphertext in f[4]
      // with it. f[3] is the encapsulation key, or "-" where the line gives none, and f[5] the
      // shared secret.
      ASSERT_EQ(f[0], "T");
      const auto seed = Field(f[2]), c = Field(f[4]);
      ByteString dk, ek, k;
      const int generated = MLKEMKeyGen(p, Ptr(seed), Len(seed), dk, ek);
      // A bad seed has to be refused by key generation, and the case ends there. Any other
      // expected code belongs to decapsulation, so generation must succeed first.
      if (expected == kResultMLKEMBadSeed) {
        EXPECT_EQ(generated, expected);
        continue;
      }
      ASSERT_EQ(generated, 0);
      if (f[3] != "-") {
        EXPECT_EQ(BytesHex(ek), f[3]);
      }
      ASSERT_EQ(MLKEMDecaps(p, dk.Bytes(), dk.Length(), Ptr(c), Len(c), k), expected);
      if (expected == 0) {
        EXPECT_EQ(BytesHex(k), f[5]);
      }
    }
  }
}

// Returns the count so that a test can put a floor under it.
int CountVectorCases(const std::string& collection) {
  int cases = 0;
  RunVectorLines(collection, cases);
  return cases;
}

TEST(MLKEMVectors, WycheproofFilesPass) {
  // The floor catches a reader that yields few or no lines, which would otherwise pass with
  // nothing compared.
  EXPECT_GT(CountVectorCases("wycheproof"), 1500);
}
TEST(MLKEMVectors, ACVPKeyGenAndEncapDecapPass) {
  EXPECT_GE(CountVectorCases("acvp"), 6);
}
// Intermediate, strcmp, unlucky-sample and modulus sets (every modulus key gives 1606).
TEST(MLKEMVectors, CCTVSetsPass) {
  EXPECT_GT(CountVectorCases("cctv"), 2500);
}

TEST(MLKEMParams, SetsAndSizes) {
  // The sizes follow from k, du and dv: ek = 384k + 32, dk = 768k + 96, ct = 32(k*du + dv). For
  // set 512 that is 384*2 + 32 = 800, 768*2 + 96 = 1632 and 32*(2*10 + 4) = 768.
  struct Case {
    int32_t set, k, du, dv, eta1, ek, dk, ct;
  } cases[] = {{512, 2, 10, 4, 3, 800, 1632, 768},
               {768, 3, 10, 4, 2, 1184, 2400, 1088},
               {1024, 4, 11, 5, 2, 1568, 3168, 1568}};
  for (const Case& c : cases) {
    MLKEMParams p;
    ASSERT_EQ(p.Init(c.set), 0);
    EXPECT_EQ(p.k, c.k);
    EXPECT_EQ(p.du, c.du);
    EXPECT_EQ(p.dv, c.dv);
    EXPECT_EQ(p.eta1, c.eta1);
    EXPECT_EQ(p.eta2, 2);
    EXPECT_EQ(p.ekSize, c.ek);
    EXPECT_EQ(p.dkSize, c.dk);
    EXPECT_EQ(p.ctSize, c.ct);
  }
  MLKEMParams p;
  EXPECT_EQ(p.Init(769), kResultMLKEMBadParameterSet);
  ByteString dk, ek;
  EXPECT_EQ(MLKEMGenerateKeyPair(256, dk, ek), kResultMLKEMBadParameterSet);
}

// The own path: the set follows from the key length; a flipped bit yields the rejection secret.
TEST(MLKEMService, RoundTripsAndRejectsByLength) {
  for (int32_t set : {512, 768, 1024}) {
    SCOPED_TRACE(set);
    MLKEMParams p;
    ASSERT_EQ(p.Init(set), 0);
    ByteString dk, ek, c, k1, k2, k3;
    ASSERT_EQ(MLKEMGenerateKeyPair(set, dk, ek), 0);
    ASSERT_EQ(ek.Length(), p.ekSize);
    ASSERT_EQ(dk.Length(), p.dkSize);
    ASSERT_EQ(MLKEMEncapsulate(ek.Bytes(), ek.Length(), c, k1), 0);
    EXPECT_EQ(c.Length(), p.ctSize);
    EXPECT_EQ(k1.Length(), 32);
    ASSERT_EQ(MLKEMDecapsulate(dk.Bytes(), dk.Length(), c.Bytes(), c.Length(), k2), 0);
    EXPECT_TRUE(k1.Equals(k2));
    // A changed ciphertext of the right length still returns 0; the mismatch shows in the
    // different secret, not in the result code.
    c.Bytes()[17] ^= 0x08;
    ASSERT_EQ(MLKEMDecapsulate(dk.Bytes(), dk.Length(), c.Bytes(), c.Length(), k3), 0);
    EXPECT_EQ(k3.Length(), 32);
    EXPECT_FALSE(k1.Equals(k3));
    ByteString again;
    ASSERT_EQ(MLKEMDecapsulate(dk.Bytes(), dk.Length(), c.Bytes(), c.Length(), again), 0);
    EXPECT_TRUE(again.Equals(k3));  // the rejection secret is deterministic
  }
  ByteString dk, ek, c, k;
  ASSERT_EQ(MLKEMGenerateKeyPair(768, dk, ek), 0);
  ASSERT_EQ(MLKEMEncapsulate(ek.Bytes(), ek.Length(), c, k), 0);
  // Each length is one off a valid one: 1183 against 1184 for set 768, 1633 against 1632 for set
  // 512, 1089 against 1088. The last must be judged before the bytes are read, since c holds 1088.
  EXPECT_EQ(MLKEMEncapsulate(ek.Bytes(), 1183, c, k), kResultMLKEMBadEncapsulationKey);
  EXPECT_EQ(MLKEMDecapsulate(dk.Bytes(), 1633, c.Bytes(), c.Length(), k),
            kResultMLKEMBadDecapsulationKey);
  EXPECT_EQ(MLKEMDecapsulate(dk.Bytes(), dk.Length(), c.Bytes(), 1089, k),
            kResultMLKEMBadCiphertext);
  // A first coefficient encoding 3329 (0xD01).
  ek.Bytes()[0] = 0x01;
  // Coefficients are packed as 12 bits, low byte first: 0x01 plus 0x0D << 8 is 0xD01, or 3329, one
  // above the largest valid value. The high nibble belongs to the second coefficient and is kept.
  ek.Bytes()[1] = static_cast<uint8_t>((ek.Bytes()[1] & 0xF0) | 0x0D);
  EXPECT_EQ(MLKEMEncapsulate(ek.Bytes(), ek.Length(), c, k), kResultMLKEMKeyOutOfRange);
  // Outputs may alias nothing of the inputs; a null key is refused by length.
  EXPECT_EQ(MLKEMEncapsulate(nullptr, 0, c, k), kResultMLKEMBadEncapsulationKey);
}

TEST(MLKEMService, DamagedDecapsulationKeysAreRefused) {
  ByteString dk, ek, c, k;
  ASSERT_EQ(MLKEMGenerateKeyPair(512, dk, ek), 0);
  ASSERT_EQ(MLKEMEncapsulate(ek.Bytes(), ek.Length(), c, k), 0);
  // For set 512 the key is s (768 bytes), the embedded ek (800), its hash (32) and z (32), which
  // is where the offsets below come from.
  struct Case {
    int32_t offset;
    int expected;
  } cases[] = {
      {2, kResultMLKEMSecretOutOfRange},              // the second s coefficient raised above 0xF00
      {768 + 800 + 5, kResultMLKEMSecretOutOfRange},  // stored hash
      {768 + 10, kResultMLKEMSecretOutOfRange},       // embedded ek no longer matches its hash
  };
  for (const Case& cs : cases) {
    ByteString damaged(dk.Bytes(), dk.Length());
    damaged.Bytes()[cs.offset] |= 0xF0;
    // Where the upper four bits were already set, the OR changes nothing, so a low bit is flipped
    // instead: 0xF7 becomes 0xF6. Without this the undamaged key would be tested now and then.
    if (damaged.Bytes()[cs.offset] == dk.Bytes()[cs.offset]) damaged.Bytes()[cs.offset] ^= 0x01;
    ByteString out;
    EXPECT_EQ(MLKEMDecapsulate(damaged.Bytes(), damaged.Length(), c.Bytes(), c.Length(), out),
              cs.expected)
        << cs.offset;
  }
}

// Python's cryptography (OpenSSL's ML-KEM inside), on the first python3 on PATH.
TEST(MLKEMPeer, InteroperatesWithPythonCryptography) {
  test::PeerDir dir(test::CurrentTestName());
  // Set 512 has no run here; the Noble test below covers it.
  for (int32_t set : {768, 1024}) {
    SCOPED_TRACE(set);
    ByteString dk, ek, c, k;
    ASSERT_EQ(MLKEMGenerateKeyPair(set, dk, ek), 0);
    const std::string script = test::Cat(TAVREL_SOURCE_DIR, "/tests/pubkey/mlkem/mlkem_peer.py");
    // The peer encapsulates to our key; we decapsulate.
    auto lines = test::PeerLines(
        dir, test::Cat("python3 ", script, " encaps ", std::to_string(set), " ", BytesHex(ek)));
    // The ciphertext comes first, then the peer's shared secret. The count is fatal because both
    // lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    const auto peerCiphertext = HexBytes(lines[0]);
    ASSERT_EQ(
        MLKEMDecapsulate(dk.Bytes(), dk.Length(), peerCiphertext.data(), Len(peerCiphertext), k),
        0);
    EXPECT_EQ(BytesHex(k), lines[1]);
    // The peer makes a key; we encapsulate and it decapsulates.
    lines = test::PeerLines(dir, test::Cat("python3 ", script, " keygen ", std::to_string(set)));
    ASSERT_EQ(lines.size(), 2u);
    // The peer prints its seed, then its encapsulation key. The seed goes back to it in the decaps
    // call, so it keeps no state between runs.
    const auto peerKey = HexBytes(lines[1]);
    // Our key generation from the peer's seed gives the peer's key.
    const auto peerSeed = HexBytes(lines[0]);
    MLKEMParams p;
    ASSERT_EQ(p.Init(set), 0);
    ByteString ownDk, ownEk;
    ASSERT_EQ(MLKEMKeyGen(p, peerSeed.data(), Len(peerSeed), ownDk, ownEk), 0);
    EXPECT_EQ(BytesHex(ownEk), lines[1]);
    ASSERT_EQ(MLKEMEncapsulate(peerKey.data(), Len(peerKey), c, k), 0);
    const auto answer =
        test::PeerLines(dir, test::Cat("python3 ", script, " decaps ", std::to_string(set), " ",
                                       lines[0], " ", BytesHex(c)));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], BytesHex(k));
  }
}

// @noble/post-quantum (pinned), for all three sets: the same keys from the same seed, and
// encapsulations both ways.
TEST(MLKEMPeer, InteroperatesWithNoble) {
  test::PeerDir dir(test::CurrentTestName());
  const std::string script =
      test::Cat("node ", TAVREL_SOURCE_DIR, "/tests/pubkey/mlkem/mlkem_noble.mjs ");
  for (int32_t set : {512, 768, 1024}) {
    SCOPED_TRACE(set);
    const std::string name = std::to_string(set);
    MLKEMParams p;
    ASSERT_EQ(p.Init(set), 0);
    uint8_t seed[64];
    // A fresh seed on each run: both sides derive their keys from it, so the comparison holds for
    // any value.
    ASSERT_EQ(FillRandom(seed, 0, 64), 0);
    auto lines = test::PeerLines(dir, test::Cat(script, "keygen ", name, " ", BytesHex(seed, 64)));
    ASSERT_EQ(lines.size(), 2u);
    ByteString dk, ek, c, k, k2;
    ASSERT_EQ(MLKEMKeyGen(p, seed, 64, dk, ek), 0);
    // Equal decapsulation keys show the same layout on both sides, which lets the peer decapsulate
    // below with dk as we encoded it.
    EXPECT_EQ(BytesHex(dk), lines[0]);
    EXPECT_EQ(BytesHex(ek), lines[1]);
    lines = test::PeerLines(dir, test::Cat(script, "encaps ", name, " ", BytesHex(ek)));
    ASSERT_EQ(lines.size(), 2u);
    const auto ct = HexBytes(lines[0]);
    ASSERT_EQ(MLKEMDecapsulate(dk.Bytes(), dk.Length(), ct.data(), Len(ct), k), 0);
    EXPECT_EQ(BytesHex(k), lines[1]);
    ASSERT_EQ(MLKEMEncapsulate(ek.Bytes(), ek.Length(), c, k2), 0);
    lines = test::PeerLines(
        dir, test::Cat(script, "decaps ", name, " ", BytesHex(dk), " ", BytesHex(c)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], BytesHex(k2));
  }
}

}  // namespace
}  // namespace tavrel

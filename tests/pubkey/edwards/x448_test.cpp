/*
 * Checks X448 against published vectors, the RFC iteration, Wycheproof cases and the openssl
 * command. A helper presets the 56-byte output with a marker, so the tests can tell a refused
 * length, which leaves the marker, from a small-order point, which returns an error but writes
 * zeros. The openssl test works on generated key files, reading raw keys from their ends and
 * wrapping our own public key for the exchange.
 */
#include <gtest/gtest.h>

#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"
#include "pubkey/edwards/x448.h"

namespace tavrel {
namespace {

using namespace test::edwards;

// Presets 56 bytes of 0xAA, so that a call that returns early can be told from one that stored a
// result. The output length passed on is therefore 56 in each call made through here.
int Derive(const Bytes& k, const Bytes& u, Bytes& out) {
  out.assign(56, 0xAA);
  return X448(k.data(), Len(k), u.data(), Len(u), out.data(), Len(out));
}

TEST(X448, GivesThePublishedResults) {
  auto records = test::cipher::ReadNist("pyca-vectors/asymmetric/X448/rfc7748.txt");
  // Keeps the test from passing on a file that yields no records.
  ASSERT_GE(records.size(), 2u);
  for (const auto& r : records) {
    Bytes out;
    EXPECT_EQ(0, Derive(r.Get("INPUT_SCALAR"), r.Get("INPUT_U"), out));
    EXPECT_EQ(ToHex(r.Get("OUTPUT_U")), ToHex(out)) << r.Text("COUNT");
  }
}

TEST(X448, IteratesAndExchangesAsTheRfcShows) {
  Bytes k(56, 0), u(56, 0), out;
  // The iteration starts from the X448 base point u = 5, stored little-endian in byte 0, and uses
  // the same value as the first scalar.
  k[0] = u[0] = 5;
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_EQ(0, Derive(k, u, out));
    // u takes the old scalar before k takes the result; swapping the two lines would lose the old
    // scalar.
    u = k;
    k = out;
    if (i == 1) {
      EXPECT_EQ(
          "3f482c8a9f19b01e6c46ee9711d9dc14fd4bf67af30765c2ae2b846a4d23a8cd0db897086239492c"
          "af350b51f833868b9bc2b3bca9cf4113",
          ToHex(k));
    }
  }
  EXPECT_EQ(
      "aa3b4749d55b9daf1e5b00288826c467274ce3ebbdd5c17b975e09d4af6c67cf10d087202db88286e2b7"
      "9fceea3ec353ef54faa26e219f38",
      ToHex(k));

  Bytes alice = Hex(
      "9a8f4925d1519f5775cf46b04b5800d4ee9ee8bae8bc5565d498c28dd9c9baf574a9419744897391006382a6f1"
      "27ab1d9ac2d8c0a598726b");
  Bytes bob = Hex(
      "1c306a7ac2a0e2e0990b294470cba339e6453772b075811d8fad0d1d6927c120bb5ee8972b0d3e21374c9c921b"
      "09d1b0366f10b65173992d");
  ByteString alicePub, bobPub;
  ASSERT_EQ(0, X448::PublicFromPrivate(FromBytes(alice), alicePub));
  ASSERT_EQ(0, X448::PublicFromPrivate(FromBytes(bob), bobPub));
  EXPECT_EQ(
      "9b08f7cc31b7e3e67d22d5aea121074a273bd2b83de09c63faa73d2c22c5d9bbc836647241d953d40c5b12da88"
      "120d53177f80e532c41fa0",
      ToHex(ToBytes(alicePub)));
  EXPECT_EQ(
      "3eb7a829b0cd20f5bcfc0b599b6feccf6da4627107bdb0d4f345b43027d8b972fc3e34fb4232a13ca706dcb57a"
      "ec3dae07bdc1c67bf33609",
      ToHex(ToBytes(bobPub)));
  Bytes s1, s2;
  // The two exchanges start from opposite private keys and must meet in the same secret.
  ASSERT_EQ(0, Derive(alice, ToBytes(bobPub), s1));
  ASSERT_EQ(0, Derive(bob, ToBytes(alicePub), s2));
  EXPECT_EQ(
      "07fff4181ac6cc95ec1c16a94a0f74d12da232ce40a77552281d282bb60c0b56fd2464c335543936521c244030"
      "85d59a449a5037514a879d",
      ToHex(s1));
  EXPECT_EQ(s1, s2);
}

TEST(X448, WycheproofCases) {
  auto doc = test::cipher::ReadWycheproof("x448_test.json");
  int count = 0;
  for (const auto& group : doc["testGroups"].items) {
    for (const auto& t : group["tests"].items) {
      ++count;
      bool zero = false, tooLong = false;
      for (const auto& f : t["flags"].items) {
        zero |= f.text == "ZeroSharedSecret";
        tooLong |= f.text == "PublicKeyTooLong";
      }
      Bytes out;
      int rc = Derive(t["private"].HexBytes(), t["public"].HexBytes(), out);
      if (tooLong) {
        EXPECT_EQ(kEdwardsBadLength, rc) << t["tcId"].Int();
        // A public key that is too long must leave the whole output alone, not merely return the
        // error.
        EXPECT_EQ(Bytes(56, 0xAA), out);
      } else {
        // In the zero case the code is an error, but the output must still equal the vector's
        // shared value, so the result is compared in both cases.
        EXPECT_EQ(zero ? kEdwardsZeroSecret : 0, rc) << t["tcId"].Int();
        EXPECT_EQ(ToHex(t["shared"].HexBytes()), ToHex(out)) << t["tcId"].Int();
      }
    }
  }
  // A file that parses to few or no cases fails here instead of passing empty.
  EXPECT_GT(count, 400);
}

TEST(X448, EdgeCases) {
  std::mt19937 rng(448);
  Bytes k, five(56, 0), out, ladder;
  five[0] = 5;
  // The shortcut against the ladder: u = 5 + p reaches the ladder and is the same point.
  Bytes fivePlusP(56, 0xFF);  // p + 5 = (2^224 - 1) 2^224 + 4
  // Little-endian, the lower 28 bytes hold the value 4 and the upper 28 stay 0xFF, which is 2^448
  // - 2^224 + 4. With p = 2^448 - 2^224 - 1 that is p + 5, so the bytes differ from the base point
  // while the reduced value is the same.
  std::fill(fivePlusP.begin(), fivePlusP.begin() + 28, 0);
  fivePlusP[0] = 4;
  for (int i = 0; i < 4; ++i) {
    k = RandomBytes(rng, 56);
    ASSERT_EQ(0, Derive(k, five, out));
    ASSERT_EQ(0, Derive(k, fivePlusP, ladder));
    EXPECT_EQ(ToHex(out), ToHex(ladder));
  }
  // Clamping makes the scalar a multiple of 4, enough to send the small-order points u = 0 and u =
  // 1 to zero for any k; the k used here is the last one from the loop above.
  for (int u : {0, 1}) {
    Bytes small(56, 0);
    small[0] = static_cast<uint8_t>(u);
    EXPECT_EQ(kEdwardsZeroSecret, Derive(k, small, out)) << u;
    // The 0xAA preset is gone, so the zeros were really written along with the error.
    EXPECT_EQ(Bytes(56, 0), out);
  }
  Bytes u57(57, 5), u55(55, 5);
  // One byte too many and one too few are both refused: nothing is truncated or padded to 56.
  EXPECT_EQ(kEdwardsBadLength, Derive(k, u57, out));
  EXPECT_EQ(Bytes(56, 0xAA), out);
  EXPECT_EQ(kEdwardsBadLength, Derive(k, u55, out));
  // A 57-byte scalar, the size of an Ed448 private key, is refused as well.
  EXPECT_EQ(kEdwardsBadLength, Derive(Bytes(57, 1), five, out));
  EXPECT_EQ(Bytes(56, 0xAA), out);

  ByteString pub;
  // The public-key call has its own code for a wrong key size and leaves pub empty.
  EXPECT_EQ(kEdwardsBadKeySize, X448::PublicFromPrivate(FromBytes(Bytes(57, 1)), pub));
  EXPECT_EQ(0, pub.Length());
}

TEST(X448, AgreesWithOpenSSL) {
  const std::string dir = test::PeerTempDir("x448");
  ASSERT_TRUE(OpenSSL(dir, "genpkey -algorithm X448 -outform DER -out peer.der"));
  ASSERT_TRUE(OpenSSL(dir, "pkey -inform DER -in peer.der -pubout -outform DER -out peerpub.der"));
  // In the PKCS#8 file that openssl writes, the raw private key is the last 56 bytes, so it can be
  // taken without parsing the DER.
  const Bytes peerPriv = Tail(ReadBytes(dir + "/peer.der"), 56);
  const Bytes peerPub = Tail(ReadBytes(dir + "/peerpub.der"), 56);
  ByteString derived;
  ASSERT_EQ(0, X448::PublicFromPrivate(FromBytes(peerPriv), derived));
  // Derives openssl's public key from its private key, so PublicFromPrivate is checked on a key
  // that was not made here.
  EXPECT_EQ(ToHex(peerPub), ToHex(ToBytes(derived)));

  std::mt19937 rng(2);
  const Bytes own = RandomBytes(rng, 56);
  ByteString ownPub;
  ASSERT_EQ(0, X448::PublicFromPrivate(FromBytes(own), ownPub));
  // This prefix contains fixed DER lengths and is valid only with a 56-byte key appended.
  Bytes spki = Hex("3042300506032b656f033900");
  Bytes ownPubBytes = ToBytes(ownPub);
  spki.insert(spki.end(), ownPubBytes.begin(), ownPubBytes.end());
  WriteFile(dir + "/ownpub.der", spki);
  ASSERT_TRUE(OpenSSL(dir,
                      "pkeyutl -derive -inkey peer.der -keyform DER -peerkey ownpub.der "
                      "-peerform DER -out shared.bin"));
  Bytes ours;
  // The mirror of the openssl call: our private key with the peer's public key.
  ASSERT_EQ(0, Derive(own, peerPub, ours));
  EXPECT_EQ(ToHex(ReadBytes(dir + "/shared.bin")), ToHex(ours));
}

}  // namespace
}  // namespace tavrel

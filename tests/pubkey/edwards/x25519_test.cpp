/*
 * Checks X25519 against published vectors, the RFC iteration, Wycheproof cases and the openssl
 * command, and checks its two ladder implementations against each other. Most tests go through one
 * helper that presets the output with a marker byte, so they can tell a refused call from one that
 * wrote zeros. Tests that need another output length, overlapping buffers or a particular ladder
 * call X25519 directly. The return code separates success, a bad length and an all-zero secret,
 * and the last of these still writes its output.
 */
#include <gtest/gtest.h>

#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"
#include "pubkey/edwards/x25519.h"

namespace tavrel {
namespace {

using namespace test::edwards;

// Presets 32 bytes of 0xAA before the call. A caller that still finds 0xAA after an error knows
// that nothing was written, even when it reuses a vector from an earlier call.
int Derive(const Bytes& k, const Bytes& u, Bytes& out) {
  out.assign(32, 0xAA);
  return X25519(k.data(), Len(k), u.data(), Len(u), out.data(), Len(out));
}

TEST(X25519, GivesThePublishedResults) {
  auto records = test::cipher::ReadNist("pyca-vectors/asymmetric/X25519/rfc7748.txt");
  // Without this minimum, a file that yields no records would let the loop pass without checking
  // anything.
  ASSERT_GE(records.size(), 3u);
  for (const auto& r : records) {
    Bytes out;
    EXPECT_EQ(0, Derive(r.Get("INPUT_SCALAR"), r.Get("INPUT_U"), out));
    EXPECT_EQ(ToHex(r.Get("OUTPUT_U")), ToHex(out)) << r.Text("COUNT");
  }
}

TEST(X25519, IteratesAndExchangesAsTheRfcShows) {
  // k = u = 9; each step k, u = X25519(k, u), k.
  Bytes k(32, 0), u(32, 0), out;
  // Values are little-endian, so the number 9 is a 9 in byte 0 followed by 31 zeros.
  k[0] = u[0] = 9;
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_EQ(0, Derive(k, u, out));
    // The old scalar has to move into u before k is overwritten; in the other order it would be
    // lost and both inputs would become the new output.
    u = k;
    k = out;
    if (i == 1) {
      EXPECT_EQ("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079", ToHex(k));
    }
  }
  EXPECT_EQ("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51", ToHex(k));

  Bytes alice = Hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  Bytes bob = Hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  ByteString alicePub, bobPub;
  ASSERT_EQ(0, X25519::PublicFromPrivate(FromBytes(alice), alicePub));
  ASSERT_EQ(0, X25519::PublicFromPrivate(FromBytes(bob), bobPub));
  EXPECT_EQ("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
            ToHex(ToBytes(alicePub)));
  EXPECT_EQ("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
            ToHex(ToBytes(bobPub)));
  Bytes s1, s2;
  // Each side uses its own private key with the other's public key, and both must reach the same
  // secret.
  ASSERT_EQ(0, Derive(alice, ToBytes(bobPub), s1));
  ASSERT_EQ(0, Derive(bob, ToBytes(alicePub), s2));
  EXPECT_EQ("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742", ToHex(s1));
  EXPECT_EQ(s1, s2);
}

TEST(X25519, WycheproofCases) {
  auto doc = test::cipher::ReadWycheproof("x25519_test.json");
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
      // A public key that is too long is refused on its length, so the vector's shared value is
      // not compared in this branch.
      if (tooLong) {
        EXPECT_EQ(kEdwardsBadLength, rc) << t["tcId"].Int();
      } else {
        // A zero shared secret gives an error code, yet the output is still compared below: the
        // zeros are written as well as reported.
        EXPECT_EQ(zero ? kEdwardsZeroSecret : 0, rc) << t["tcId"].Int();
        EXPECT_EQ(ToHex(t["shared"].HexBytes()), ToHex(out)) << t["tcId"].Int();
      }
    }
  }
  // Guards against a file that parses to few or no cases, which would otherwise pass unnoticed.
  EXPECT_GT(count, 500);
}

TEST(X25519, EdgeCases) {
  std::mt19937 rng(7748);
  Bytes k = RandomBytes(rng, 32), nine(32, 0), out, ladder;
  nine[0] = 9;
  // The shortcut and the ladder (reached by the ignored bit 255) agree.
  Bytes nineHigh = nine;
  // 0x80 in byte 31 is bit 31 * 8 + 7 = 255, which X25519 masks off, so this is still u = 9
  // although the bytes differ from the base point.
  nineHigh[31] = 0x80;
  for (int i = 0; i < 10; ++i) {
    k = RandomBytes(rng, 32);
    ASSERT_EQ(0, Derive(k, nine, out));
    ASSERT_EQ(0, Derive(k, nineHigh, ladder));
    EXPECT_EQ(ToHex(out), ToHex(ladder));
  }
  // u = 0, 1, p and p + 1 have small order: all-zero output.
  const char* smallOrder[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
  };
  // Clamping makes the scalar a multiple of 8, which sends points of such small order to zero
  // whatever k is. The last two strings also need u to be reduced modulo p: p counts as 0 and p +
  // 1 as 1.
  for (const char* u : smallOrder) {
    EXPECT_EQ(kEdwardsZeroSecret, Derive(k, Hex(u), out)) << u;
    // Zeros in place of the 0xAA preset show that the output was written despite the error code.
    EXPECT_EQ(Bytes(32, 0), out);
  }
  // Wrong lengths write nothing.
  Bytes u31(31, 9), u33(33, 9), k31(31, 1);
  EXPECT_EQ(kEdwardsBadLength, Derive(k, u31, out));
  EXPECT_EQ(Bytes(32, 0xAA), out);
  EXPECT_EQ(kEdwardsBadLength, Derive(k, u33, out));
  EXPECT_EQ(Bytes(32, 0xAA), out);
  EXPECT_EQ(kEdwardsBadLength, Derive(k31, nine, out));
  // Calls X25519 directly because Derive fixes the output at 32 bytes; here 33 must be refused
  // with the buffer untouched.
  uint8_t out33[33];
  std::fill(out33, out33 + 33, 0xAA);
  EXPECT_EQ(kEdwardsBadLength, X25519(k.data(), 32, nine.data(), 32, out33, 33));
  EXPECT_EQ(0xAA, out33[0]);

  // The output may be the scalar or the point; the caller's scalar is not clamped in place.
  Bytes expected, copy = k;
  // nineHigh keeps these calls on the ladder instead of the base-point shortcut, so the overlap is
  // tested where the inputs are really worked through.
  Derive(k, nineHigh, expected);
  // The output overwrites the scalar, so the result matches only if the scalar has been read in
  // full before the first output byte is stored.
  EXPECT_EQ(0, X25519(copy.data(), 32, nineHigh.data(), 32, copy.data(), 32));
  EXPECT_EQ(ToHex(expected), ToHex(copy));
  Bytes point = nineHigh;
  EXPECT_EQ(0, X25519(k.data(), 32, point.data(), 32, point.data(), 32));
  EXPECT_EQ(ToHex(expected), ToHex(point));

  ByteString pub;
  // PublicFromPrivate reports a wrong key length with its own code, not the one X25519 gives, and
  // leaves pub empty.
  EXPECT_EQ(kEdwardsBadKeySize, X25519::PublicFromPrivate(FromBytes(Bytes(57, 1)), pub));
  EXPECT_EQ(kEdwardsBadKeySize, X25519::PublicFromPrivate(FromBytes(Bytes(31, 1)), pub));
  EXPECT_EQ(0, pub.Length());
}

TEST(X25519, BothLaddersAgree) {
  // The native build's 51-bit ladder against the ten-limb one, on random and extreme u.
  std::mt19937 rng(51);
  for (int i = 0; i < 200; ++i) {
    Bytes k = RandomBytes(rng, 32), u = RandomBytes(rng, 32);
    // With all bytes 0xFF and bit 255 masked off, u is 2^255 - 1, which is p + 18 and so tests
    // reduction of a value above p.
    if (i % 4 == 1) std::fill(u.begin(), u.end(), 0xFF);
    // Byte 0 stays random here, so u lies in the top 256 values below 2^255: a low byte of 0xED
    // gives p itself, and larger ones go past it. The comma keeps both steps under the one
    // condition.
    if (i % 4 == 2) std::fill(u.begin() + 1, u.end(), 0xFF), u[31] = 0x7F;
    uint8_t a[32], b[32];
    const int ra = X25519::Ladder(k.data(), u.data(), a);
    const int rb = X25519::LadderPortable(k.data(), u.data(), b);
    // The return codes must match too, not only the output bytes.
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(ToHex(a, 32), ToHex(b, 32)) << i;
  }
}

TEST(X25519, AgreesWithOpenSSL) {
  const std::string dir = test::PeerTempDir("x25519");
  ASSERT_TRUE(OpenSSL(dir, "genpkey -algorithm X25519 -outform DER -out peer.der"));
  ASSERT_TRUE(OpenSSL(dir, "pkey -inform DER -in peer.der -pubout -outform DER -out peerpub.der"));
  const Bytes peerPub = Tail(ReadBytes(dir + "/peerpub.der"), 32);
  // Tail gives an empty result for a file shorter than 32 bytes, so this also catches a missing or
  // cut-off peerpub.der.
  ASSERT_EQ(32u, peerPub.size());

  // Our key pair, wrapped in PKCS#8 and SPKI for openssl.
  std::mt19937 rng(1);
  const Bytes own = RandomBytes(rng, 32);
  ByteString ownPub;
  ASSERT_EQ(0, X25519::PublicFromPrivate(FromBytes(own), ownPub));
  // The DER lengths inside this prefix are fixed, so it fits a 32-byte key and no other size; the
  // same holds for the SPKI prefix below.
  Bytes pkcs8 = Hex("302e020100300506032b656e04220420");
  pkcs8.insert(pkcs8.end(), own.begin(), own.end());
  Bytes spki = Hex("302a300506032b656e032100");
  Bytes ownPubBytes = ToBytes(ownPub);
  spki.insert(spki.end(), ownPubBytes.begin(), ownPubBytes.end());
  WriteFile(dir + "/own.der", pkcs8);
  WriteFile(dir + "/ownpub.der", spki);

  // openssl derives the public key from our private key by itself, which checks the wrapping and
  // PublicFromPrivate together.
  ASSERT_TRUE(OpenSSL(dir, "pkey -inform DER -in own.der -pubout -outform DER -out check.der"));
  EXPECT_EQ(ToHex(ownPubBytes), ToHex(Tail(ReadBytes(dir + "/check.der"), 32)));
  // openssl combines its private key with our public key; Derive below does the mirror image, and
  // both must give the same bytes.
  ASSERT_TRUE(OpenSSL(dir,
                      "pkeyutl -derive -inkey peer.der -keyform DER -peerkey ownpub.der "
                      "-peerform DER -out shared.bin"));
  Bytes ours;
  ASSERT_EQ(0, Derive(own, peerPub, ours));
  EXPECT_EQ(ToHex(ReadBytes(dir + "/shared.bin")), ToHex(ours));
}

}  // namespace
}  // namespace tavrel

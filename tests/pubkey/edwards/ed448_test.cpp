/*
 * Checks Ed448 key derivation, signing and verification against published vectors, Wycheproof
 * cases and the OpenSSL command line, then under heap failure and from several threads. Three
 * small wrappers turn byte vectors into pointer and length calls; signing reports trouble as a
 * code, while verification answers just 1 or 0. Throughout, a signature is 114 bytes: R in bytes 0
 * to 56 and S in bytes 57 to 113. Since Ed448 is deterministic, signatures can be compared byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "crypto/hash/keccak_hash.h"
#include "platform/heap.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"

namespace tavrel {
namespace {

using namespace test::edwards;

// The group order, least significant byte first as S is stored. It is 56 bytes long, one short of
// the S field.
const char kOrderQ[] =
    "f34458ab92c27823558fc58d72c26c219036d6ae49db4ec4e923ca7cffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffff3f";

// EXPECT is used because gtest's ASSERT macros need a function returning void; after a failure the
// caller still goes on with whatever pub holds.
Bytes PublicOf(const Bytes& priv) {
  ByteString pub;
  EXPECT_EQ(0, Ed448::PublicFromPrivate(FromBytes(priv), pub));
  return ToBytes(pub);
}

// Checks the return code itself, so callers may drop the result. The output is returned on refusal
// too, which lets a test check that it stayed empty.
Bytes Sign(const Bytes& msg, const Bytes& ctx, const Bytes& pub, const Bytes& priv,
           int expected = 0) {
  ByteString sig;
  EXPECT_EQ(expected, Ed448::Sign(msg.data(), Len(msg), ctx.data(), Len(ctx), pub.data(), Len(pub),
                                  priv.data(), Len(priv), sig));
  return ToBytes(sig);
}

int Verify(const Bytes& msg, const Bytes& ctx, const Bytes& pub, const Bytes& sig) {
  return Ed448::Verify(msg.data(), Len(msg), ctx.data(), Len(ctx), pub.data(), Len(pub), sig.data(),
                       Len(sig));
}

TEST(Ed448, SignsAndVerifiesTheRfcVectors) {
  auto records = test::cipher::ReadNist("pyca-vectors/asymmetric/Ed448/rfc8032.txt");
  // Without a minimum count, an empty vector file would run the loop zero times and pass.
  ASSERT_GE(records.size(), 8u);
  for (const auto& r : records) {
    Bytes priv = r.Get("SECRET"), pub = r.Get("PUBLIC"), msg = r.Get("MESSAGE");
    Bytes ctx = r.Get("CONTEXT"), sig = r.Get("SIGNATURE");
    ASSERT_EQ(ToHex(pub), ToHex(PublicOf(priv))) << r.Text("COUNT");
    EXPECT_EQ(ToHex(sig), ToHex(Sign(msg, ctx, pub, priv))) << r.Text("COUNT");
    EXPECT_EQ(1, Verify(msg, ctx, pub, sig)) << r.Text("COUNT");
    // One flipped bit in each half: byte 10 lies in R, byte 70 is byte 13 of S.
    Bytes bad = sig;
    bad[10] ^= 4;
    EXPECT_EQ(0, Verify(msg, ctx, pub, bad));
    bad = sig;
    bad[70] ^= 1;
    EXPECT_EQ(0, Verify(msg, ctx, pub, bad));
    // Both the length and the bytes of the context are hashed, so even an added zero byte must
    // break the signature: an empty context and a single 0x00 are different.
    Bytes otherCtx = ctx;
    otherCtx.push_back(0);
    EXPECT_EQ(0, Verify(msg, otherCtx, pub, sig));
  }
}

TEST(Ed448, PrehashVariantGivesThePublishedSignature) {
  Bytes priv =
      Hex("833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42ef7822e0d5104127dc05d6db"
          "efde69e3ab2cec7c867c6e2c49");
  Bytes pub =
      Hex("259b71c19f83ef77a7abd26524cbdb3161b590a48f7d17de3ee0ba9c52beb743c09428a131d6b1b57303d90d"
          "8132c276d5ed3d5d01c0f53880");
  const char* expected =
      "822f6901f7480f3d5f562c592994d9693602875614483256505600bbc281ae381f54d6bce2ea911574932f52"
      "a4e6cadd78769375ec3ffd1b801a0d9b3f4030cd433964b6457ea39476511214f97469b57dd32dbc560a9a94"
      "d00bff07620464a3ad203df7dc7ce360c3cd3696d9d9fab90f00";
  Bytes msg = Hex("616263");
  ASSERT_EQ(ToHex(pub), ToHex(PublicOf(priv)));
  ByteString sig;
  // The argument after the length says what the data is: 0 for a message to be hashed inside, 1
  // for a finished 64-byte SHAKE256 digest. Both routes must end in the same signature.
  ASSERT_EQ(0, Ed448::SignPh(msg.data(), 3, 0, nullptr, 0, pub.data(), 57, priv.data(), 57, sig));
  EXPECT_EQ(expected, ToHex(ToBytes(sig)));

  SHAKE256Hash shake;
  shake.Absorb(msg.data(), 3);
  // 512 bits give the 64 bytes Ed448ph signs; the size is set before squeezing.
  shake.outputBits = 512;
  const uint8_t* d = shake.SqueezeXOF();
  ASSERT_NE(nullptr, d);
  Bytes digest(d, d + 64);
  ByteString again;
  ASSERT_EQ(
      0, Ed448::SignPh(digest.data(), 64, 1, nullptr, 0, pub.data(), 57, priv.data(), 57, again));
  EXPECT_EQ(expected, ToHex(ToBytes(again)));
  Bytes s = ToBytes(sig);
  EXPECT_EQ(1, Ed448::VerifyPh(msg.data(), 3, 0, nullptr, 0, pub.data(), 57, s.data(), 114));
  EXPECT_EQ(1, Ed448::VerifyPh(digest.data(), 64, 1, nullptr, 0, pub.data(), 57, s.data(), 114));
  // The prehash flag is part of the hashed domain prefix, so a prehash signature must fail as a
  // pure one even with the same key and empty context.
  EXPECT_EQ(0, Verify(msg, {}, pub, s));
  // A digest one byte short or long gets a code from signing, but a plain 0 from verification.
  EXPECT_EQ(kEdDSABadPrehash, Ed448::SignPh(digest.data(), 63, 1, nullptr, 0, pub.data(), 57,
                                            priv.data(), 57, again));
  EXPECT_EQ(kEdDSABadPrehash, Ed448::SignPh(digest.data(), 65, 1, nullptr, 0, pub.data(), 57,
                                            priv.data(), 57, again));
  EXPECT_EQ(0, Ed448::VerifyPh(digest.data(), 65, 1, nullptr, 0, pub.data(), 57, s.data(), 114));
}

TEST(Ed448, EdgeCases) {
  std::mt19937 rng(448);
  const Bytes priv = RandomBytes(rng, 57), pub = PublicOf(priv), msg = RandomBytes(rng, 33);
  // The context length is encoded in one byte, so 255 is the longest allowed and 256 the first
  // refused.
  const Bytes ctx255(255, 7), ctx256(256, 7);
  const Bytes sig = Sign(msg, {}, pub, priv);
  ASSERT_EQ(1, Verify(msg, {}, pub, sig));
  const Bytes sig255 = Sign(msg, ctx255, pub, priv);
  EXPECT_EQ(1, Verify(msg, ctx255, pub, sig255));
  EXPECT_EQ(0, Verify(msg, {}, pub, sig255));
  EXPECT_TRUE(Sign(msg, ctx256, pub, priv, kEdDSABadContext).empty());
  EXPECT_EQ(0, Verify(msg, ctx256, pub, sig));

  // Byte 113 must be zero; S = q is refused; S = q - 1 is only a wrong signature.
  Bytes bad = sig;
  bad[113] = 1;
  EXPECT_EQ(0, Verify(msg, {}, pub, bad));
  Bytes q = Hex(kOrderQ);
  bad = sig;
  // q fills bytes 57 to 112 and leaves byte 113 at zero, so the refusal comes from the range of S
  // and not from its top byte.
  std::copy(q.begin(), q.end(), bad.begin() + 57);
  EXPECT_EQ(0, Verify(msg, {}, pub, bad));
  // The lowest byte goes from 0xF3 to 0xF2 without a borrow, which makes S exactly q - 1.
  bad[57] -= 1;
  EXPECT_EQ(0, Verify(msg, {}, pub, bad));
  // R or A with y = p, or with low bits set in the sign byte.
  Bytes yIsP(56, 0xFF);
  // p is 2^448 - 2^224 - 1. Bit 224 is the lowest bit of byte 28, so that byte is 0xFE and the
  // other 55 are 0xFF.
  yIsP[28] = 0xFE;
  bad = sig;
  // Only the 56 bytes of y are replaced; byte 56, which carries the sign of x, keeps its value.
  std::copy(yIsP.begin(), yIsP.end(), bad.begin());
  EXPECT_EQ(0, Verify(msg, {}, pub, bad));
  Bytes badPub = pub;
  std::copy(yIsP.begin(), yIsP.end(), badPub.begin());
  EXPECT_EQ(0, Verify(msg, {}, badPub, sig));
  badPub = pub;
  // Only bit 7 of byte 56 is the sign. The other seven must be zero; 0x01 here and 0x40 below try
  // the lowest and the highest of them.
  badPub[56] |= 0x01;
  EXPECT_EQ(0, Verify(msg, {}, badPub, sig));
  bad = sig;
  bad[56] |= 0x40;
  EXPECT_EQ(0, Verify(msg, {}, pub, bad));

  // Key sizes: a 56-byte X448 key is no Ed448 key.
  Bytes x448Key(priv.begin(), priv.end() - 1);
  ByteString out;
  EXPECT_EQ(kEdDSABadKey, Ed448::PublicFromPrivate(FromBytes(x448Key), out));
  Sign(msg, {}, pub, x448Key, kEdDSABadKey);
  Sign(msg, {}, Bytes(pub.begin(), pub.end() - 1), priv, kEdDSABadKey);
  EXPECT_EQ(0, Verify(msg, {}, Bytes(pub.begin(), pub.end() - 1), sig));
  EXPECT_EQ(0, Verify(msg, {}, pub, Bytes(sig.begin(), sig.end() - 1)));

  // A public key that is not the private key's own is refused.
  const Bytes otherPub = PublicOf(RandomBytes(rng, 57));
  // The nonce comes from the private key and message, the challenge also from the public key. A
  // foreign public key would pair one nonce with a second challenge, from which the secret scalar
  // can be computed.
  EXPECT_TRUE(Sign(msg, {}, otherPub, priv, kEdDSABadKey).empty());

  // A negative message length is refused, never read.
  ByteString keep;
  EXPECT_EQ(kEdwardsBadArgument,
            Ed448::Sign(msg.data(), -1, nullptr, 0, pub.data(), 57, priv.data(), 57, keep));
  EXPECT_EQ(kEdwardsBadArgument,
            Ed448::SignPh(msg.data(), -1, 0, nullptr, 0, pub.data(), 57, priv.data(), 57, keep));
  EXPECT_EQ(0, Ed448::Verify(msg.data(), -1, nullptr, 0, pub.data(), 57, sig.data(), 114));
  EXPECT_EQ(0, Ed448::VerifyPh(msg.data(), -1, 0, nullptr, 0, pub.data(), 57, sig.data(), 114));
  EXPECT_EQ(0, keep.Length());

  // A message inside the signature string.
  ByteString inPlace = FromBytes(msg);
  // Input and output are the same object. The message is hashed twice, for the nonce and for the
  // challenge, so the output may be replaced only after the second pass.
  ASSERT_EQ(0, Ed448::Sign(inPlace.Bytes(), inPlace.Length(), nullptr, 0, pub.data(), 57,
                           priv.data(), 57, inPlace));
  EXPECT_EQ(ToHex(sig), ToHex(ToBytes(inPlace)));
}

// Moves the point of failure from 0 to 11. Each round must give either the full correct signature
// or a code with an empty output, nothing in between.
TEST(Ed448, HeapFailuresAnywhereGiveACodeAndNoSignature) {
  std::mt19937 rng(113);
  const Bytes priv = RandomBytes(rng, 57), pub = PublicOf(priv), msg = RandomBytes(rng, 30);
  const Bytes expected = Sign(msg, {}, pub, priv);
  int failures = 0;
  for (long allowed = 0; allowed < 12; ++allowed) {
    // Fresh strings each round, so a length of zero cannot be confused with leftovers from the
    // round before.
    ByteString sig, derived;
    plat::SetHeapFailureAfter(allowed);
    const int signed_ =
        Ed448::Sign(msg.data(), Len(msg), nullptr, 0, pub.data(), 57, priv.data(), 57, sig);
    const int derivedCode = Ed448::PublicFromPrivate(FromBytes(priv), derived);
    const int verified =
        Ed448::Verify(msg.data(), Len(msg), nullptr, 0, pub.data(), 57, expected.data(), 114);
    const int verifiedPh =
        Ed448::VerifyPh(msg.data(), Len(msg), 0, nullptr, 0, pub.data(), 57, expected.data(), 114);
    // The heap is restored before the checks, so that their own buffers and the next round's start
    // without a limit.
    plat::SetHeapFailureAfter(-1);
    if (signed_) {
      ++failures;
      EXPECT_EQ(0, sig.Length()) << allowed;
    } else {
      EXPECT_EQ(ToHex(expected), ToHex(ToBytes(sig))) << allowed;
    }
    if (!derivedCode) {
      EXPECT_EQ(ToHex(pub), ToHex(ToBytes(derived))) << allowed;
    }
    // Verification has no error code, so a good signature may come back as 0 when memory runs out;
    // just the range of the result can be checked.
    EXPECT_TRUE(verified == 0 || verified == 1);
    EXPECT_EQ(0, verifiedPh);  // a pure signature never verifies as Ed448ph
  }
  // Proves that the limit reached signing at least once; otherwise the loop would have tested
  // successes only.
  EXPECT_GT(failures, 0);
  // Signing works again once the heap does.
  EXPECT_EQ(ToHex(expected), ToHex(Sign(msg, {}, pub, priv)));
}

TEST(Ed448, WycheproofCases) {
  auto doc = test::cipher::ReadWycheproof("ed448_test.json");
  int count = 0;
  for (const auto& group : doc["testGroups"].items) {
    Bytes pub = group["publicKey"]["pk"].HexBytes();
    for (const auto& t : group["tests"].items) {
      ++count;
      // Any result other than "valid" counts as a refusal.
      int expected = t["result"].text == "valid" ? 1 : 0;
      EXPECT_EQ(expected, Verify(t["msg"].HexBytes(), {}, pub, t["sig"].HexBytes()))
          << t["tcId"].Int() << " " << t["comment"].text;
    }
  }
  EXPECT_GT(count, 50);
}

TEST(Ed448, EightThreadsUseTheTablesForTheFirstTime) {
  std::mt19937 rng(8);
  const Bytes priv = RandomBytes(rng, 57), msg = RandomBytes(rng, 20);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The counter t is captured by value because the loop goes on changing it. Threads share only
    // the read-only key and message and the atomic counter.
    threads.emplace_back([&, t] {
      Bytes key = priv;
      // Gives each thread its own key, and so its own public key and signature.
      key[0] = static_cast<uint8_t>(t);
      ByteString pub, sig;
      // A failing thread just leaves without counting, so any failure shows as a total below 8
      // after the joins.
      if (Ed448::PublicFromPrivate(FromBytes(key), pub)) return;
      if (Ed448::Sign(msg.data(), Len(msg), nullptr, 0, pub.Bytes(), 57, key.data(), 57, sig)) {
        return;
      }
      if (Ed448::Verify(msg.data(), Len(msg), nullptr, 0, pub.Bytes(), 57, sig.Bytes(), 114)) {
        ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(8, good.load());
}

TEST(Ed448, InteroperatesWithOpenSSL) {
  const std::string dir = test::PeerTempDir("ed448");
  ASSERT_TRUE(OpenSSL(dir, "genpkey -algorithm ED448 -outform DER -out peer.der"));
  ASSERT_TRUE(OpenSSL(dir, "pkey -inform DER -in peer.der -pubout -outform DER -out peerpub.der"));
  // Both DER files end with the raw 57-byte key, so the tail is taken without parsing.
  const Bytes peerPriv = Tail(ReadBytes(dir + "/peer.der"), 57);
  const Bytes peerPub = Tail(ReadBytes(dir + "/peerpub.der"), 57);
  ASSERT_EQ(ToHex(peerPub), ToHex(PublicOf(peerPriv)));

  std::mt19937 rng(5);
  const Bytes msg = RandomBytes(rng, 200);
  WriteFile(dir + "/msg.bin", msg);
  ASSERT_TRUE(OpenSSL(dir,
                      "pkeyutl -sign -rawin -inkey peer.der -keyform DER -in msg.bin "
                      "-out peer.sig"));
  const Bytes peerSig = ReadBytes(dir + "/peer.sig");
  EXPECT_EQ(1, Verify(msg, {}, peerPub, peerSig));
  // Equal bytes are a stronger check than verification: nonce, challenge and encoding must all
  // agree with the peer.
  EXPECT_EQ(ToHex(peerSig), ToHex(Sign(msg, {}, peerPub, peerPriv)));

  const Bytes priv = RandomBytes(rng, 57), pub = PublicOf(priv);
  // A fixed DER header followed by the raw key forms the public key file OpenSSL reads. DER
  // headers contain lengths, so this one fits 57-byte keys only.
  Bytes spki = Hex("3043300506032b6571033a00");
  spki.insert(spki.end(), pub.begin(), pub.end());
  WriteFile(dir + "/ownpub.der", spki);
  WriteFile(dir + "/own.sig", Sign(msg, {}, pub, priv));
  EXPECT_TRUE(OpenSSL(dir,
                      "pkeyutl -verify -rawin -pubin -inkey ownpub.der -keyform DER "
                      "-in msg.bin -sigfile own.sig"));
}

}  // namespace
}  // namespace tavrel

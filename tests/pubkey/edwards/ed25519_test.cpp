/*
 * Tests Ed25519 signing and verification from outside: published vectors, the context and prehash
 * variants, refused input, and signatures exchanged with the openssl command. Small wrappers turn
 * byte vectors into calls, and Sign also checks the expected result code. Signing reports failure
 * by an error code, while verification answers 1 or 0 and gives 0 for malformed input as well. The
 * tests that read vector files count their cases, so an empty or misread file cannot pass
 * unnoticed.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "crypto/hash/sha512.h"
#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"
#include "pubkey/edwards/point25519.h"

namespace tavrel {
namespace {

using namespace test::edwards;

// The group order L, little-endian, used to build signatures whose S is L, L - 1 or the valid S
// plus L.
const char kOrderL[] = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";

// Empty fields inside a line are kept, so an empty message still takes its place, but a separator
// at the end adds no field: a::b: gives a, an empty string and b.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, separator)) out.push_back(part);
  return out;
}

int Verify(const Bytes& msg, const Bytes& pub, const Bytes& sig) {
  return Ed25519::Verify(msg.data(), Len(msg), pub.data(), Len(pub), sig.data(), Len(sig));
}

// For a refusal the caller names the error code it expects and can ignore the returned bytes.
Bytes Sign(const Bytes& msg, const Bytes& pub, const Bytes& seed, int expected = 0) {
  ByteString sig;
  EXPECT_EQ(expected,
            Ed25519::Sign(msg.data(), Len(msg), pub.data(), Len(pub), seed.data(), Len(seed), sig));
  return ToBytes(sig);
}

Bytes PublicOf(const Bytes& seed) {
  ByteString pub;
  EXPECT_EQ(0, Ed25519::PublicFromSeed(FromBytes(seed), pub));
  return ToBytes(pub);
}

// S + L, which stays below 2^256 for every reduced S.
Bytes AddOrder(Bytes sig) {
  Bytes l = Hex(kOrderL);
  int carry = 0;
  for (int i = 0; i < 32; ++i) {
    // Schoolbook addition from the low byte up. If S starts with f0, then f0 + ed = 1dd: dd is
    // stored and the carry is 1.
    carry += sig[32 + i] + l[i];
    sig[32 + i] = static_cast<uint8_t>(carry);
    carry >>= 8;
  }
  return sig;
}

TEST(Ed25519, SignsAndVerifiesTheSignInputVectors) {
  std::string content;
  ASSERT_TRUE(
      test::ReadFile(test::VectorPath("pyca-vectors/asymmetric/Ed25519/sign.input"), content));
  std::stringstream in(content);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    auto f = Split(line, ':');
    // Lines with fewer than four fields are skipped silently; the total checked at the end catches
    // a file that loses cases this way.
    if (f.size() < 4) continue;
    // The first field starts with the 32-byte seed and the fourth with the 64-byte signature, in
    // hex; whatever follows them in those fields is cut off.
    Bytes seed = Hex(f[0].substr(0, 64)), pub = Hex(f[1]), msg = Hex(f[2]);
    Bytes sig = Hex(f[3].substr(0, 128));
    ASSERT_EQ(ToHex(pub), ToHex(PublicOf(seed))) << count;
    ASSERT_EQ(ToHex(sig), ToHex(Sign(msg, pub, seed))) << count;
    ASSERT_EQ(1, Verify(msg, pub, sig)) << count;
    // Every 64th case is also tampered with. Bits 0 and 255 lie in R, the first half of the
    // signature, and bits 263 and 508 lie in S, in its first and last byte.
    if (count % 64 == 0) {
      for (size_t bit : {size_t{0}, size_t{255}, size_t{256 + 7}, size_t{511 - 3}}) {
        Bytes bad = sig;
        bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        EXPECT_EQ(0, Verify(msg, pub, bad)) << count << " " << bit;
      }
      Bytes badPub = pub;
      // The changed key may no longer be a point at all; verification must answer 0 in that case
      // as well.
      badPub[0] ^= 1;
      EXPECT_EQ(0, Verify(msg, badPub, sig));
      // An empty message has no byte to change.
      if (!msg.empty()) {
        Bytes badMsg = msg;
        badMsg.back() ^= 0x40;
        EXPECT_EQ(0, Verify(badMsg, pub, sig));
      }
    }
    ++count;
  }
  EXPECT_EQ(1024, count);
}

// One published signature of a variant, with all byte values in hex. ph chooses between the
// prehash variant and the context variant; the context may be empty only with ph.
struct VariantCase {
  const char* name;
  const char* seed;
  const char* pub;
  const char* msg;
  const char* context;
  bool ph;
  const char* sig;
};

const VariantCase kVariants[] = {
    {"ctx foo", "0305334e381af78f141cb666f6199f57bc3495335a256a95bd2a55bf546663f6",
     "dfc9425e4f968f7f0c29f0259cf5f9aed6851c2bb4ad8bfb860cfee0ab248292",
     "f726936d19c800494e3fdaff20b276a8", "666f6f", false,
     "55a4cc2f70a54e04288c5f4cd1e45a7bb520b36292911876cada7323198dd87a8b36950b95130022907a7fb7c4e9"
     "b2d5f6cca685a587b4b21f4b888e4e7edb0d"},
    {"ph abc", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf", "616263", "", true,
     "98a70222f0b8121aa9d30f813d683f809e462b469c7ff87639499bb94e6dae4131f85042463c2a355a2003d062"
     "adf5aaa10b8c61e636062aaad11c2a26083406"},
};

// For each variant the public key is derived first, then the signature is compared byte for byte
// and verified. A pure verification of the same bytes must fail, because the variants hash a
// different prefix.
TEST(Ed25519, ContextAndPrehashVariantsGiveThePublishedSignatures) {
  for (const auto& v : kVariants) {
    Bytes seed = Hex(v.seed), pub = Hex(v.pub), msg = Hex(v.msg), ctx = Hex(v.context);
    ASSERT_EQ(v.pub, ToHex(PublicOf(seed))) << v.name;
    ByteString sig;
    if (v.ph) {
      ASSERT_EQ(0, Ed25519::SignPh(msg.data(), Len(msg), 0, ctx.data(), Len(ctx), pub.data(), 32,
                                   seed.data(), 32, sig));
      EXPECT_EQ(v.sig, ToHex(ToBytes(sig))) << v.name;
      // The same signature from the digest with the prehashed flag.
      SHA512Context hash;
      SHA512Update(hash, msg.data(), static_cast<uint32_t>(msg.size()));
      const uint8_t* d = SHA512Final(hash);
      // The 64 digest bytes are copied into a vector of their own, to be passed where the message
      // was before.
      Bytes digest(d, d + 64);
      ByteString again;
      // With the flag at 1 the input is the SHA-512 digest itself and is not hashed again, so the
      // signature must match the one made from the message.
      ASSERT_EQ(0, Ed25519::SignPh(digest.data(), 64, 1, ctx.data(), Len(ctx), pub.data(), 32,
                                   seed.data(), 32, again));
      EXPECT_EQ(v.sig, ToHex(ToBytes(again)));
      Bytes s = ToBytes(sig);
      EXPECT_EQ(1, Ed25519::VerifyPh(msg.data(), Len(msg), 0, ctx.data(), Len(ctx), pub.data(), 32,
                                     s.data(), 64));
      EXPECT_EQ(1, Ed25519::VerifyPh(digest.data(), 64, 1, ctx.data(), Len(ctx), pub.data(), 32,
                                     s.data(), 64));
      EXPECT_EQ(0, Verify(msg, pub, s));  // not a pure signature
      // A prehashed input must be exactly 64 bytes. Signing reports 63 as an error, and
      // verification just answers 0 for 65.
      EXPECT_EQ(kEdDSABadPrehash, Ed25519::SignPh(digest.data(), 63, 1, nullptr, 0, pub.data(), 32,
                                                  seed.data(), 32, again));
      EXPECT_EQ(0,
                Ed25519::VerifyPh(digest.data(), 65, 1, nullptr, 0, pub.data(), 32, s.data(), 64));
    } else {
      ASSERT_EQ(0, Ed25519::SignCtx(msg.data(), Len(msg), ctx.data(), Len(ctx), pub.data(), 32,
                                    seed.data(), 32, sig));
      EXPECT_EQ(v.sig, ToHex(ToBytes(sig))) << v.name;
      Bytes s = ToBytes(sig);
      EXPECT_EQ(1, Ed25519::VerifyCtx(msg.data(), Len(msg), ctx.data(), Len(ctx), pub.data(), 32,
                                      s.data(), 64));
      Bytes other = ctx;
      // The context is part of what is hashed, so a single changed bit must invalidate the
      // signature.
      other[0] ^= 1;
      EXPECT_EQ(0, Ed25519::VerifyCtx(msg.data(), Len(msg), other.data(), Len(other), pub.data(),
                                      32, s.data(), 64));
      EXPECT_EQ(0, Verify(msg, pub, s));
    }
  }
}

TEST(Ed25519, EdgeCases) {
  std::mt19937 rng(25519);
  const Bytes seed = RandomBytes(rng, 32), pub = PublicOf(seed), msg = RandomBytes(rng, 40);
  const Bytes sig = Sign(msg, pub, seed);
  ASSERT_EQ(1, Verify(msg, pub, sig));

  // Contexts of 0, 255 and 256 bytes.
  const Bytes ctx255(255, 0x5A), ctx256(256, 0x5A);
  ByteString out;
  // The context variant needs 1 to 255 bytes, since an empty context is refused. The prehash
  // variant allows 0 to 255, as the calls below show.
  EXPECT_EQ(kEdDSABadContext, Ed25519::SignCtx(msg.data(), Len(msg), nullptr, 0, pub.data(), 32,
                                               seed.data(), 32, out));
  EXPECT_EQ(kEdDSABadContext, Ed25519::SignCtx(msg.data(), Len(msg), ctx256.data(), 256, pub.data(),
                                               32, seed.data(), 32, out));
  EXPECT_EQ(kEdDSABadContext, Ed25519::SignPh(msg.data(), Len(msg), 0, ctx256.data(), 256,
                                              pub.data(), 32, seed.data(), 32, out));
  // None of the three refused calls may have written to the output.
  EXPECT_EQ(0, out.Length());
  EXPECT_EQ(0, Ed25519::SignPh(msg.data(), Len(msg), 0, nullptr, 0, pub.data(), 32, seed.data(), 32,
                               out));
  Bytes s = ToBytes(out);
  EXPECT_EQ(1,
            Ed25519::VerifyPh(msg.data(), Len(msg), 0, nullptr, 0, pub.data(), 32, s.data(), 64));
  EXPECT_EQ(0, Ed25519::SignCtx(msg.data(), Len(msg), ctx255.data(), 255, pub.data(), 32,
                                seed.data(), 32, out));
  s = ToBytes(out);
  EXPECT_EQ(1, Ed25519::VerifyCtx(msg.data(), Len(msg), ctx255.data(), 255, pub.data(), 32,
                                  s.data(), 64));
  EXPECT_EQ(0, Ed25519::VerifyCtx(msg.data(), Len(msg), ctx256.data(), 256, pub.data(), 32,
                                  s.data(), 64));
  EXPECT_EQ(0, Ed25519::VerifyCtx(msg.data(), Len(msg), nullptr, 0, pub.data(), 32, s.data(), 64));
  EXPECT_EQ(0, Ed25519::VerifyPh(msg.data(), Len(msg), 0, ctx256.data(), 256, pub.data(), 32,
                                 s.data(), 64));

  // S at or above L is refused; S + L is the malleated twin of a valid signature.
  EXPECT_EQ(0, Verify(msg, pub, AddOrder(sig)));
  Bytes high = sig;
  // Bit 5 of the last byte is bit 253 of S. L is below 2^253, so setting that bit lifts S above
  // the order whatever its other bits are.
  high[63] |= 0x20;
  EXPECT_EQ(0, Verify(msg, pub, high));
  Bytes sL = sig, sLm1 = sig;
  Bytes l = Hex(kOrderL);
  std::copy(l.begin(), l.end(), sL.begin() + 32);
  // The low byte of L is ed, so subtracting one needs no borrow. S = L - 1 is the largest value
  // that passes the range check, and so it fails on the signature equation instead.
  l[0] -= 1;
  std::copy(l.begin(), l.end(), sLm1.begin() + 32);
  EXPECT_EQ(0, Verify(msg, pub, sL));
  EXPECT_EQ(0, Verify(msg, pub, sLm1));  // in range, but not the signature

  // Wrong lengths.
  Bytes sig63(sig.begin(), sig.end() - 1), sig65 = sig, pub31(pub.begin(), pub.end() - 1);
  sig65.push_back(0);
  EXPECT_EQ(0, Verify(msg, pub, sig63));
  EXPECT_EQ(0, Verify(msg, pub, sig65));
  EXPECT_EQ(0, Verify(msg, pub31, sig));
  // Sign checks the code itself: a 31-byte public key and a 31-byte seed are each a bad key.
  Sign(msg, pub31, seed, kEdDSABadKey);
  Sign(msg, pub, Bytes(31, 1), kEdDSABadKey);
  ByteString seed57;
  EXPECT_EQ(kEdDSABadKey, Ed25519::PublicFromSeed(FromBytes(Bytes(57, 1)), seed57));

  // A public key that is not the seed's own is refused and no signature is made.
  Bytes otherPub = PublicOf(RandomBytes(rng, 32));
  ByteString keep;
  // The one-byte content is a marker: if its length is still 1 after the refusal, the output was
  // not touched.
  keep.Assign("x", 1);
  EXPECT_EQ(kEdDSABadKey,
            Ed25519::Sign(msg.data(), Len(msg), otherPub.data(), 32, seed.data(), 32, keep));
  EXPECT_EQ(1, keep.Length());

  // A negative message length is refused, never read.
  EXPECT_EQ(kEdwardsBadArgument,
            Ed25519::Sign(msg.data(), -1, pub.data(), 32, seed.data(), 32, keep));
  EXPECT_EQ(kEdwardsBadArgument,
            Ed25519::SignPh(msg.data(), -1, 0, nullptr, 0, pub.data(), 32, seed.data(), 32, keep));
  // Verification has no error code for a negative length and answers 0.
  EXPECT_EQ(0, Ed25519::Verify(msg.data(), -1, pub.data(), 32, sig.data(), 64));
  EXPECT_EQ(0, Ed25519::VerifyPh(msg.data(), -1, 0, nullptr, 0, pub.data(), 32, sig.data(), 64));

  // A message that lives in the signature string itself.
  ByteString inPlace = FromBytes(msg);
  // The message and the output share one buffer. Ed25519 hashes the message twice, for the nonce
  // and for the challenge, so the output must not be written until both are done. The result has
  // to equal the signature made with separate buffers.
  ASSERT_EQ(0, Ed25519::Sign(inPlace.Bytes(), inPlace.Length(), pub.data(), 32, seed.data(), 32,
                             inPlace));
  EXPECT_EQ(ToHex(sig), ToHex(ToBytes(inPlace)));
  const Bytes bigMsg(5000, 0x33);
  ByteString big = FromBytes(bigMsg);
  ASSERT_EQ(0, Ed25519::Sign(big.Bytes(), 5000, pub.data(), 32, seed.data(), 32, big));
  // big now holds the signature, so the message is checked from its untouched copy. The 5000 bytes
  // repeat the shared-buffer case with a message much longer than the signature.
  EXPECT_EQ(1, Verify(bigMsg, pub, ToBytes(big)));
}

TEST(Ed25519, WycheproofCases) {
  auto doc = test::cipher::ReadWycheproof("ed25519_test.json");
  int count = 0;
  for (const auto& group : doc["testGroups"].items) {
    Bytes pub = group["publicKey"]["pk"].HexBytes();
    for (const auto& t : group["tests"].items) {
      ++count;
      // Only the result text valid expects acceptance; anything else must be refused.
      int expected = t["result"].text == "valid" ? 1 : 0;
      EXPECT_EQ(expected, Verify(t["msg"].HexBytes(), pub, t["sig"].HexBytes()))
          << t["tcId"].Int() << " " << t["comment"].text;
    }
  }
  EXPECT_GT(count, 100);
}

TEST(Ed25519, RefusesNonCanonicalAndLowOrderResidueVectors) {
  std::string content;
  ASSERT_TRUE(test::ReadFile(test::VectorPath("cctv/ed25519/ed25519vectors.json"), content));
  auto doc = test::cipher::Json::Parse(content);
  int accepted = 0;
  for (const auto& t : doc.items) {
    bool refuse = false;
    for (const auto& f : t["flags"].items) {
      // One of these three flags is enough to expect a refusal, and a vector without them must be
      // accepted. So the test fixes both sides: the verifier may be neither looser nor stricter.
      refuse |= f.text == "non_canonical_A" || f.text == "non_canonical_R" ||
                f.text == "low_order_residue";
    }
    // The message is used as the characters of the JSON text, while the key and the signature are
    // hex.
    Bytes msg(t["msg"].text.begin(), t["msg"].text.end());
    int got = Verify(msg, t["key"].HexBytes(), t["sig"].HexBytes());
    EXPECT_EQ(refuse ? 0 : 1, got) << t["number"].Int();
    // got is 0 or 1, so the sum counts the accepted vectors and shows that the file was not all
    // refusals.
    accepted += got;
  }
  EXPECT_GT(accepted, 0);
}

// Unpacks the questions and the expected answers into two JSON files and walks both with the same
// indices, so set, group and test must stand in the same order in each.
TEST(Ed25519, AcvpKeyAndSignatureVerification) {
  const std::string dir = test::PeerTempDir("acvp-eddsa");
  for (const char* name : {"vectors", "expected"}) {
    ASSERT_EQ(
        0, test::RunPeerCommand("bzcat '" + test::PeerPath(test::VectorPath("acvp/")) + name +
                                "/EDDSA.bz2' > '" + test::PeerPath(dir) + "/" + name + ".json'"));
  }
  std::string v, e;
  ASSERT_TRUE(test::ReadFile(dir + "/vectors.json", v));
  ASSERT_TRUE(test::ReadFile(dir + "/expected.json", e));
  auto vectors = test::cipher::Json::Parse(v), expected = test::cipher::Json::Parse(e);
  int checked = 0;
  // Starts at entry 1; entry 0 is not treated as a test set.
  for (size_t set = 1; set < vectors.items.size(); ++set) {
    const auto& vs = vectors.items[set];
    const auto& es = expected.items[set];
    for (size_t g = 0; g < vs["testGroups"].items.size(); ++g) {
      const auto& group = vs["testGroups"].items[g];
      // Groups for other curves are passed over, and checked counts only the cases that were run.
      if (group["curve"].text != "ED-25519") continue;
      for (size_t i = 0; i < group["tests"].items.size(); ++i) {
        const auto& t = group["tests"].items[i];
        const bool passed = es["testGroups"].items[g]["tests"].items[i]["testPassed"].b;
        Bytes q = t["q"].HexBytes(), msg = t["message"].HexBytes(), sig = t["signature"].HexBytes();
        int got;
        if (vs["mode"].text == "keyVer") {
          // A key is valid exactly when it decodes to a point. The size is tested first so that
          // the fixed length 32 never reads past a shorter key.
          Point25519Extended point;
          got = q.size() == 32 && Point25519::DecodeNegated(point, q.data(), 32);
        } else if (group["preHash"].b) {
          got = Ed25519::VerifyPh(msg.data(), Len(msg), 0, nullptr, 0, q.data(), Len(q), sig.data(),
                                  Len(sig));
        } else {
          got = Verify(msg, q, sig);
        }
        EXPECT_EQ(passed ? 1 : 0, got) << vs["mode"].text << " " << t["tcId"].Int();
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 2);
}

TEST(Ed25519, InteroperatesWithOpenSSL) {
  const std::string dir = test::PeerTempDir("ed25519");
  ASSERT_TRUE(OpenSSL(dir, "genpkey -algorithm ED25519 -outform DER -out peer.der"));
  ASSERT_TRUE(OpenSSL(dir, "pkey -inform DER -in peer.der -pubout -outform DER -out peerpub.der"));
  // Both DER files end with the raw 32 bytes, the seed in the private file and the key in the
  // public one, so the tail is enough and no parser is needed.
  const Bytes peerSeed = Tail(ReadBytes(dir + "/peer.der"), 32);
  const Bytes peerPub = Tail(ReadBytes(dir + "/peerpub.der"), 32);
  ASSERT_EQ(ToHex(peerPub), ToHex(PublicOf(peerSeed)));

  std::mt19937 rng(4);
  const Bytes msg = RandomBytes(rng, 300);
  WriteFile(dir + "/msg.bin", msg);
  ASSERT_TRUE(OpenSSL(dir,
                      "pkeyutl -sign -rawin -inkey peer.der -keyform DER -in msg.bin "
                      "-out peer.sig"));
  const Bytes peerSig = ReadBytes(dir + "/peer.sig");
  EXPECT_EQ(1, Verify(msg, peerPub, peerSig));
  // Ed25519 derives its nonce from the seed and the message, so two correct signers produce
  // identical bytes, not merely signatures that verify.
  EXPECT_EQ(ToHex(peerSig), ToHex(Sign(msg, peerPub, peerSeed)));  // deterministic

  const Bytes seed = RandomBytes(rng, 32), pub = PublicOf(seed);
  // The fixed DER header of a SubjectPublicKeyInfo for this key type; the raw 32-byte key appended
  // to it makes a file that openssl can load.
  Bytes spki = Hex("302a300506032b6570032100");
  spki.insert(spki.end(), pub.begin(), pub.end());
  WriteFile(dir + "/ownpub.der", spki);
  WriteFile(dir + "/own.sig", Sign(msg, pub, seed));
  EXPECT_TRUE(OpenSSL(dir,
                      "pkeyutl -verify -rawin -pubin -inkey ownpub.der -keyform DER "
                      "-in msg.bin -sigfile own.sig"));
  Bytes bad = Sign(msg, pub, seed);
  // Changes one bit of R. The command must then fail, which shows that its success above depended
  // on the signature.
  bad[5] ^= 1;
  WriteFile(dir + "/bad.sig", bad);
  EXPECT_FALSE(OpenSSL(dir,
                       "pkeyutl -verify -rawin -pubin -inkey ownpub.der -keyform DER "
                       "-in msg.bin -sigfile bad.sig"));
}

}  // namespace
}  // namespace tavrel

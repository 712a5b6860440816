// Ed25519ctx, Ed25519ph and Ed448ph (and Ed448 with a context) against @noble/curves under node,
// since OpenSSL's command line signs pure EdDSA only: the same keys give the same public keys
// and signatures, and each side verifies the other's.
#include <gtest/gtest.h>

#include <sstream>

#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/edwards_test_util.h"

namespace tavrel {
namespace {

using namespace test::edwards;

// One test case with our results. It is kept until the peer has answered, because both the
// comparison and the verification of the peer's signature need its inputs again.
struct Case {
  std::string variant;
  Bytes priv, msg, ctx, pub, sig;
};

// The fields of a line are separated by spaces, so an empty one would vanish and shift those after
// it. A dash holds the place and cannot be mistaken for hex.
std::string HexOrDash(const Bytes& b) {
  return b.empty() ? "-" : ToHex(b);
}

TEST(EdDSAVariantsPeer, ContextAndPrehashSignaturesMatchNoble) {
  std::mt19937 rng(19);
  std::vector<Case> cases;
  for (int i = 0; i < 12; ++i) {
    Case c;
    // Twelve cases give three of each variant: i = 6 has kind 2 and is the second ed448ph case.
    const int kind = i % 4;
    c.variant = kind == 0   ? "ed25519ctx"
                : kind == 1 ? "ed25519ph"
                : kind == 2 ? "ed448ph"
                            : "ed448";
    const bool is448 = kind >= 2;
    c.priv = RandomBytes(rng, is448 ? 57 : 32);
    // Lengths run from 0 to 143 bytes in steps of 13, so the first message is empty.
    c.msg = RandomBytes(rng, static_cast<size_t>(i * 13));
    // The first four cases use the shortest context, which is 1 byte for ed25519ctx and 0 for the
    // others. The next four use the maximum of 255, the last four 1 to 40 random bytes.
    const size_t ctxLength = i < 4 ? (kind == 0 ? 1 : 0) : i < 8 ? 255 : 1 + rng() % 40;
    c.ctx = RandomBytes(rng, ctxLength);
    ByteString pub, sig;
    const int32_t m = Len(c.msg), n = Len(c.ctx);
    if (is448) {
      ASSERT_EQ(0, Ed448::PublicFromPrivate(FromBytes(c.priv), pub));
      if (kind == 2) {
        ASSERT_EQ(0, Ed448::SignPh(c.msg.data(), m, 0, c.ctx.data(), n, pub.Bytes(), 57,
                                   c.priv.data(), 57, sig));
      } else {
        ASSERT_EQ(0, Ed448::Sign(c.msg.data(), m, c.ctx.data(), n, pub.Bytes(), 57, c.priv.data(),
                                 57, sig));
      }
    } else {
      ASSERT_EQ(0, Ed25519::PublicFromSeed(FromBytes(c.priv), pub));
      if (kind == 1) {
        ASSERT_EQ(0, Ed25519::SignPh(c.msg.data(), m, 0, c.ctx.data(), n, pub.Bytes(), 32,
                                     c.priv.data(), 32, sig));
      } else {
        ASSERT_EQ(0, Ed25519::SignCtx(c.msg.data(), m, c.ctx.data(), n, pub.Bytes(), 32,
                                      c.priv.data(), 32, sig));
      }
    }
    c.pub = ToBytes(pub);
    c.sig = ToBytes(sig);
    cases.push_back(c);
  }

  const std::string dir = test::PeerTempDir("eddsa-noble");
  std::ostringstream lines;
  for (const Case& c : cases) {
    // The public key is not sent: the peer derives its own from the private key, and the two are
    // compared below.
    lines << c.variant << " " << ToHex(c.priv) << " " << HexOrDash(c.msg) << " " << HexOrDash(c.ctx)
          << " " << ToHex(c.sig) << "\n";
  }
  const std::string text = lines.str();
  WriteFile(dir + "/cases.txt", Bytes(text.begin(), text.end()));
  const std::string script = test::PeerPath(std::string(TAVREL_SOURCE_DIR) +
                                            "/tests/pubkey/edwards/eddsa_variants_peer.js");
  ASSERT_EQ(0, test::RunPeerCommand("node '" + script + "' '" + test::PeerPath(dir) + "'"));
  std::string content;
  ASSERT_TRUE(test::ReadFile(dir + "/peer.txt", content));
  std::istringstream in(content);
  for (const Case& c : cases) {
    std::string pubHex, sigHex;
    int verdict = -1;
    // Answers carry no case number and are matched by order alone. A missing or malformed one ends
    // the test, since every later triple would be read out of step.
    ASSERT_TRUE(in >> pubHex >> sigHex >> verdict) << c.variant;
    EXPECT_EQ(ToHex(c.pub), pubHex) << c.variant;
    EXPECT_EQ(ToHex(c.sig), sigHex) << c.variant << " " << c.ctx.size();
    EXPECT_EQ(1, verdict) << c.variant;
    const Bytes peerSig = Hex(sigHex);
    const int32_t m = Len(c.msg), n = Len(c.ctx);
    int ours;
    if (c.variant == "ed25519ctx") {
      // The peer's real signature length is passed, not a constant, so a signature of the wrong
      // size is judged as such.
      ours = Ed25519::VerifyCtx(c.msg.data(), m, c.ctx.data(), n, c.pub.data(), 32, peerSig.data(),
                                Len(peerSig));
    } else if (c.variant == "ed25519ph") {
      ours = Ed25519::VerifyPh(c.msg.data(), m, 0, c.ctx.data(), n, c.pub.data(), 32,
                               peerSig.data(), Len(peerSig));
    } else if (c.variant == "ed448ph") {
      ours = Ed448::VerifyPh(c.msg.data(), m, 0, c.ctx.data(), n, c.pub.data(), 57, peerSig.data(),
                             Len(peerSig));
    } else {
      // Only plain ed448 is left here; a variant added above needs its own branch, or it would be
      // verified as pure Ed448.
      ours = Ed448::Verify(c.msg.data(), m, c.ctx.data(), n, c.pub.data(), 57, peerSig.data(),
                           Len(peerSig));
    }
    EXPECT_EQ(1, ours) << c.variant;
  }
}

}  // namespace
}  // namespace tavrel

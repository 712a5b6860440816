// Raw keys both ways with /usr/bin/python3's cryptography: it verifies our signatures and
// derives with our public keys; we derive its public keys, reproduce its signatures, verify them
// and derive with its public keys.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/edwards_test_util.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"

namespace tavrel {
namespace {

using namespace test::edwards;

// The order here is fixed: our keys and signatures go into ours.txt, the script reads that
// directory, and the checks then use the peer.txt found there. The generator has a constant seed,
// so our keys and message are the same on each run.
TEST(EdwardsPeer, RawKeysInteroperateWithPythonCryptography) {
  std::mt19937 rng(3);
  const Bytes msg = RandomBytes(rng, 77);
  const Bytes edSeed = RandomBytes(rng, 32), ed448Key = RandomBytes(rng, 57);
  const Bytes x25519Key = RandomBytes(rng, 32), x448Key = RandomBytes(rng, 56);
  ByteString edPub, ed448Pub, xPub, x448Pub, edSig, ed448Sig;
  ASSERT_EQ(0, Ed25519::PublicFromSeed(FromBytes(edSeed), edPub));
  ASSERT_EQ(0, Ed448::PublicFromPrivate(FromBytes(ed448Key), ed448Pub));
  ASSERT_EQ(0, X25519::PublicFromPrivate(FromBytes(x25519Key), xPub));
  ASSERT_EQ(0, X448::PublicFromPrivate(FromBytes(x448Key), x448Pub));
  // Ed25519 signing takes the public key next to the seed, so edPub has to be derived before this
  // call.
  ASSERT_EQ(0, Ed25519::Sign(msg.data(), Len(msg), edPub.Bytes(), 32, edSeed.data(), 32, edSig));
  // The nullptr, 0 pair is the empty Ed448 context. The Verify call further down must pass the
  // same pair, because the context is part of what is signed.
  ASSERT_EQ(0, Ed448::Sign(msg.data(), Len(msg), nullptr, 0, ed448Pub.Bytes(), 57, ed448Key.data(),
                           57, ed448Sig));

  const std::string dir = test::PeerTempDir("edwards-python");
  std::ostringstream ours;
  // Each line is a name, one space and hex, the same shape that the reading loop below expects
  // from peer.txt.
  ours << "msg " << ToHex(msg) << "\n"
       << "ed25519_pub " << ToHex(ToBytes(edPub)) << "\n"
       << "ed25519_sig " << ToHex(ToBytes(edSig)) << "\n"
       << "ed448_pub " << ToHex(ToBytes(ed448Pub)) << "\n"
       << "ed448_sig " << ToHex(ToBytes(ed448Sig)) << "\n"
       << "x25519_pub " << ToHex(ToBytes(xPub)) << "\n"
       << "x448_pub " << ToHex(ToBytes(x448Pub)) << "\n";
  const std::string text = ours.str();
  WriteFile(dir + "/ours.txt", Bytes(text.begin(), text.end()));
  const std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pubkey/edwards/edwards_peer.py");
  ASSERT_EQ(
      0, test::RunPeerCommand("/usr/bin/python3 '" + script + "' '" + test::PeerPath(dir) + "'"));

  // A name missing from peer.txt gives empty Bytes through operator[], so the two _ok checks fail
  // on it, since they want exactly one byte of value 1.
  std::map<std::string, Bytes> peer;
  std::string content;
  ASSERT_TRUE(test::ReadFile(dir + "/peer.txt", content));
  std::istringstream in(content);
  std::string name, value;
  while (in >> name >> value) peer[name] = Hex(value);

  EXPECT_EQ(Bytes{1}, peer["ed25519_ok"]);
  EXPECT_EQ(Bytes{1}, peer["ed448_ok"]);

  ByteString derived, sig;
  ASSERT_EQ(0, Ed25519::PublicFromSeed(FromBytes(peer["ed25519_priv"]), derived));
  EXPECT_EQ(ToHex(peer["ed25519_pub"]), ToHex(ToBytes(derived)));
  ASSERT_EQ(0, Ed25519::Sign(msg.data(), Len(msg), peer["ed25519_pub"].data(), 32,
                             peer["ed25519_priv"].data(), 32, sig));
  // Ed25519 signatures are deterministic, so the same seed and message must give the peer's
  // signature byte for byte, not just one that verifies.
  EXPECT_EQ(ToHex(peer["ed25519_sig"]), ToHex(ToBytes(sig)));
  // Verify reports success as 1, unlike the calls around it, which return 0.
  EXPECT_EQ(1, Ed25519::Verify(msg.data(), Len(msg), peer["ed25519_pub"].data(), 32,
                               peer["ed25519_sig"].data(), 64));

  ASSERT_EQ(0, Ed448::PublicFromPrivate(FromBytes(peer["ed448_priv"]), derived));
  EXPECT_EQ(ToHex(peer["ed448_pub"]), ToHex(ToBytes(derived)));
  ASSERT_EQ(0, Ed448::Sign(msg.data(), Len(msg), nullptr, 0, peer["ed448_pub"].data(), 57,
                           peer["ed448_priv"].data(), 57, sig));
  EXPECT_EQ(ToHex(peer["ed448_sig"]), ToHex(ToBytes(sig)));
  EXPECT_EQ(1, Ed448::Verify(msg.data(), Len(msg), nullptr, 0, peer["ed448_pub"].data(), 57,
                             peer["ed448_sig"].data(), 114));

  // One buffer serves both exchanges: X25519 fills the first 32 bytes and X448 all 56, so the
  // comparisons pass the length explicitly.
  uint8_t shared[56];
  // We combine our private key with the peer's public key, and the result must equal the secret
  // that the peer reports for the same exchange.
  ASSERT_EQ(0, X25519(x25519Key.data(), 32, peer["x25519_pub"].data(), 32, shared, 32));
  EXPECT_EQ(ToHex(peer["x25519_shared"]), ToHex(shared, 32));
  ASSERT_EQ(0, X25519::PublicFromPrivate(FromBytes(peer["x25519_priv"]), derived));
  EXPECT_EQ(ToHex(peer["x25519_pub"]), ToHex(ToBytes(derived)));
  ASSERT_EQ(0, X448(x448Key.data(), 56, peer["x448_pub"].data(), 56, shared, 56));
  EXPECT_EQ(ToHex(peer["x448_shared"]), ToHex(shared, 56));
  ASSERT_EQ(0, X448::PublicFromPrivate(FromBytes(peer["x448_priv"]), derived));
  EXPECT_EQ(ToHex(peer["x448_pub"]), ToHex(ToBytes(derived)));
}

}  // namespace
}  // namespace tavrel

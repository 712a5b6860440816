/*
 * Checks that one pair of entry points reaches the right EdDSA variant from a curve number, a
 * prehash flag and a context. Curve 3 selects Ed25519 and 4 selects Ed448; flag 1 means the data
 * is already a 64-byte digest. For Ed25519 a non-empty context switches from the pure to the
 * context variant. Results are compared with published signatures or with direct calls to the
 * curve classes, and the second test covers refusals. Signing answers with a code, whereas
 * verification returns 0 and puts its answer in a separate verdict.
 */
#include <gtest/gtest.h>

#include "crypto/hash/keccak_hash.h"
#include "crypto/hash/sha512.h"
#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/eddsa_dispatch.h"
#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"

namespace tavrel {
namespace {

using namespace test::edwards;

const char kSeed[] = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const char kPub[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const char kSig[] =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
    "b46bd25bf5f0595bbe24655141438e7a100b";

// The key is passed as curve, private part, public part. The output is copied back whatever the
// code, so sig is overwritten on a refusal too.
int Sign(int32_t curve, const Bytes& priv, const Bytes& pub, const Bytes& data, int prehash,
         const Bytes& ctx, Bytes& sig) {
  const ByteString p = FromBytes(priv), q = FromBytes(pub);
  ByteString out;
  const int rc =
      EdDSADispatchSign({curve, p, q}, data.data(), Len(data), out, prehash, ctx.data(), Len(ctx));
  sig = ToBytes(out);
  return rc;
}

int32_t Verify(int32_t curve, const Bytes& pub, const Bytes& data, const Bytes& sig, int prehash,
               const Bytes& ctx) {
  const ByteString none, q = FromBytes(pub);
  // 7 is neither answer, so a verdict that was never written fails the caller's comparison with 0
  // or 1.
  int32_t verdict = 7;
  // Verification needs no private part, so it stays empty. The call must return 0 even when the
  // signature or key is refused.
  EXPECT_EQ(0, EdDSADispatchVerify({curve, none, q}, data.data(), Len(data), sig.data(), Len(sig),
                                   &verdict, prehash, ctx.data(), Len(ctx)));
  return verdict;
}

TEST(EdDSADispatch, PicksTheVariantFromCurvePrehashAndContext) {
  const Bytes seed = Hex(kSeed), pub = Hex(kPub);
  Bytes sig;
  // Ed25519, empty context: the pure signature of RFC 8032 section 7.1.
  ASSERT_EQ(0, Sign(3, seed, pub, {}, 0, {}, sig));
  EXPECT_EQ(kSig, ToHex(sig));
  EXPECT_EQ(1, Verify(3, pub, {}, sig, 0, {}));
  // The one-byte context selects Ed25519ctx, whose domain prefix makes the pure signature wrong.
  EXPECT_EQ(0, Verify(3, pub, {}, sig, 0, Bytes{1}));

  // Ed25519ctx with a context, Ed25519ph over a 64-byte digest.
  const Bytes msg = Hex("f726936d19c800494e3fdaff20b276a8"), ctx = Hex("666f6f");
  ASSERT_EQ(0, Sign(3, seed, pub, msg, 0, ctx, sig));
  ByteString direct;
  ASSERT_EQ(0, Ed25519::SignCtx(msg.data(), Len(msg), ctx.data(), 3, pub.data(), 32, seed.data(),
                                32, direct));
  EXPECT_EQ(ToHex(ToBytes(direct)), ToHex(sig));
  EXPECT_EQ(1, Verify(3, pub, msg, sig, 0, ctx));
  SHA512Context hash;
  SHA512Update(hash, msg.data(), static_cast<uint32_t>(msg.size()));
  const uint8_t* d = SHA512Final(hash);
  const Bytes digest(d, d + 64);
  ASSERT_EQ(0, Sign(3, seed, pub, digest, 1, ctx, sig));
  // The dispatcher signed a finished SHA-512 digest; here the curve class hashes the message
  // itself (flag 0). Agreement shows that the digest was not hashed again.
  EXPECT_EQ(
      1, Ed25519::VerifyPh(msg.data(), Len(msg), 0, ctx.data(), 3, pub.data(), 32, sig.data(), 64));
  EXPECT_EQ(1, Verify(3, pub, digest, sig, 1, ctx));
  // With flag 0 the digest is just a 64-byte message under Ed25519ctx, so the prehash signature
  // must not match.
  EXPECT_EQ(0, Verify(3, pub, digest, sig, 0, ctx));

  // Ed448 with and without a context (RFC 8032 section 7.4), and Ed448ph.
  auto records = test::cipher::ReadNist("pyca-vectors/asymmetric/Ed448/rfc8032.txt");
  ASSERT_GE(records.size(), 3u);
  // The size check above guarantees that index 2 exists.
  for (int i : {1, 2}) {
    const auto& r = records[static_cast<size_t>(i)];
    ASSERT_EQ(
        0, Sign(4, r.Get("SECRET"), r.Get("PUBLIC"), r.Get("MESSAGE"), 0, r.Get("CONTEXT"), sig));
    EXPECT_EQ(ToHex(r.Get("SIGNATURE")), ToHex(sig)) << i;
    EXPECT_EQ(1, Verify(4, r.Get("PUBLIC"), r.Get("MESSAGE"), sig, 0, r.Get("CONTEXT")));
  }
  const auto& r = records[1];
  SHAKE256Hash shake;
  // The pointer from the first Get stays valid for the whole statement, even if Get returns a
  // temporary.
  shake.Absorb(r.Get("MESSAGE").data(), static_cast<uint32_t>(r.Get("MESSAGE").size()));
  shake.outputBits = 512;
  const uint8_t* sd = shake.SqueezeXOF();
  ASSERT_NE(nullptr, sd);
  const Bytes shakeDigest(sd, sd + 64);
  ASSERT_EQ(0, Sign(4, r.Get("SECRET"), r.Get("PUBLIC"), shakeDigest, 1, {}, sig));
  EXPECT_EQ(114u, sig.size());
  EXPECT_EQ(1, Verify(4, r.Get("PUBLIC"), shakeDigest, sig, 1, {}));
}

TEST(EdDSADispatch, RefusesWhatIsNoEdDSAKeyOrNoPrehash) {
  const Bytes seed = Hex(kSeed), pub = Hex(kPub), sig = Hex(kSig);
  Bytes out;
  for (int curve : {0, 5}) {
    // A curve number that is not EdDSA shares the code for wrong key sizes; for verification it is
    // simply a verdict of 0.
    EXPECT_EQ(kEdwardsBadKeySize, Sign(curve, seed, pub, {}, 0, {}, out)) << curve;
    EXPECT_EQ(0, Verify(curve, pub, {}, sig, 0, {})) << curve;
  }
  // In turn: no private part, no public part, and parts sized for the other curve.
  EXPECT_EQ(kEdwardsBadKeySize, Sign(3, {}, pub, {}, 0, {}, out));
  EXPECT_EQ(kEdwardsBadKeySize, Sign(3, seed, {}, {}, 0, {}, out));
  EXPECT_EQ(kEdwardsBadKeySize, Sign(4, seed, pub, {}, 0, {}, out));  // 32-byte parts
  // Prehashes of 63 and 65 bytes.
  for (size_t n : {size_t{63}, size_t{65}}) {
    const Bytes data(n, 1);
    EXPECT_EQ(kEdDSABadPrehash, Sign(3, seed, pub, data, 1, {}, out)) << n;
    EXPECT_EQ(0, Verify(3, pub, data, Bytes(64, 0), 1, {})) << n;
  }
  // The limit of 255 context bytes holds for Ed25519 as well.
  EXPECT_EQ(kEdDSABadContext, Sign(3, seed, pub, {}, 0, Bytes(256, 1), out));
  // A signature of the other curve's size is refused before any hashing.
  EXPECT_EQ(0, Verify(3, pub, {}, Bytes(114, 0), 0, {}));
  const Bytes pub448 = Hex(
      "5fd7449b59b461fd2ce787ec616ad46a1da1342485a70e1f8a0ea75d80e96778edf124769b46c7061bd6783df1"
      "e50f6cd1fa1abeafe8256180");
  EXPECT_EQ(0, Verify(4, pub448, {}, sig, 0, {}));
  EXPECT_EQ(0, Verify(4, pub, {}, Bytes(114, 0), 0, {}));  // a 32-byte key for Ed448
  const ByteString none, q = FromBytes(pub);
  // A null verdict pointer must be tolerated, as must null data and context when their lengths are
  // 0.
  EXPECT_EQ(0,
            EdDSADispatchVerify({3, none, q}, nullptr, 0, sig.data(), 64, nullptr, 0, nullptr, 0));
}

}  // namespace
}  // namespace tavrel

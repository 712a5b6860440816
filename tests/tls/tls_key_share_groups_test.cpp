#include <gtest/gtest.h>

#include <cstring>

#include "core/process_switches.h"
#include "pubkey/kex/key_exchange_params.h"
#include "pubkey/keys/cng_dh.h"
#include "pubkey/keys/key_generation.h"
#include "tls/keys/key_exchange_groups.h"

namespace tavrel {
namespace {

// Both roles of a TLS 1.3 key share on one group: the client's share, the server's answer to
// it and the secret of each side.
struct Exchange {
  KeyExchangeParams client{1};
  KeyExchangeParams server{0};
  ByteString clientShare, serverShare, clientSecret, serverSecret;

  int Run(int32_t group) {
    if (int rc = SetKeyExchangeGroup(client, group)) return rc;
    if (int rc = SetKeyExchangeGroup(server, group)) return rc;
    if (int rc = GenerateKeyShareKey(client)) return rc;
    if (int rc = client.GetPublicValue(clientShare)) return rc;
    if (int rc = GenerateKeyShareKey(server)) return rc;
    if (int rc = server.SetPeerPublicValue(clientShare.Bytes(), clientShare.Length())) return rc;
    if (int rc = server.GetPublicValue(serverShare)) return rc;
    if (int rc = client.SetPeerPublicValue(serverShare.Bytes(), serverShare.Length())) return rc;
    if (int rc = server.ComputePaddedSharedSecret(serverSecret)) return rc;
    return client.ComputePaddedSharedSecret(clientSecret);
  }
};

// The sixteen groups, each with its share sizes on the wire and its secret size.
TEST(KeyShareGroups, EveryGroupAgreesInBothRoles) {
  struct {
    int32_t group, clientShare, serverShare, secret;
  } cases[] = {
      {23, 65, 65, 32},
      {24, 97, 97, 48},
      {25, 133, 133, 66},
      {29, 32, 32, 32},
      {30, 56, 56, 56},
      {256, 256, 256, 256},
      {257, 384, 384, 384},
      {258, 512, 512, 512},
      {259, 768, 768, 768},
      {260, 1024, 1024, 1024},
      {512, 800, 768, 32},
      {513, 1184, 1088, 32},
      {514, 1568, 1568, 32},
      {4587, 65 + 1184, 65 + 1088, 64},
      {4588, 1184 + 32, 1088 + 32, 64},
      {4589, 97 + 1568, 97 + 1568, 80},
  };
  for (const auto& c : cases) {
    Exchange x;
    ASSERT_EQ(0, x.Run(c.group)) << c.group;
    EXPECT_EQ(c.clientShare, x.clientShare.Length()) << c.group;
    EXPECT_EQ(c.serverShare, x.serverShare.Length()) << c.group;
    EXPECT_EQ(c.secret, x.clientSecret.Length()) << c.group;
    EXPECT_TRUE(x.clientSecret.Equals(x.serverSecret)) << c.group;
  }
}

// The ML-KEM part and the EC part of a hybrid secret in the group's order: ML-KEM first for
// X25519MLKEM768, the ECDH secret first for the NIST-curve hybrids. The EC part equals a plain
// agreement of the same keys.
TEST(KeyShareGroups, HybridSecretOrder) {
  struct {
    int32_t hybrid, curveGroup, ecBytes;
    bool mlkemFirst;
  } cases[] = {{4588, 29, 32, true}, {4587, 23, 32, false}, {4589, 24, 48, false}};
  for (const auto& c : cases) {
    Exchange x;
    ASSERT_EQ(0, x.Run(c.hybrid));
    const ByteString& kem = x.server.mlkemSecret;
    ASSERT_EQ(32, kem.Length());
    KeyExchangeParams plain(1);
    ASSERT_EQ(0, SetKeyExchangeGroup(plain, c.curveGroup));
    ASSERT_EQ(0, plain.ownKey.Copy(x.client.ownKey));
    ASSERT_EQ(0, plain.peerKey.Copy(x.client.peerKey));
    ByteString ec;
    ASSERT_EQ(0, plain.ComputeSharedSecret(ec));
    ASSERT_EQ(c.ecBytes, ec.Length());
    ByteString expected;
    expected.AppendString(c.mlkemFirst ? kem : ec);
    expected.AppendString(c.mlkemFirst ? ec : kem);
    EXPECT_TRUE(x.clientSecret.Equals(expected)) << c.hybrid;
    // On the wire too: the ML-KEM ciphertext leads the X25519 hybrid's server share.
    const int32_t ctAt =
        c.mlkemFirst ? 0 : x.serverShare.Length() - x.client.mlkemCiphertext.Length();
    EXPECT_EQ(0, memcmp(x.serverShare.Bytes() + ctAt, x.client.mlkemCiphertext.Bytes(),
                        static_cast<size_t>(x.client.mlkemCiphertext.Length())))
        << c.hybrid;
  }
}

// Hybrid shares must have exactly the length of the group for the receiving role.
TEST(KeyShareGroups, HybridShareLengths) {
  struct {
    int32_t group;
    int32_t isClient;
    int32_t length;
    int expected;
  } cases[] = {
      {4588, 0, 1184 + 32, 0}, {4588, 0, 1216 + 1, -1},  {4588, 0, 1184 + 31, -1},
      {4588, 1, 1088 + 32, 0}, {4588, 1, 1184 + 32, -1}, {4587, 0, 65 + 1184, 0},
      {4587, 1, 65 + 1088, 0}, {4587, 1, 64 + 1088, -1}, {4589, 0, 97 + 1568, 0},
      {4589, 1, 97 + 1568, 0}, {4589, 1, 97 + 1088, -1},
  };
  Exchange source;
  for (const auto& c : cases) {
    KeyExchangeParams k(c.isClient);
    ASSERT_EQ(0, SetKeyExchangeGroup(k, c.group));
    ASSERT_EQ(0, GenerateKeyShareKey(k));
    // A share of the right size with valid EC parts: from a real peer of the other role.
    KeyExchangeParams peer(!c.isClient);
    ASSERT_EQ(0, SetKeyExchangeGroup(peer, c.group));
    ASSERT_EQ(0, GenerateKeyShareKey(peer));
    ByteString share;
    if (c.isClient) {
      ByteString clientShare;
      ASSERT_EQ(0, k.GetPublicValue(clientShare));
      ASSERT_EQ(0, peer.SetPeerPublicValue(clientShare.Bytes(), clientShare.Length()));
    }
    ASSERT_EQ(0, peer.GetPublicValue(share));
    ByteString sized;
    sized.Append(share.Bytes(), c.length <= share.Length() ? c.length : share.Length());
    sized.AppendRepeated(0, c.length - sized.Length());
    EXPECT_EQ(c.expected, k.SetPeerPublicValue(sized.Bytes(), sized.Length()))
        << c.group << " " << c.isClient << " " << c.length;
  }
}

// Values that are not of the group: wrong ML-KEM lengths, an off-curve hybrid EC part, a
// ciphertext that does not decapsulate to the server's secret, unknown groups.
TEST(KeyShareGroups, BadPeerValues) {
  KeyExchangeParams server(0);
  ASSERT_EQ(0, SetKeyExchangeGroup(server, 513));
  ByteString shortKey;
  shortKey.AppendRepeated(1, 1183);
  EXPECT_EQ(kResultKexBadPeerValue, server.SetPeerPublicValue(shortKey.Bytes(), 1183));

  Exchange x;
  ASSERT_EQ(0, x.Run(4587));
  ByteString offCurve;
  offCurve.AppendString(x.serverShare);
  offCurve.Bytes()[10] ^= 1;
  int rc = x.client.SetPeerPublicValue(offCurve.Bytes(), offCurve.Length());
  if (!rc) rc = x.client.ComputeSharedSecret(x.clientSecret);
  EXPECT_EQ(kResultKexBadPeerValue, rc);

  // A changed ciphertext gives another secret (implicit rejection), never the server's.
  Exchange y;
  ASSERT_EQ(0, y.Run(514));
  ByteString changed;
  changed.AppendString(y.serverShare);
  changed.Bytes()[0] ^= 0x80;
  ASSERT_EQ(0, y.client.SetPeerPublicValue(changed.Bytes(), changed.Length()));
  ByteString secret;
  ASSERT_EQ(0, y.client.ComputeSharedSecret(secret));
  EXPECT_FALSE(secret.Equals(y.serverSecret));

  KeyExchangeParams unknown;
  EXPECT_EQ(kResultKexBadPeerValue, SetKeyExchangeGroup(unknown, 4590));
  EXPECT_EQ(kResultKexBadPeerValue, SetKeyExchangeGroup(unknown, 515));
  EXPECT_EQ(kResultKexBadPeerValue, SetKeyExchangeGroup(unknown, 28));
}

// FIPS mode: EC keys (plain and the hybrids' EC parts) only on the NIST curves and made by the
// platform (kPlatformEC: its answer for the curve, 0 on Windows, Wine 8's refusal, -1 natively),
// finite-field keys up to 4096 bits, made by the platform's DH (kCNG: its answer for the group
// itself, likewise).
TEST(KeyShareGroups, FIPSModeLimits) {
  constexpr int kCNG = 1, kPlatformEC = 2;
  struct {
    int32_t group;
    int expected;
    int32_t curve;  // of the EC part
  } cases[] = {{23, kPlatformEC, 0},   {25, kPlatformEC, 2},   {29, 1410, -1},
               {30, 1410, -1},         {4587, kPlatformEC, 0}, {4588, 1410, -1},
               {4589, kPlatformEC, 1}, {258, kCNG, -1},        {259, 278, -1}};
  Switches().useFIPSCompliantAPI = true;
  for (const auto& c : cases) {
    KeyExchangeParams k(1);
    ASSERT_EQ(0, SetKeyExchangeGroup(k, c.group));
    const int result = GenerateKeyShareKey(k);
    int expected = c.expected;
    if (expected == kCNG) {
      BigInteger y, x;
      expected = CNGDHGenerateKeyPair(k.g, k.p, y, x);  // the group's prime and generator
    } else if (expected == kPlatformEC) {
      ECKeyParts parts;
      expected = GenerateECKeyPair(c.curve, parts, 2, nullptr);
    }
    EXPECT_EQ(expected, result) << c.group;
  }
  Switches().useFIPSCompliantAPI = false;
}

}  // namespace
}  // namespace tavrel

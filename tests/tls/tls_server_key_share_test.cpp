// The own key share of either role for each group has the group's fixed length, whatever the
// key (a finite-field value with leading zero bytes included).
#include <gtest/gtest.h>

#include "tls/keys/key_exchange_groups.h"

namespace tavrel {
namespace {

TEST(TLSServerKeyShare, OwnShareHasTheGroupsLength) {
  const struct {
    int32_t group;
    int32_t length;
  } cases[] = {{29, 32}, {30, 56}, {23, 65}, {24, 97}, {25, 133}, {256, 256}};
  for (const int32_t role : {0, 1}) {
    for (const auto& c : cases) {
      for (int i = 0; i < (c.group == 256 ? 4 : 40); ++i) {
        KeyExchangeParams exchange(role);
        ResetKeyExchange(exchange, role);
        ASSERT_EQ(0, SetKeyExchangeGroup(exchange, c.group));
        ASSERT_EQ(0, GenerateKeyShareKey(exchange));
        ByteString share;
        ASSERT_EQ(0, exchange.GetPublicValue(share));
        ASSERT_EQ(c.length, share.Length()) << c.group << " role " << role << " round " << i;
        // The peer takes it: the point lies on the curve.
        KeyExchangeParams peer(1 - role);
        ResetKeyExchange(peer, 1 - role);
        ASSERT_EQ(0, SetKeyExchangeGroup(peer, c.group));
        ASSERT_EQ(0, GenerateKeyShareKey(peer));
        ASSERT_EQ(0, peer.SetPeerPublicValue(share.Bytes(), share.Length()))
            << c.group << " role " << role << " round " << i;
      }
    }
  }
}

// A finite-field public value far below the prime (here g itself, from the private value 1)
// still goes out as long as the prime under TLS 1.3, from a client as from a server, and both
// sides then agree on the padded secret.
TEST(TLSServerKeyShare, FiniteFieldShareWithLeadingZerosIsPadded) {
  for (const int32_t role : {0, 1}) {
    SCOPED_TRACE(role ? "client" : "server");
    KeyExchangeParams small(role), peer(1 - role);
    ResetKeyExchange(small, role);
    ResetKeyExchange(peer, 1 - role);
    ASSERT_EQ(0, SetKeyExchangeGroup(small, 256));
    ASSERT_EQ(0, GenerateKeyShareKey(small));
    small.ownPrivate.SetInt64(1);
    (role ? small.clientPublic : small.serverPublic).SetInt64(2);
    ByteString share;
    ASSERT_EQ(0, small.GetPublicValue(share));
    ASSERT_EQ(256, share.Length());
    EXPECT_EQ(2, share.Bytes()[255]);
    EXPECT_EQ(0, share.Bytes()[0]);
    ASSERT_EQ(0, SetKeyExchangeGroup(peer, 256));
    ASSERT_EQ(0, GenerateKeyShareKey(peer));
    ASSERT_EQ(0, peer.SetPeerPublicValue(share.Bytes(), share.Length()));
    ByteString peerShare, secret, peerSecret;
    ASSERT_EQ(0, peer.GetPublicValue(peerShare));
    ASSERT_EQ(0, small.SetPeerPublicValue(peerShare.Bytes(), peerShare.Length()));
    ASSERT_EQ(0, small.ComputePaddedSharedSecret(secret));
    ASSERT_EQ(0, peer.ComputePaddedSharedSecret(peerSecret));
    EXPECT_EQ(256, secret.Length());
    EXPECT_TRUE(secret.Equals(peerSecret));
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The server's side of each TLS 1.3 group, set up in the order its ClientHello handling uses
// (group, own key, the client's share, then its own share), agrees with a client: EC, ffdhe,
// ML-KEM and the hybrids.
TEST(TLSServerKeyShare, EveryGroupAgreesWithAClient) {
  for (const int32_t group : {23, 24, 25, 29, 30, 256, 512, 513, 514, 4587, 4588, 4589}) {
    SCOPED_TRACE(group);
    KeyExchangeParams client(1), server(0);
    ResetKeyExchange(client, 1);
    ResetKeyExchange(server, 0);
    ASSERT_EQ(0, SetKeyExchangeGroup(client, group));
    ASSERT_EQ(0, GenerateKeyShareKey(client));
    ByteString clientShare, serverShare, clientSecret, serverSecret;
    ASSERT_EQ(0, client.GetPublicValue(clientShare));
    ASSERT_EQ(0, SetKeyExchangeGroup(server, group));
    ASSERT_EQ(0, GenerateKeyShareKey(server));
    ASSERT_EQ(0, server.SetPeerPublicValue(clientShare.Bytes(), clientShare.Length()));
    ASSERT_EQ(0, server.GetPublicValue(serverShare));
    ASSERT_EQ(0, client.SetPeerPublicValue(serverShare.Bytes(), serverShare.Length()));
    ASSERT_EQ(0, client.ComputePaddedSharedSecret(clientSecret));
    ASSERT_EQ(0, server.ComputePaddedSharedSecret(serverSecret));
    EXPECT_FALSE(serverSecret.IsEmpty());
    EXPECT_TRUE(clientSecret.Equals(serverSecret));
  }
}

}  // namespace
}  // namespace tavrel

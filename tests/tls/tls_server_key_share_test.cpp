// The server's own key share for each group has the group's fixed length, whatever the key
// (a finite-field value with leading zero bytes included).
#include <gtest/gtest.h>

#include "tls/keys/key_exchange_groups.h"

namespace tavrel {
namespace {

TEST(TLSServerKeyShare, OwnShareHasTheGroupsLength) {
  const struct {
    int32_t group;
    int32_t length;
  } cases[] = {{29, 32}, {30, 56}, {23, 65}, {24, 97}, {25, 133}, {256, 256}};
  for (const auto& c : cases) {
    for (int i = 0; i < (c.group == 256 ? 4 : 40); ++i) {
      KeyExchangeParams exchange(0);
      ResetKeyExchange(exchange, 0);
      ASSERT_EQ(0, SetKeyExchangeGroup(exchange, c.group));
      ASSERT_EQ(0, GenerateKeyShareKey(exchange));
      ByteString share;
      ASSERT_EQ(0, exchange.GetPublicValue(share));
      ASSERT_EQ(c.length, share.Length()) << c.group << " round " << i;
      // A peer takes it: the point lies on the curve.
      KeyExchangeParams peer(1);
      ResetKeyExchange(peer, 1);
      ASSERT_EQ(0, SetKeyExchangeGroup(peer, c.group));
      ASSERT_EQ(0, GenerateKeyShareKey(peer));
      ASSERT_EQ(0, peer.SetPeerPublicValue(share.Bytes(), share.Length()))
          << c.group << " round " << i;
    }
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

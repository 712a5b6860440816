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

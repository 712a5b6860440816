// The key-exchange record: key shares of every kind, the finite-field secret against openssl,
// refused peers and independent clones.
#include <gtest/gtest.h>

#include "pubkey/kex/key_exchange_params.h"
#include "pubkey/keys/key_generation.h"
#include "pubkey/mlkem/mlkem.h"
#include "pubkey/pubkey_test_support.h"
#include "support/peer_lines.h"

namespace tavrel::test {
namespace {

// The group id decides the order of the parts in a hybrid share. With this one the EC point comes
// first, while the X25519 hybrid starts with the ML-KEM part.
constexpr int32_t kGroupP256MLKEM768 = 4587;

// Gives the record an EC key pair and an ML-KEM-768 key pair, as a client has before it sends its
// share. A failed ASSERT in here returns only from this helper, and the calling test goes on.
void ClientWithMLKEM(KeyExchangeParams& client, int32_t curveId) {
  ASSERT_EQ(GenerateECKeyPair(curveId, client.ownKey, 0, nullptr), 0);
  client.mlkemParameterSet = 768;
  ASSERT_EQ(MLKEMGenerateKeyPair(768, client.mlkemPrivateKey, client.mlkemPublicKey), 0);
}

TEST(KeyExchangeParams, HybridSharesOfClientAndServer) {
  KeyExchangeParams client(1), server(0);
  ClientWithMLKEM(client, 5);  // X25519
  client.groupId = server.groupId = kGroupX25519MLKEM768;
  client.isHybridGroup = server.isHybridGroup = 1;
  ByteString clientShare, serverShare;
  ASSERT_EQ(client.GetOwnKeyShare(clientShare), 0);
  // An ML-KEM-768 encapsulation key has 1184 bytes and an X25519 public key 32, so the client's
  // share has 1216.
  ASSERT_EQ(clientShare.Length(), 1184 + 32);
  EXPECT_TRUE(ByteString(clientShare.Bytes(), 1184).Equals(client.mlkemPublicKey));
  EXPECT_TRUE(ByteString(clientShare.Bytes() + 1184, 32).Equals(client.ownKey.rawPublic));

  ASSERT_EQ(GenerateECKeyPair(5, server.ownKey, 0, nullptr), 0);
  // The server must hold the client's encapsulation key before it builds its share, because
  // GetOwnKeyShare encapsulates to that key: the ciphertext goes into the share and the secret
  // into mlkemSecret.
  ASSERT_EQ(server.mlkemPublicKey.Assign(clientShare.Bytes(), 1184), 0);
  ASSERT_EQ(server.GetOwnKeyShare(serverShare), 0);
  // The server sends a 1088-byte ciphertext where the client sent its 1184-byte key, so its share
  // has 1120 bytes.
  ASSERT_EQ(serverShare.Length(), 1088 + 32);
  EXPECT_EQ(server.mlkemSecret.Length(), 32);
  ByteString secret;
  // Decapsulating the first 1088 bytes with the client's private key must give the server's
  // secret, which proves that the ciphertext and the stored secret belong together.
  ASSERT_EQ(MLKEMDecapsulate(client.mlkemPrivateKey.Bytes(), client.mlkemPrivateKey.Length(),
                             serverShare.Bytes(), 1088, secret),
            0);
  EXPECT_TRUE(secret.Equals(server.mlkemSecret));
  EXPECT_TRUE(ByteString(serverShare.Bytes() + 1088, 32).Equals(server.ownKey.rawPublic));
  // Both ends give the exchange the same size: the EC part and the encapsulation key.
  client.peerKey.curveId = server.peerKey.curveId = 5;
  client.mlkemParameterSet = server.mlkemParameterSet = 768;
  ASSERT_EQ(client.SetPeerPublicValue(serverShare.Bytes(), serverShare.Length()), 0);
  ASSERT_EQ(server.SetPeerPublicValue(clientShare.Bytes(), clientShare.Length()), 0);
  // The client receives only a 1088-byte ciphertext, yet its size counts the 1184-byte key: (32 +
  // 1184) * 8 = 9728 on both ends.
  EXPECT_EQ(client.keyBits, (32 + 1184) * 8);
  EXPECT_EQ(server.keyBits, (32 + 1184) * 8);

  // A P-256 hybrid puts the uncompressed point first.
  KeyExchangeParams p256(1);
  ClientWithMLKEM(p256, 0);
  p256.groupId = kGroupP256MLKEM768;
  p256.isHybridGroup = 1;
  ByteString share;
  ASSERT_EQ(p256.GetOwnKeyShare(share), 0);
  // An uncompressed P-256 point is one marker byte and two 32-byte coordinates, 65 in all; the
  // marker 0x04 must be the first byte of the share.
  ASSERT_EQ(share.Length(), 65 + 1184);
  EXPECT_EQ(share.Bytes()[0], 0x04);
  EXPECT_TRUE(ByteString(share.Bytes() + 65, 1184).Equals(p256.mlkemPublicKey));
}

// An EC exchange has the size of its curve's field in whole bytes on both ends, from the own
// key and from the peer's share alike.
TEST(KeyExchangeParams, ECSizeOnBothEnds) {
  // Curve 2 shows the rounding: 521 bits need 66 whole bytes, and 66 * 8 = 528.
  const struct {
    int32_t curveId;
    int32_t bits;
  } curves[] = {{0, 256}, {1, 384}, {2, 528}, {5, 256}, {6, 448}};
  for (const auto& c : curves) {
    SCOPED_TRACE(c.curveId);
    KeyExchangeParams client(1), server(0);
    // Neither end has a key of its own yet, so the curve to use comes from peerKey.curveId.
    client.peerKey.curveId = server.peerKey.curveId = c.curveId;
    client.isECGroup = 1;
    ASSERT_EQ(server.GenerateECKey(), 0);
    EXPECT_EQ(server.keyBits, c.bits);
    ByteString serverShare, clientShare;
    ASSERT_EQ(server.GetOwnKeyShare(serverShare), 0);
    // The client takes the peer's share before it makes its own key, so the keyBits check that
    // follows can only be met by the size set from that share.
    ASSERT_EQ(client.SetPeerPublicValue(serverShare.Bytes(), serverShare.Length()), 0);
    EXPECT_EQ(client.keyBits, c.bits);
    ASSERT_EQ(client.GenerateEphemeralKey(), 0);
    EXPECT_EQ(client.keyBits, c.bits);
    ASSERT_EQ(client.GetOwnKeyShare(clientShare), 0);
    // The server already has its size from its own key; taking in the client's share must leave it
    // the same.
    ASSERT_EQ(server.SetPeerPublicValue(clientShare.Bytes(), clientShare.Length()), 0);
    EXPECT_EQ(server.keyBits, c.bits);
  }
}

TEST(KeyExchangeParams, SharesOfTheOtherKinds) {
  KeyExchangeParams x(1);
  ASSERT_EQ(GenerateECKeyPair(6, x.ownKey, 0, nullptr), 0);  // X448
  x.isECGroup = 1;
  ByteString share;
  ASSERT_EQ(x.GetOwnKeyShare(share), 0);
  EXPECT_TRUE(share.Equals(x.ownKey.rawPublic));
  EXPECT_EQ(share.Length(), 56);
  // Presets a value so that the ComputeDHSecret call below, which returns 0 here, can be seen to
  // leave the secret untouched.
  x.sharedSecret.SetInt64(5);
  EXPECT_EQ(x.ComputeDHSecret(), 0);  // not a finite-field group: nothing changes
  EXPECT_TRUE(x.sharedSecret.Equals(BigInteger(5)));

  KeyExchangeParams p(1);
  ASSERT_EQ(GenerateECKeyPair(1, p.ownKey, 0, nullptr), 0);  // P-384
  p.isECGroup = 1;
  ASSERT_EQ(p.GetOwnKeyShare(share), 0);
  // 97 bytes are the marker and two 48-byte P-384 coordinates.
  EXPECT_EQ(share.Length(), 97);
  EXPECT_EQ(share.Bytes()[0], 0x04);
  // The cached curve is cleared along with the id, so no earlier lookup can hide that id 99 has no
  // curve.
  p.ownKey.curveId = 99;
  p.ownKey.curve = nullptr;
  EXPECT_EQ(p.GetOwnKeyShare(share), 1401);

  KeyExchangeParams pure(0);
  pure.isMLKEMGroup = 1;
  ByteString dk;
  ASSERT_EQ(MLKEMGenerateKeyPair(1024, dk, pure.mlkemPublicKey), 0);
  // In a pure ML-KEM group the server's share is the ciphertext alone, 1568 bytes for parameter
  // set 1024, and the 32-byte secret is kept in the record.
  ASSERT_EQ(pure.GetOwnKeyShare(share), 0);
  EXPECT_EQ(share.Length(), 1568);
  EXPECT_EQ(pure.mlkemSecret.Length(), 32);
  // A public key cut to 100 bytes fits no ML-KEM parameter set, so encapsulation must fail with
  // 1603.
  pure.mlkemPublicKey.SetLength(100);
  EXPECT_EQ(pure.GetOwnKeyShare(share), 1603);

  for (int32_t isClient : {1, 0}) {
    KeyExchangeParams ff(isClient);
    ff.clientPublic.SetInt64(0x1234);
    ff.serverPublic.SetInt64(0x80);
    ASSERT_EQ(ff.GetOwnKeyShare(share), 0);
    // The client sends clientPublic and the server serverPublic. 0x80 has its top bit set and gets
    // a leading zero byte, so that it does not read as negative; 0x1234 needs none.
    EXPECT_EQ(BytesHex(share), isClient ? "1234" : "0080");
  }
}

TEST(KeyExchangeParams, FiniteFieldSecretEqualsOpenssl) {
  PeerDir dir(CurrentTestName());
  const auto lines =
      PeerLines(dir, Cat("sh ", TAVREL_SOURCE_DIR, "/tests/pubkey/kex/ffdh_peer.sh ", dir.unix));
  // The script's four lines are used in order as the prime, the private exponent, the peer's
  // public value and the expected secret.
  ASSERT_EQ(lines.size(), 4u);
  // Both roles use the same numbers; only the field that holds the peer's value changes, so this
  // checks that each role reads the other side's field.
  for (int32_t isClient : {1, 0}) {
    KeyExchangeParams k(isClient);
    k.p = Hex(lines[0]);
    k.g.SetInt64(2);
    k.ownPrivate = Hex(lines[1]);
    (isClient ? k.serverPublic : k.clientPublic) = Hex(lines[2]);
    ASSERT_EQ(k.ComputeDHSecret(), 0);
    ByteString secret;
    // A fixed width of 256 bytes keeps leading zeros, so a secret that happens to be short still
    // compares equal to the peer's text.
    ASSERT_EQ(k.sharedSecret.ToFixedBytes(256, secret), 0);
    EXPECT_EQ(BytesHex(secret), lines[3]);
  }
  // Peers 0, 1, p - 1 and p are refused and leave the secret alone.
  const BigInteger p = Hex(lines[0]);
  BigInteger pMinus1;
  ASSERT_EQ(p.Subtract(BigInteger::One(), pMinus1), 0);
  const BigInteger* peers[] = {&BigInteger::Zero(), &BigInteger::One(), &pMinus1, &p};
  for (const BigInteger* peer : peers) {
    KeyExchangeParams k(1);
    k.p.Assign(p);
    k.ownPrivate = Hex(lines[1]);
    k.serverPublic.Assign(*peer);
    // The marker value 7 shows afterwards whether a refused peer value changed the secret.
    k.sharedSecret.SetInt64(7);
    TextString text;
    EXPECT_EQ(k.ComputeDHSecret(&text), 9998);
    EXPECT_STREQ(text.CStr(), "The peer's Diffie-Hellman public value is out of range.");
    EXPECT_TRUE(k.sharedSecret.Equals(BigInteger(7)));
  }
}

// Fills fields of different kinds (flags, big integers, byte strings and EC keys) so that a field
// left out of Clone shows up below.
TEST(KeyExchangeParams, ACloneIsIndependent) {
  KeyExchangeParams source(0);
  ClientWithMLKEM(source, 0);
  source.groupId = kGroupP256MLKEM768;
  source.isHybridGroup = 1;
  source.keyBits = 256;
  source.p.SetInt64(23);
  source.ownPrivate.SetInt64(6);
  source.mlkemSecret.AssignCStr("secret");
  source.mlkemCiphertext.AssignCStr("ct");
  ASSERT_EQ(GenerateECKeyPair(0, source.peerKey, 0, nullptr), 0);
  KeyExchangeParams* clone = source.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->isClient, 0);
  EXPECT_EQ(clone->groupId, kGroupP256MLKEM768);
  EXPECT_EQ(clone->isHybridGroup, 1);
  EXPECT_EQ(clone->keyBits, 256);
  EXPECT_EQ(clone->mlkemParameterSet, 768);
  EXPECT_TRUE(clone->p.Equals(source.p));
  EXPECT_TRUE(clone->ownPrivate.Equals(source.ownPrivate));
  EXPECT_TRUE(clone->ownKey.d.Equals(source.ownKey.d));
  EXPECT_TRUE(clone->peerKey.x.Equals(source.peerKey.x));
  EXPECT_TRUE(clone->mlkemPublicKey.Equals(source.mlkemPublicKey));
  EXPECT_TRUE(clone->mlkemPrivateKey.Equals(source.mlkemPrivateKey));
  EXPECT_STREQ(clone->mlkemSecret.CStr(), "secret");
  EXPECT_STREQ(clone->mlkemCiphertext.CStr(), "ct");
  // Changes the source only after cloning, once each in a byte string, a big integer and a nested
  // EC key. If the clone shared storage with the source, these edits would show in it.
  source.mlkemSecret.AssignCStr("changed");
  source.p.SetInt64(29);
  source.ownKey.d.Clear();
  EXPECT_STREQ(clone->mlkemSecret.CStr(), "secret");
  EXPECT_TRUE(clone->p.Equals(BigInteger(23)));
  EXPECT_FALSE(clone->ownKey.d.IsEmpty());
  // Clone returns an object that the caller owns and must delete.
  delete clone;
}

}  // namespace
}  // namespace tavrel::test

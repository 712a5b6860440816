/*
 * Checks the TLS key exchange code against openssl, Wycheproof vectors and fixed rules. In the
 * openssl agreement tests openssl makes a key, our side takes its public value and hands back its
 * own in a DER file, and both secrets are compared as hex text. The RSA tests load one openssl key
 * in a fixture and pass pre-master blocks in both directions. The last test drives a server engine
 * without a handshake, by setting its state directly. Files in temporary directories link the
 * steps, so each must be written before the command that reads it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tls/key_derivation.h"
#include "tls/keys/dh_groups.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/keys/rsa_premaster.h"
#include "tls/tls_names.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::FixedEnvironment;
using test::tls::FromBytes;
using test::tls::Hex;
using test::tls::HexDigits;
using test::tls::PeerOutput;
using test::tls::ToBytes;
using test::tls::ToHex;

// Single quotes keep spaces and shell characters in the path literal. The path itself must not
// hold a single quote, which would end the quoting.
std::string Sh(const std::string& path) {
  std::string quoted(1, '\'');
  quoted += test::PeerPath(path);
  quoted += '\'';
  return quoted;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a peer
// command started next reads the whole file.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
  std::string s;
  test::ReadFile(path, s);
  return Bytes(s.begin(), s.end());
}

// One curve for the openssl comparison. spkiPrefix is the DER of a public key file up to the
// public value, which fills the last publicLength bytes: for X25519 12 bytes of prefix and 32 of
// key make a file of 44.
struct CurveCase {
  int32_t group;
  const char* genpkey;  // openssl genpkey arguments
  const char* spkiPrefix;
  size_t publicLength;
};

// Every curve agrees with openssl pkeyutl -derive: our key against a key openssl made.
TEST(KeyExchange, ECAgreesWithOpenssl) {
  const CurveCase cases[] = {
      {29, "-algorithm X25519", "302a300506032b656e032100", 32},
      {30, "-algorithm X448", "3042300506032b656f033900", 56},
      {23, "-algorithm EC -pkeyopt ec_paramgen_curve:P-256",
       "3059301306072a8648ce3d020106082a8648ce3d030107034200", 65},
      {24, "-algorithm EC -pkeyopt ec_paramgen_curve:P-384",
       "3076301006072a8648ce3d020106052b81040022036200", 97},
      {25, "-algorithm EC -pkeyopt ec_paramgen_curve:P-521",
       "30819b301006072a8648ce3d020106052b8104002303818600", 133},
  };
  const std::string dir = test::PeerTempDir("tls-ec");
  for (const CurveCase& c : cases) {
    ASSERT_EQ(0, test::RunPeerCommand("openssl genpkey " + std::string(c.genpkey) + " -out " +
                                      Sh(dir + "/theirs.pem") + " && openssl pkey -in " +
                                      Sh(dir + "/theirs.pem") + " -pubout -outform DER -out " +
                                      Sh(dir + "/theirs.der")));
    const Bytes theirs = ReadBytes(dir + "/theirs.der");
    ASSERT_GE(theirs.size(), c.publicLength);
    KeyExchangeParams ours;
    ours.isClient = 0;
    ASSERT_EQ(0, SetKeyExchangeGroup(ours, c.group));
    ASSERT_EQ(0, ours.GenerateEphemeralKey());
    // The DER file ends with the raw public value, so its last publicLength bytes are what a peer
    // would send on the wire.
    ASSERT_EQ(0, ours.SetPeerPublicValue(theirs.data() + theirs.size() - c.publicLength,
                                         static_cast<int32_t>(c.publicLength)));
    ByteString publicValue, secret;
    ASSERT_EQ(0, ours.GetPublicValue(publicValue));
    ASSERT_EQ(c.publicLength, static_cast<size_t>(publicValue.Length()));
    // openssl wants the peer key as a file, so the fixed prefix is put before our raw value. This
    // holds only if the value has exactly publicLength bytes, as asserted above, because the
    // prefix already contains the lengths.
    Bytes spki = Hex(c.spkiPrefix);
    const Bytes value = ToBytes(publicValue);
    Append(spki, value);
    WriteFile(dir + "/ours.der", spki);
    ASSERT_EQ(0, ours.ComputeSharedSecret(secret));
    // In the od call -An leaves out the offsets and -v keeps repeated lines from being folded into
    // a star, so the text holds all bytes of the secret.
    EXPECT_EQ(ToHex(secret.Bytes(), static_cast<size_t>(secret.Length())),
              HexDigits(PeerOutput("openssl pkeyutl -derive -inkey " + Sh(dir + "/theirs.pem") +
                                   " -peerkey " + Sh(dir + "/ours.der") +
                                   " -peerform DER | od -An -tx1 -v")))
        << c.group;
  }
}

// The start of a command line for the helper script; the trailing space lets a caller add the
// subcommand. "params" prints the prime and the public value of a key file, "spki" writes a given
// public value as a DER file with that key's group.
std::string DHPeer() {
  return "/usr/bin/python3 " + Sh(test::TestDataPath("tls/dh_peer.py")) + " ";
}

// ffdhe and the RFC 3526 groups: our primes are openssl's named groups, and the secret agrees.
TEST(KeyExchange, FiniteFieldAgreesWithOpenssl) {
  // A row picks its group either by its TLS number in named or by its size in bits; the other
  // field is 0.
  struct {
    const char* group;
    int32_t named, bits;
  } cases[] = {{"ffdhe2048", 256, 0},  {"ffdhe3072", 257, 0},  {"ffdhe4096", 258, 0},
               {"modp_1536", 0, 1536}, {"modp_2048", 0, 2048}, {"modp_3072", 0, 3072},
               {"modp_4096", 0, 4096}};
  const std::string dir = test::PeerTempDir("tls-dh");
  for (const auto& c : cases) {
    ASSERT_EQ(0, test::RunPeerCommand("openssl genpkey -algorithm DH -pkeyopt group:" +
                                      std::string(c.group) + " -out " + Sh(dir + "/k.pem")));
    std::istringstream params(PeerOutput(DHPeer() + "params " + Sh(dir + "/k.pem")));
    std::string p, y;
    params >> p >> y;
    KeyExchangeParams ours;
    ours.isClient = 0;
    // SetupDHGroup also makes our key pair, so no GenerateEphemeralKey call is needed before the
    // public value is read.
    ASSERT_EQ(0, SetupDHGroup(ours, false, c.bits, c.named));
    ByteString prime;
    ours.p.ToMagnitudeBytes(prime);
    EXPECT_EQ(p, ToHex(prime.Bytes(), static_cast<size_t>(prime.Length()))) << c.group;
    // Hex text of a number can have an odd count of digits, while bytes need pairs: "abc" becomes
    // "0abc".
    if (y.size() % 2) y.insert(y.begin(), '0');
    const Bytes peer = Hex(y);
    ASSERT_EQ(0, ours.SetPeerPublicValue(peer.data(), static_cast<int32_t>(peer.size())));
    ByteString mine, secret;
    ASSERT_EQ(0, ours.GetPublicValue(mine));
    // The public value is as long as the prime even when its top byte is zero: 2048 / 8 = 256
    // bytes for ffdhe2048.
    EXPECT_EQ(ours.keyBits / 8, mine.Length());
    ASSERT_EQ(0, test::RunPeerCommand(DHPeer() + "spki " + Sh(dir + "/k.pem") + " " +
                                      ToHex(mine.Bytes(), static_cast<size_t>(mine.Length())) +
                                      " " + Sh(dir + "/ours.der")));
    // The padded form has the full length of the prime, so the text from openssl is filled up to
    // it before the comparison.
    ASSERT_EQ(0, ours.ComputePaddedSharedSecret(secret));
    std::string theirs =
        HexDigits(PeerOutput("openssl pkeyutl -derive -inkey " + Sh(dir + "/k.pem") + " -peerkey " +
                             Sh(dir + "/ours.der") + " -peerform DER | od -An -tx1 -v"));
    std::string expected = ToHex(secret.Bytes(), static_cast<size_t>(secret.Length()));
    // openssl may leave out leading zero bytes.
    while (theirs.size() < expected.size()) theirs.insert(theirs.begin(), 2, '0');
    EXPECT_EQ(expected, theirs) << c.group;
  }
}

// The own public value of a fixed group comes from the group's tables of powers of 2: it is
// still 2^x mod p for the x kept, on the client and on the server, first use and later.
TEST(KeyExchange, FixedGroupSharesArePowersOfTwo) {
  struct {
    int32_t wanted, named, isClient;
  } const rows[] = {{0, 256, 1}, {0, 257, 0}, {1024, 0, 1}, {3072, 0, 0}};
  for (const auto& r : rows) {
    for (int round = 0; round < 2; ++round) {
      KeyExchangeParams dh(r.isClient);
      ASSERT_EQ(0, SetupDHGroup(dh, false, r.wanted, r.named));
      BigInteger expected;
      // ModPow works the power out anew from the private exponent, independently of the way
      // SetupDHGroup reached the public value.
      ASSERT_EQ(0, BigInteger(2).ModPow(dh.ownPrivate, dh.p, expected));
      // The own share sits in a different field for each role, the peer's share in the other one.
      const BigInteger& own = r.isClient ? dh.clientPublic : dh.serverPublic;
      EXPECT_TRUE(own.Equals(expected)) << r.wanted << " " << r.named << " " << round;
      EXPECT_EQ(dh.keyBits, dh.p.BitLength());
    }
  }
}

// Covers the choice of a DH prime for a wanted size, then the refusal of peer values for DH,
// X25519 and P-256. For DH the bad value is caught in SetPeerPublicValue; for the two curves a
// value of the right length is caught only in ComputeSharedSecret.
TEST(KeyExchange, GroupSizesAndPeerChecks) {
  struct {
    bool exportKind;
    int32_t wanted, named, bits;
  } sizes[] = {{false, 3072, 0, 3072}, {false, 2000, 0, 1024}, {false, 1024, 0, 1024},
               {false, 512, 0, 1024},  {false, 8192, 0, 8192}, {false, 0, 257, 3072},
               {false, 0, 256, 2048},  {true, 2048, 0, 512}};
  for (const auto& s : sizes) {
    BigInteger p;
    int32_t bits = 0;
    // A named group is first turned into its size, 257 into 3072, and the third argument then
    // tells that a named group is meant. Without a name 2000 falls to 1024, 512 rises to 1024, and
    // the export kind gives 512 even for 2048.
    ASSERT_EQ(0, SelectDHPrime(s.exportKind, s.named ? NamedDHGroupBits(s.named) : s.wanted,
                               s.named != 0, p, bits));
    EXPECT_EQ(s.bits, bits) << s.wanted << " " << s.named;
    EXPECT_EQ(s.bits, p.BitLength());
  }
  KeyExchangeParams dh;
  ASSERT_EQ(0, SetupDHGroup(dh, false, 2048, 0));
  ByteString p, pMinus1;
  dh.p.ToMagnitudeBytes(p);
  BigInteger limit;
  dh.p.Subtract(BigInteger::One(), limit);
  limit.ToMagnitudeBytes(pMinus1);
  const Bytes zero = {0}, one = {1}, two = {2};
  // A peer value must lie from 2 to p - 2. With 0 or 1 the secret would be 0 or 1 whatever our
  // exponent, and p - 1 can give only 1 or p - 1. So 0, 1, p - 1 and p are refused and 2 is the
  // smallest accepted.
  EXPECT_EQ(kResultKexBadPeerValue, dh.SetPeerPublicValue(zero.data(), 1));
  EXPECT_EQ(kResultKexBadPeerValue, dh.SetPeerPublicValue(one.data(), 1));
  EXPECT_EQ(kResultKexBadPeerValue, dh.SetPeerPublicValue(pMinus1.Bytes(), pMinus1.Length()));
  EXPECT_EQ(kResultKexBadPeerValue, dh.SetPeerPublicValue(p.Bytes(), p.Length()));
  EXPECT_EQ(0, dh.SetPeerPublicValue(two.data(), 1));
  // A public value with leading zero bytes still goes out as size / 8 bytes.
  for (int i = 0; i < 12; ++i) {
    ByteString value;
    ASSERT_EQ(0, dh.GenerateEphemeralKey());
    ASSERT_EQ(0, dh.GetPublicValue(value));
    EXPECT_EQ(256, value.Length());
  }
  KeyExchangeParams x;
  SetKeyExchangeGroup(x, 29);
  x.GenerateEphemeralKey();
  const Bytes small(32, 0);  // u = 0: a small-order point, all-zero secret
  // The length is right, so the value is taken here; the all-zero secret shows only once the
  // agreement is computed. A caller must therefore check the result of both calls.
  ASSERT_EQ(0, x.SetPeerPublicValue(small.data(), 32));
  ByteString secret;
  EXPECT_EQ(kResultKexBadPeerValue, x.ComputeSharedSecret(secret));
  EXPECT_EQ(kResultKexBadPeerValue, x.SetPeerPublicValue(small.data(), 31));
  KeyExchangeParams p256;
  SetKeyExchangeGroup(p256, 23);
  p256.GenerateEphemeralKey();
  // The leading 4 marks an uncompressed point and 65 is the right size for P-256, but x and y,
  // both made of bytes 1, do not satisfy the curve equation.
  Bytes offCurve(65, 1);
  offCurve[0] = 4;
  ASSERT_EQ(0, p256.SetPeerPublicValue(offCurve.data(), 65));
  EXPECT_EQ(kResultKexBadPeerValue, p256.ComputeSharedSecret(secret));
}

// Wycheproof X25519, X448 and uncompressed-point ECDH vectors through SetPeerPublicValue.
TEST(KeyExchange, Wycheproof) {
  struct {
    const char* file;
    int32_t group;
  } files[] = {{"x25519_test.json", 29},
               {"x448_test.json", 30},
               {"ecdh_secp256r1_ecpoint_test.json", 23},
               {"ecdh_secp384r1_ecpoint_test.json", 24},
               {"ecdh_secp521r1_ecpoint_test.json", 25}};
  for (const auto& f : files) {
    std::string content;
    ASSERT_TRUE(test::ReadFile(test::VectorPath(std::string("wycheproof/testvectors_v1/") + f.file),
                               content));
    const auto doc = test::cipher::Json::Parse(content);
    int agreed = 0, refused = 0;
    for (const auto& group : doc["testGroups"].items) {
      for (const auto& t : group["tests"].items) {
        KeyExchangeParams kx;
        ASSERT_EQ(0, SetKeyExchangeGroup(kx, f.group));
        // The private key comes from the vector and not from GenerateEphemeralKey, so the own key
        // has to be given its curve by hand. SetKeyExchangeGroup has already set it in the peer
        // key.
        kx.ownKey.curveId = kx.peerKey.curveId;
        Bytes priv = t["private"].HexBytes();
        if (kx.ownKey.IsRawKeyCurve()) {
          // X25519 and X448 private keys are byte strings of fixed length and are kept as they
          // are. For the other curves the scalar is a number and loses its leading zero bytes,
          // down to one byte at least: 00 00 05 becomes 05.
          kx.ownKey.rawPrivate = FromBytes(priv);
        } else {
          while (priv.size() > 1 && priv[0] == 0) priv.erase(priv.begin());
          kx.ownKey.d = FromBytes(priv);
        }
        const Bytes pub = t["public"].HexBytes();
        ByteString secret;
        int rc = kx.SetPeerPublicValue(pub.data(), static_cast<int32_t>(pub.size()));
        // rc keeps the first error, so a vector counts as refused whichever of the two steps turns
        // it down.
        if (!rc) rc = kx.ComputeSharedSecret(secret);
        const std::string shared = t["shared"].text;
        // True for a shared secret of nothing but zero digits. An empty text, as for a vector
        // without a secret, does not count as zero.
        const bool zero = shared.find_first_not_of('0') == std::string::npos && !shared.empty();
        const std::string& result = t["result"].text;
        // Valid vectors must agree. Invalid ones must fail, and so must those with an all-zero
        // secret, whatever their result says. The rest may be refused, but once accepted they must
        // give the listed secret.
        if (result == "valid" && !zero) {
          EXPECT_EQ(0, rc) << f.file << " " << t["tcId"].Int();
          EXPECT_EQ(shared, ToHex(secret.Bytes(), static_cast<size_t>(secret.Length())))
              << f.file << " " << t["tcId"].Int();
        } else if (result == "invalid" || zero) {
          EXPECT_NE(0, rc) << f.file << " " << t["tcId"].Int();
        } else if (rc == 0) {
          EXPECT_EQ(shared, ToHex(secret.Bytes(), static_cast<size_t>(secret.Length())))
              << f.file << " " << t["tcId"].Int();
        }
        rc ? ++refused : ++agreed;
      }
    }
    // These counts keep the test from passing when a file yields no vectors or when one outcome is
    // missing altogether.
    EXPECT_GT(agreed, 10) << f.file;
    EXPECT_GT(refused, 0) << f.file;
  }
}

// Gives each test a fresh 2048-bit RSA key made by openssl. key has the private parts and
// publicKey just n and e, so encryption is shown to need no more than the public half. The key
// file stays in dir for the openssl commands.
class RSAPremaster : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::PeerTempDir("tls-rsa");
    ASSERT_EQ(0,
              test::RunPeerCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 "
                                   "-out " +
                                   Sh(dir + "/k.pem")));
    std::istringstream parts(PeerOutput("/usr/bin/python3 " +
                                        Sh(test::TestDataPath("tls/rsa_parts.py")) + " " +
                                        Sh(dir + "/k.pem")));
    std::string n, e, d, p, q;
    parts >> n >> e >> d >> p >> q;
    for (std::string* s : {&n, &e, &d, &p, &q}) {
      // Pairs of digits are needed here too: the exponent 65537 is 10001 in hex and becomes
      // 010001.
      if (s->size() % 2) s->insert(s->begin(), '0');
    }
    key.n = FromBytes(Hex(n));
    key.e = FromBytes(Hex(e));
    key.d = FromBytes(Hex(d));
    key.p = FromBytes(Hex(p));
    key.q = FromBytes(Hex(q));
    // The CRT values are derived from d, p and q, so this comes after they are set.
    key.ComputeCRT();
    publicKey.n = FromBytes(Hex(n));
    publicKey.e = FromBytes(Hex(e));
  }
  std::string dir;
  RSAKeyParts key, publicKey;
  FixedEnvironment env;
};

// Our pre-master secret decrypts with openssl; good, bad-padding and wrong-version blocks all
// give 48 bytes at the server.
TEST_F(RSAPremaster, EncryptsForOpensslAndDecryptsToFortyEightBytes) {
  ByteString premaster, block;
  // The pre-master secret starts with the version the client offered, 0x0303 as bytes 3 and 3, and
  // 46 more bytes follow.
  ASSERT_EQ(0, MakeRSAPremaster(0x0303, env, premaster));
  ASSERT_EQ(48, premaster.Length());
  EXPECT_EQ(3, premaster.Bytes()[0]);
  EXPECT_EQ(3, premaster.Bytes()[1]);
  ASSERT_EQ(0, EncryptRSAPremaster(publicKey, premaster, block));
  WriteFile(dir + "/block.bin", ToBytes(block));
  EXPECT_EQ(ToHex(premaster.Bytes(), 48),
            HexDigits(PeerOutput("openssl pkeyutl -decrypt -inkey " + Sh(dir + "/k.pem") + " -in " +
                                 Sh(dir + "/block.bin") + " | od -An -tx1 -v")));
  ByteString out;
  ASSERT_EQ(0, DecryptRSAPremaster(key, block.Bytes(), block.Length(), 0x0303, env, out));
  EXPECT_TRUE(out.Equals(premaster));
  // The offered version was another: random bytes instead.
  ASSERT_EQ(0, DecryptRSAPremaster(key, block.Bytes(), block.Length(), 0x0302, env, out));
  // The call still returns 0: a mismatch is not reported, and it shows only in that the 48 bytes
  // differ from the client's.
  EXPECT_EQ(48, out.Length());
  EXPECT_FALSE(out.Equals(premaster));
  // A block of openssl with a 47-byte message, and garbage: 48 random bytes.
  WriteFile(dir + "/short.bin", Bytes(47, 3));
  ASSERT_EQ(0, test::RunPeerCommand("openssl pkey -in " + Sh(dir + "/k.pem") + " -pubout -out " +
                                    Sh(dir + "/pub.pem") + " && openssl pkeyutl -encrypt -pubin " +
                                    "-inkey " + Sh(dir + "/pub.pem") + " -in " +
                                    Sh(dir + "/short.bin") + " -out " + Sh(dir + "/short.enc")));
  const Bytes shortBlock = ReadBytes(dir + "/short.enc");
  // The padding of this block is right, but 47 bytes are not a pre-master secret, so the length
  // check has to catch it.
  ASSERT_EQ(0, DecryptRSAPremaster(key, shortBlock.data(), static_cast<int32_t>(shortBlock.size()),
                                   0x0303, env, out));
  EXPECT_EQ(48, out.Length());
  Bytes garbage = ToBytes(block);
  // One changed ciphertext byte makes RSA decrypt to an unrelated number, whose padding does not
  // fit but for a rare chance.
  garbage[5] ^= 0x55;
  ASSERT_EQ(0, DecryptRSAPremaster(key, garbage.data(), static_cast<int32_t>(garbage.size()),
                                   0x0303, env, out));
  EXPECT_EQ(48, out.Length());
  EXPECT_FALSE(out.Equals(premaster));
}

// The temporary key is shared: two calls give the same modulus, of 64 bytes or 512 bits. Resetting
// a ConnectionState drops it, even one that never used the key, and the next call makes another. a
// keeps its own copy of the old modulus to compare with.
TEST(KeyExchange, TemporaryRSAKeyLastsUntilReset) {
  RSAKeyParts a, b;
  ASSERT_EQ(0, GetTemporaryRSAKey(a));
  ASSERT_EQ(0, GetTemporaryRSAKey(b));
  EXPECT_EQ(64, a.n.Length());
  EXPECT_TRUE(a.n.Equals(b.n));
  ConnectionState state;
  state.Reset();
  ASSERT_EQ(0, GetTemporaryRSAKey(b));
  EXPECT_FALSE(a.n.Equals(b.n));
}

// The server's ClientKeyExchange: out of turn, an RSA block, an X25519 value, a bad value.
TEST(KeyExchange, ServerClientKeyExchange) {
  test::tls::MemoryTransport owner;
  TLSEngine server;
  server.Reset(&owner, 0);
  test::tls::FillState(server.pending, false, 0xC02F, 0x0303);
  const Bytes body = {32};
  // In state 2 the message is out of turn and is refused with a fatal unexpected_message alert
  // (10).
  server.handshakeState = 2;
  EXPECT_EQ(276, server.OnClientKeyExchange(body.data(), 1));
  EXPECT_EQ("276 ClientKeyExchange", owner.errors.back());
  EXPECT_EQ((Bytes{21, 3, 3, 0, 2, 2, 10}), owner.Take());

  // In state 8 the engine accepts a ClientKeyExchange, so the value itself is now looked at.
  server.handshakeState = 8;
  KeyExchangeParams client;
  SetKeyExchangeGroup(client, 29);
  client.GenerateEphemeralKey();
  server.pending.keyExchange.isClient = 0;
  SetKeyExchangeGroup(server.pending.keyExchange, 29);
  server.pending.keyExchange.GenerateEphemeralKey();
  ByteString serverPublic, clientPublic, premaster;
  server.pending.keyExchange.GetPublicValue(serverPublic);
  client.SetPeerPublicValue(serverPublic.Bytes(), serverPublic.Length());
  client.GetPublicValue(clientPublic);
  client.ComputeSharedSecret(premaster);
  // The body is a length byte and the X25519 value, 33 bytes in all.
  Bytes message = {32};
  const Bytes value = ToBytes(clientPublic);
  Append(message, value);
  // Cleared first, so that the comparison below can succeed only with a secret set by this call.
  server.pending.masterSecret.Clear();
  ASSERT_EQ(0, server.OnClientKeyExchange(message.data(), static_cast<int32_t>(message.size())));
  // Filled like the server's state, so DeriveMasterSecret starts from the same inputs and must
  // reach the same master secret.
  ConnectionState expected;
  test::tls::FillState(expected, false, 0xC02F, 0x0303);
  ASSERT_EQ(
      0, DeriveMasterSecret(expected, premaster.Bytes(), premaster.Length(), false, ByteString()));
  EXPECT_TRUE(server.pending.masterSecret.Equals(expected.masterSecret));
  // Length byte and size are right, but the value is zero. The engine must turn the failed
  // agreement into an illegal_parameter alert (47).
  Bytes zero(33, 0);
  zero[0] = 32;
  EXPECT_EQ(276, server.OnClientKeyExchange(zero.data(), 33));
  EXPECT_EQ("276 Invalid key exchange value received", owner.errors.back());
  EXPECT_EQ((Bytes{21, 3, 3, 0, 2, 2, 47}), owner.Take());
}

}  // namespace
}  // namespace tavrel

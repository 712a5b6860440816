// The TLS 1.2 client takes a ServerKeyExchange only when it is signed with a pair its ClientHello
// listed in signature_algorithms: a scripted server (the flight of a server engine, its
// ServerKeyExchange signed again by openssl with another pair) signs the ECDHE and the DHE
// parameters with MD5, SHA-1 and SHA-512.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tls/tls_conversation.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::Conversation;

// Big-endian, as the length in a handshake header is written: 329 becomes 0, 1, 73. Bits above the
// low 24 are dropped.
void AppendUInt24(Bytes& out, size_t n) {
  out.push_back(static_cast<uint8_t>(n >> 16));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
}

// The fragments of the plaintext handshake records of a flight, joined.
Bytes HandshakeStream(const Bytes& wire) {
  Bytes out;
  // A record header is five bytes: type, two version bytes and a big-endian length, so wire[at +
  // 3] and wire[at + 4] give n. The loop ends when fewer than five bytes are left.
  for (size_t at = 0; at + 5 <= wire.size();) {
    const size_t n = static_cast<size_t>(wire[at + 3] << 8 | wire[at + 4]);
    EXPECT_EQ(22, wire[at]);
    Append(out, wire.data() + at + 5, n);
    at += 5 + n;
  }
  return out;
}

// openssl's RSA signature (PKCS#1 v1.5) of data with the digest under the key file.
std::string OpenSSLSignature(const std::string& key, const char* digest, const Bytes& data) {
  const std::string dir = test::PeerTempDir("tls-signature-pair");
  const std::string in = dir + "/data.bin", out = dir + "/signature.bin";
  std::ofstream(in, std::ios::binary) << std::string(data.begin(), data.end());
  if (test::RunPeerCommand(std::string("openssl dgst -") + digest + " -sign '" +
                           test::PeerPath(key) + "' -out '" + test::PeerPath(out) + "' '" +
                           test::PeerPath(in) + "'") != 0) {
    // An empty signature stands for a failed command; the caller's check for 256 bytes then stops
    // the test.
    return "";
  }
  return test::ReadWholeFile(out);
}

// The length of the signed parameters of a ServerKeyExchange body.
size_t SignedParameters(const uint8_t* body, bool ec) {
  // ECDHE parameters are a curve type byte, a group number of two bytes, a length byte and the
  // point. A 65-byte P-256 point gives 4 + 65 = 69.
  if (ec) return 4 + body[3];
  size_t at = 0;
  // DHE parameters are p, g and the public value, each behind a length of two bytes. With sizes
  // 256, 1 and 256, at goes 0, 258, 261, 519.
  for (int i = 0; i < 3; ++i) at += 2 + (size_t{body[at]} << 8 | body[at + 1]);
  return at;
}

TEST(TLSKeyExchangeSignaturePair, ClientRefusesAPairItDidNotOffer) {
  const std::string dir = test::tls::TheServerFiles().dir;
  const struct {
    const char* name;
    uint32_t suite;
    const char* offered;  // the client's signature_algorithms, nullptr for the default
    const char* digest;
    uint16_t scheme;
    bool accepted;
  } rows[] = {
      {"ECDHE, MD5 with RSA", 0xC02F, nullptr, "md5", 0x0101, false},
      {"ECDHE, SHA-1 with RSA not offered", 0xC02F, "sha256-rsa,sha512-rsa", "sha1", 0x0201, false},
      {"ECDHE, SHA-512 with RSA offered", 0xC02F, "sha256-rsa,sha512-rsa", "sha512", 0x0601, true},
      {"ECDHE, SHA-1 with RSA offered", 0xC02F, nullptr, "sha1", 0x0201, true},
      {"DHE, MD5 with RSA", 0x009E, nullptr, "md5", 0x0101, false},
      {"DHE, SHA-1 with RSA not offered", 0x009E, "sha256-rsa,sha384-rsa", "sha1", 0x0201, false},
      {"DHE, SHA-384 with RSA offered", 0x009E, "sha256-rsa,sha384-rsa", "sha384", 0x0501, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Conversation talk(0x0C00, row.suite, "rsa");
    // The list has to be set before StartHandshake, which writes the ClientHello that carries it.
    if (row.offered) talk.client.signatureAlgorithms12.AssignCStr(row.offered);
    ASSERT_EQ(0, talk.server.StartHandshake());
    ASSERT_EQ(0, talk.client.StartHandshake());
    const Bytes hello = talk.clientOwner.Take();
    ASSERT_EQ(0, talk.server.ReceiveData(hello.data(), static_cast<int32_t>(hello.size())));
    // The client is not given this flight as sent, just the copy rebuilt below.
    const Bytes stream = HandshakeStream(talk.serverOwner.Take());
    Bytes rebuilt;
    bool signedAgain = false;
    for (size_t at = 0; at + 4 <= stream.size();) {
      const size_t length =
          (size_t{stream[at + 1]} << 16) | (size_t{stream[at + 2]} << 8) | stream[at + 3];
      ASSERT_LE(at + 4 + length, stream.size());
      const uint8_t* body = stream.data() + at + 4;
      if (stream[at] == 12) {
        const size_t params = SignedParameters(body, row.suite == 0xC02F);
        Bytes signedData;
        // TLS 1.2 signs the client random, the server random and the parameters, in this order.
        // Each random is taken from the side that made it, since the client has not yet read the
        // ServerHello.
        Append(signedData, talk.client.pending.clientRandom.Bytes(), 32);
        Append(signedData, talk.server.pending.serverRandom.Bytes(), 32);
        Append(signedData, body, params);
        const std::string signature = OpenSSLSignature(dir + "/rsa.key", row.digest, signedData);
        ASSERT_EQ(256u, signature.size());
        rebuilt.push_back(12);
        // The new body is the parameters, two bytes of signature scheme, two of signature length
        // and the signature: 69 + 4 + 256 = 329 for a 69-byte ECDHE block.
        AppendUInt24(rebuilt, params + 4 + signature.size());
        Append(rebuilt, body, params);
        // The closing 1, 0 is the signature length 256, which is why the size is asserted above.
        Append(rebuilt, Bytes{static_cast<uint8_t>(row.scheme >> 8),
                              static_cast<uint8_t>(row.scheme), 1, 0});
        Append(rebuilt, reinterpret_cast<const uint8_t*>(signature.data()), signature.size());
        signedAgain = true;
      } else {
        Append(rebuilt, stream.data() + at, 4 + length);
      }
      at += 4 + length;
    }
    // Without a message of type 12 the client would be judged on the server's own flight.
    ASSERT_TRUE(signedAgain);
    Bytes record = {22, 3, 3, static_cast<uint8_t>(rebuilt.size() >> 8),
                    static_cast<uint8_t>(rebuilt.size())};
    Append(record, rebuilt);
    const int rc = talk.client.ReceiveData(record.data(), static_cast<int32_t>(record.size()));
    if (row.accepted) {
      EXPECT_EQ(0, rc) << talk.Failures();
      EXPECT_TRUE(talk.clientOwner.failures.empty()) << talk.Failures();
      continue;
    }
    EXPECT_EQ(276, rc);
    ASSERT_FALSE(talk.clientOwner.failures.empty());
    EXPECT_EQ("276 ServerKeyExchange signed with a signature algorithm that was not offered",
              talk.clientOwner.failures.front());
    // A fatal alert record: type 21, version 3.3, length 2, then level 2 and illegal_parameter
    // (47).
    EXPECT_EQ((Bytes{21, 3, 3, 0, 2, 2, 47}), talk.clientOwner.Take());
  }
}

}  // namespace
}  // namespace tavrel

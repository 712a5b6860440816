// The portable half of the platform TLS path: the record readers over hand-built and cut
// records, the CryptoAPI name table, the ALPN buffer, the credential records and the
// negotiated-parameters text.
#include "net/portable/schannel_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// A handshake record holding one message of the type with the body.
Bytes Record(uint8_t type, const Bytes& body) {
  Bytes r = {22, 3, 3};
  Put16(r, static_cast<uint32_t>(body.size() + 4));
  r.push_back(type);
  r.push_back(0);
  Put16(r, static_cast<uint32_t>(body.size()));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

Bytes ServerHelloBody(uint16_t version, uint16_t suite, const Bytes& extensions) {
  Bytes b;
  Put16(b, version);
  b.insert(b.end(), 32, 0xAB);
  b.push_back(32);
  b.insert(b.end(), 32, 0xCD);
  Put16(b, suite);
  b.push_back(0);
  if (!extensions.empty()) {
    Put16(b, static_cast<uint32_t>(extensions.size()));
    b.insert(b.end(), extensions.begin(), extensions.end());
  }
  return b;
}

Bytes ALPNExtension(const std::string& name) {
  Bytes e;
  Put16(e, 16);
  Put16(e, static_cast<uint32_t>(name.size() + 3));
  Put16(e, static_cast<uint32_t>(name.size() + 1));
  e.push_back(static_cast<uint8_t>(name.size()));
  e.insert(e.end(), name.begin(), name.end());
  return e;
}

TEST(SChannelText, ReadsTheFirstHandshakeTypeOfAWellFormedRecordOnly) {
  const Bytes hello = Record(2, ServerHelloBody(0x0303, 0xC02F, {}));
  EXPECT_EQ(2, PeekHandshakeType(hello.data(), static_cast<int32_t>(hello.size())));
  Bytes two = hello;  // a second message in the same record
  two.insert(two.end(), {14, 0, 0, 0});
  two[4] = static_cast<uint8_t>(two[4] + 4);
  EXPECT_EQ(2, PeekHandshakeType(two.data(), static_cast<int32_t>(two.size())));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes shortBody = hello;
  shortBody[8] = static_cast<uint8_t>(shortBody[8] + 1);  // message longer than the record
  Bytes notHandshake = hello;
  notHandshake[0] = 23;
  Bytes trailing = hello;
  trailing.insert(trailing.end(), {0, 0});  // record says less than the messages fill
  trailing[4] = static_cast<uint8_t>(trailing[4] + 2);
  const Case cases[] = {
      {"empty", {}},
      {"five bytes", Bytes(hello.begin(), hello.begin() + 5)},
      {"cut record", Bytes(hello.begin(), hello.end() - 1)},
      {"message past the record", shortBody},
      {"application data", notHandshake},
      {"record not filled", trailing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(-1, PeekHandshakeType(c.bytes.data(), static_cast<int32_t>(c.bytes.size())))
        << c.what;
  }
  const uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(0x010203u, ReadUInt24BE(three));
}

TEST(SChannelText, DescribesTheServerHelloVersionSuiteAndALPN) {
  TextString version, suite, alpn;
  uint32_t length = 0;
  const Bytes plain = Record(2, ServerHelloBody(0x0303, 0xC02F, {}));
  ASSERT_TRUE(DescribeServerHello(plain.data(), static_cast<int32_t>(plain.size()), version, suite,
                                  alpn, length));
  EXPECT_STREQ("TLS1.2", version.CStr());
  EXPECT_STREQ("TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 (0xc02f)", suite.CStr());
  EXPECT_STREQ("", alpn.CStr());
  EXPECT_EQ(plain.size() - 5, length);

  Bytes ext = ALPNExtension("h2");
  const Bytes withALPN = Record(2, ServerHelloBody(0x0302, 0x002F, ext));
  ASSERT_TRUE(DescribeServerHello(withALPN.data(), static_cast<int32_t>(withALPN.size()), version,
                                  suite, alpn, length));
  EXPECT_STREQ("TLS1.1", version.CStr());
  EXPECT_STREQ("h2", alpn.CStr());

  Bytes versions = {0, 43, 0, 2, 3, 4};
  const Bytes tls13 = Record(2, ServerHelloBody(0x0303, 0x1301, versions));
  ASSERT_TRUE(DescribeServerHello(tls13.data(), static_cast<int32_t>(tls13.size()), version, suite,
                                  alpn, length));
  EXPECT_STREQ("TLS1.3", version.CStr());

  // Every cut of the ALPN hello, and an ALPN name longer than its extension, is refused.
  for (size_t n = 0; n < withALPN.size(); ++n) {
    Bytes cut(withALPN.begin(), withALPN.begin() + static_cast<long>(n));
    EXPECT_FALSE(DescribeServerHello(cut.data(), static_cast<int32_t>(cut.size()), version, suite,
                                     alpn, length))
        << n;
  }
  Bytes lying = withALPN;
  lying[lying.size() - 3] = 40;  // the name length
  EXPECT_FALSE(DescribeServerHello(lying.data(), static_cast<int32_t>(lying.size()), version, suite,
                                   alpn, length));
  const Bytes client = Record(1, ServerHelloBody(0x0303, 0xC02F, {}));
  EXPECT_FALSE(DescribeServerHello(client.data(), static_cast<int32_t>(client.size()), version,
                                   suite, alpn, length));
}

TEST(SChannelText, ListsTheSuitesAClientHelloOffers) {
  Bytes body;
  Put16(body, 0x0303);
  body.insert(body.end(), 32, 1);
  body.push_back(0);
  Put16(body, 4);
  Put16(body, 0xC02F);
  Put16(body, 0x009C);
  body.insert(body.end(), {1, 0});
  const Bytes hello = Record(1, body);
  TextString out;
  ASSERT_TRUE(DescribeClientHelloSuites(hello.data(), static_cast<int32_t>(hello.size()), out));
  EXPECT_STREQ(
      "Cipher Suites:\r\n    TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 (0xc02f);\r\n    "
      "TLS_RSA_WITH_AES_128_GCM_SHA256 (0x009c)",
      out.CStr());
  Bytes odd = hello;
  odd[5 + 4 + 2 + 32 + 1 + 1] = 3;  // an odd suite-list length
  EXPECT_FALSE(DescribeClientHelloSuites(odd.data(), static_cast<int32_t>(odd.size()), out));
  EXPECT_STREQ("", out.CStr());
  for (size_t n = 0; n < hello.size(); ++n) {
    EXPECT_FALSE(DescribeClientHelloSuites(hello.data(), static_cast<int32_t>(n), out)) << n;
  }
}

TEST(SChannelText, FindsTheFirstCertificateAcrossRecords) {
  // A Certificate message with two entries, cut over two records behind a ServerHello.
  const Bytes first = {0x30, 0x03, 0x02, 0x01, 0x07};
  const Bytes second = {0x30, 0x03, 0x02, 0x01, 0x08};
  Bytes list;
  for (const Bytes* c : {&first, &second}) {
    list.insert(list.end(), {0, 0, static_cast<uint8_t>(c->size())});
    list.insert(list.end(), c->begin(), c->end());
  }
  Bytes message = {
      11, 0, 0, static_cast<uint8_t>(list.size() + 3), 0, 0, static_cast<uint8_t>(list.size())};
  message.insert(message.end(), list.begin(), list.end());
  Bytes flight = Record(2, ServerHelloBody(0x0303, 0xC02F, {}));
  const size_t cut = 6;
  for (const Bytes& part : {Bytes(message.begin(), message.begin() + cut),
                            Bytes(message.begin() + cut, message.end())}) {
    flight.insert(flight.end(), {22, 3, 3, 0, static_cast<uint8_t>(part.size())});
    flight.insert(flight.end(), part.begin(), part.end());
  }
  ByteString der;
  ASSERT_EQ(0, ReadPeerCertificateNames(flight.data(), static_cast<int32_t>(flight.size()), der));
  EXPECT_TRUE(der.EqualsBytes(first.data(), static_cast<int32_t>(first.size())));
  // Every cut short of the whole message finds nothing, and reads nothing beyond the bytes.
  const size_t whole = flight.size();
  for (size_t n = 0; n < whole; ++n) {
    EXPECT_EQ(281, ReadPeerCertificateNames(flight.data(), static_cast<int32_t>(n), der)) << n;
  }
  Bytes lying = flight;
  lying[lying.size() - list.size() + 2] = 0x7F;  // the first entry's length past its message
  EXPECT_EQ(281, ReadPeerCertificateNames(lying.data(), static_cast<int32_t>(lying.size()), der));
}

TEST(SChannelText, KnowsTheFiftyCryptoAPINamesAndCutsTheListAtThirtyTwo) {
  struct Row {
    const char* name;
    uint32_t id;
  };
  const Row rows[] = {
      {"CALG_3DES", 0x6603},
      {"CALG_3DES_112", 0x6609},
      {"CALG_AES", 0x6611},
      {"CALG_AES_128", 0x660E},
      {"CALG_AES_192", 0x660F},
      {"CALG_AES_256", 0x6610},
      {"CALG_AGREEDKEY_ANY", 0xAA03},
      {"CALG_CYLINK_MEK", 0x660C},
      {"CALG_DES", 0x6601},
      {"CALG_DESX", 0x6604},
      {"CALG_DH_EPHEM", 0xAA02},
      {"CALG_DH_SF", 0xAA01},
      {"CALG_DSS_SIGN", 0x2200},
      {"CALG_ECDH", 0xAA05},
      {"CALG_ECDH_EPHEM", 0xAE06},
      {"CALG_ECDSA", 0x2203},
      {"CALG_ECMQV", 0xA001},
      {"CALG_HASH_REPLACE_OWF", 0x800B},
      {"CALG_HUGHES_MD5", 0xA003},
      {"CALG_HMAC", 0x8009},
      {"CALG_KEA_KEYX", 0xAA04},
      {"CALG_MAC", 0x8005},
      {"CALG_MD2", 0x8001},
      {"CALG_MD4", 0x8002},
      {"CALG_MD5", 0x8003},
      {"CALG_NO_SIGN", 0x2000},
      {"CALG_OID_INFO_CNG_ONLY", 0xFFFFFFFF},
      {"CALG_OID_INFO_PARAMETERS", 0xFFFFFFFE},
      {"CALG_PCT1_MASTER", 0x4C04},
      {"CALG_RC2", 0x6602},
      {"CALG_RC4", 0x6801},
      {"CALG_RC5", 0x660D},
      {"CALG_RSA_KEYX", 0xA400},
      {"CALG_RSA_SIGN", 0x2400},
      {"CALG_SCHANNEL_ENC_KEY", 0x4C07},
      {"CALG_SCHANNEL_MAC_KEY", 0x4C03},
      {"CALG_SCHANNEL_MASTER_HASH", 0x4C02},
      {"CALG_SEAL", 0x6802},
      {"CALG_SHA", 0x8004},
      {"CALG_SHA1", 0x8004},
      {"CALG_SHA_256", 0x800C},
      {"CALG_SHA_384", 0x800D},
      {"CALG_SHA_512", 0x800E},
      {"CALG_SKIPJACK", 0x660A},
      {"CALG_SSL2_MASTER", 0x4C05},
      {"CALG_SSL3_MASTER", 0x4C01},
      {"CALG_SSL3_SHAMD5", 0x8008},
      {"CALG_TEK", 0x660B},
      {"CALG_TLS1_MASTER", 0x4C06},
      {"CALG_TLS1PRF", 0x800A},
  };
  ASSERT_EQ(50u, sizeof rows / sizeof rows[0]);
  std::string all;
  for (const Row& r : rows) {
    uint32_t id = 0;
    EXPECT_TRUE(CalgNameToId(r.name, id)) << r.name;
    EXPECT_EQ(r.id, id) << r.name;
    all += r.name;
    all += ";";
  }
  uint32_t id = 0;
  EXPECT_TRUE(CalgNameToId("calg_aes_128", id));
  EXPECT_FALSE(CalgNameToId("CALG_AES_129", id));
  EXPECT_FALSE(CalgNameToId("CALG_AES_12", id));
  uint32_t ids[kMaxSChannelAlgorithms];
  EXPECT_EQ(2, SChannelCipherAlgorithms("  CALG_AES_128 ; nothing;calg_rc4 ;", ids));
  EXPECT_EQ(0x660Eu, ids[0]);
  EXPECT_EQ(0x6801u, ids[1]);
  // 33 known names give the first 32.
  EXPECT_EQ(32, SChannelCipherAlgorithms(all.c_str(), ids));
  EXPECT_EQ(0x6603u, ids[0]);
  EXPECT_EQ(0x660Du, ids[31]);  // CALG_RC5, the 32nd name
  TextString unknown;
  EXPECT_TRUE(PlatformCipherListIsValid("*", unknown));
  EXPECT_FALSE(PlatformCipherListIsValid("CALG_AES; CALG_NOPE ;CALG_RC4", unknown));
  EXPECT_STREQ("CALG_NOPE", unknown.CStr());
}

TEST(SChannelText, LaysOutTheALPNBuffer) {
  ByteString out;
  ASSERT_EQ(0, BuildALPNBuffer("h2,,http/1.1", out));
  const uint8_t expected[] = {18,  0,   0, 0,   2,   0,   0,   0,   12,  0,   2,
                              'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  ASSERT_EQ(static_cast<int32_t>(sizeof expected), out.Length());
  EXPECT_EQ(0, std::memcmp(expected, out.CStr(), sizeof expected));
  const std::string tooLong(256, 'x');
  ASSERT_EQ(0, BuildALPNBuffer(tooLong.c_str(), out));
  EXPECT_EQ(0, out.Length());
  ASSERT_EQ(0, BuildALPNBuffer("", out));
  EXPECT_EQ(0, out.Length());
}

TEST(SChannelText, BuildsVersionFourOrFiveCredentials) {
  SChannelCredentialRecords r;
  int certificate = 0;
  SChannelCredentialInput in;
  in.protocols = 0x0FC0;
  in.minimumStrength = 40;
  in.cipherList = "CALG_AES_256;CALG_RSA_KEYX";
  BuildSChannelCredentials(in, r);
  EXPECT_FALSE(r.useVersion5);
  EXPECT_EQ(&r.v4, r.Record());
  EXPECT_EQ(4u, r.v4.version);
  EXPECT_EQ(0x0FC0u, r.v4.enabledProtocols);
  EXPECT_EQ(40u, r.v4.minimumCipherStrength);
  EXPECT_EQ(0x18u, r.v4.flags);
  EXPECT_EQ(0u, r.v4.credentialCount);
  EXPECT_EQ(nullptr, r.v4.credentials);
  ASSERT_EQ(2u, r.v4.supportedAlgorithmCount);
  EXPECT_EQ(0x6610u, r.v4.supportedAlgorithms[0]);
  EXPECT_EQ(0xA400u, r.v4.supportedAlgorithms[1]);

  in.cipherList = "*";
  in.useDefaultCredentials = true;
  in.outbound = false;
  in.certificateContext = &certificate;
  BuildSChannelCredentials(in, r);
  EXPECT_EQ(0x40u, r.v4.flags);
  EXPECT_EQ(0u, r.v4.supportedAlgorithmCount);
  EXPECT_EQ(nullptr, r.v4.supportedAlgorithms);
  ASSERT_EQ(1u, r.v4.credentialCount);
  EXPECT_EQ(&certificate, r.v4.credentials[0]);

  in.protocols = 0x3000;
  in.outbound = true;
  in.useDefaultCredentials = false;
  BuildSChannelCredentials(in, r);
  ASSERT_TRUE(r.useVersion5);
  EXPECT_EQ(&r.v5, r.Record());
  EXPECT_EQ(5u, r.v5.version);
  EXPECT_EQ(0x18u, r.v5.flags);
  ASSERT_EQ(1u, r.v5.tlsParameterCount);
  EXPECT_EQ(0x0FFCu, r.v5.tlsParameters->disabledProtocols);
  in.protocols = 0x3C00;
  BuildSChannelCredentials(in, r);
  EXPECT_EQ(0x03FCu, r.v5.tlsParameters->disabledProtocols);
}

TEST(SChannelText, NamesEveryRowOfTheNegotiatedParameters) {
  TextString scratch;
  struct Name {
    uint32_t bits;
    const char* name;
  };
  const Name protocols[] = {{0x40, "TLS1"},     {0x80, "TLS1"},     {0x100, "TLS1.1"},
                            {0x200, "TLS1.1"},  {0x400, "TLS1.2"},  {0x800, "TLS1.2"},
                            {0x1000, "TLS1.3"}, {0x2000, "TLS1.3"}, {1, "PCT1"},
                            {2, "PCT1"},        {4, "SSL2"},        {8, "SSL2"},
                            {0x10, "SSL3"},     {0x20, "SSL3"},     {0x4000, "0x4000"}};
  for (const Name& n : protocols)
    EXPECT_STREQ(n.name, SChannelProtocolName(n.bits, scratch)) << n.bits;
  const Name ciphers[] = {{0x6601, "DES"},        {0x660C, "DES"},      {0x6602, "RC2"},
                          {0x6603, "Triple DES"}, {0x660A, "Skipjack"}, {0x660E, "AES"},
                          {0x660F, "AES"},        {0x6610, "AES"},      {0x6611, "AES"},
                          {0x6801, "RC4"},        {0x1234, "0x1234"}};
  for (const Name& n : ciphers) EXPECT_STREQ(n.name, SChannelCipherName(n.bits, scratch));
  const Name exchanges[] = {{0x2400, "RSA"},
                            {0xA400, "RSA"},
                            {0xAA02, "DH Ephemeral"},
                            {0xAA04, "KEA"},
                            {0xAE06, "ECDH Ephemeral RSA"},
                            {0xAA05, "0xaa05"}};
  for (const Name& n : exchanges) EXPECT_STREQ(n.name, SChannelExchangeName(n.bits, scratch));

  struct Hash {
    uint32_t id, strength;
    const char* text;
  };
  const Hash hashes[] = {{0x8003, 0, "Hash: MD5 Hash strength: 128 "},
                         {0x8004, 0, "Hash: SHA Hash strength: 160 "},
                         {0x800C, 0, "Hash: SHA256 Hash strength: 256 "},
                         {0x800D, 0, "Hash: SHA384 Hash strength: 384 "},
                         {0x800E, 0, "Hash: SHA512 Hash strength: 512 "},
                         {0x800C, 17, "Hash: SHA256 Hash strength: 17 "},
                         {0x9999, 0, "Hash: 0x9999 Hash strength: 0 "}};
  for (const Hash& h : hashes) {
    plat::SecConnectionInfo info;
    info.protocol = 0x800;
    info.cipher = 0x660E;
    info.cipherStrength = 128;
    info.hash = h.id;
    info.hashStrength = h.strength;
    info.exchange = 0xAE06;
    info.exchangeStrength = 0;
    TextString out;
    ASSERT_EQ(0, DescribeSChannelConnection(info, out));
    EXPECT_EQ(std::string("Negotiated SSL parameters: Protocol: TLS1.2 Cipher: AES Cipher "
                          "strength: 128 ") +
                  h.text + "Key exchange: ECDH Ephemeral RSA Key exchange strength: 0 ",
              out.CStr());
  }
}

}  // namespace
}  // namespace tavrel

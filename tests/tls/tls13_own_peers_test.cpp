// The engine's TLS 1.3 client against its own TLS 1.3 server in memory: full handshakes with each
// suite and kind of certificate, a HelloRetryRequest, resumption with the server's tickets,
// client certificates, KeyUpdate from either side, and every supported group.
#include <gtest/gtest.h>

#include <string>

#include "core/text/string_list.h"
#include "tls/tls_conversation.h"
#include "tls/tls_names.h"
#include "tls/tls_settings.h"

namespace tavrel {
namespace {

using test::tls::Conversation;
using test::tls::TheServerFiles;

constexpr int32_t kTLS12 = 0x0C00, kTLS13 = 0x3000;

std::string Text(const test::tls::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sends one message each way and checks that exactly it arrives.
void ExpectDataBothWays(Conversation& talk, const std::string& tag) {
  talk.clientOwner.delivered.clear();
  talk.serverOwner.delivered.clear();
  const std::string up = "up " + tag, down = "down " + tag;
  int32_t sent = 0;
  ASSERT_EQ(0, talk.client.SendApplicationData(reinterpret_cast<const uint8_t*>(up.data()),
                                               static_cast<int32_t>(up.size()), sent));
  ASSERT_EQ(0, talk.server.SendApplicationData(reinterpret_cast<const uint8_t*>(down.data()),
                                               static_cast<int32_t>(down.size()), sent));
  ASSERT_EQ(0, talk.Run()) << talk.Failures();
  EXPECT_EQ(up, Text(talk.serverOwner.delivered));
  EXPECT_EQ(down, Text(talk.clientOwner.delivered));
}

void ExpectTLS13(const Conversation& talk) {
  EXPECT_EQ(1, talk.clientOwner.completions) << talk.Failures();
  EXPECT_EQ(1, talk.serverOwner.completions) << talk.Failures();
  EXPECT_EQ(1, talk.client.tls13);
  EXPECT_EQ(1, talk.server.tls13);
  EXPECT_NE(std::string::npos, std::string(talk.client.negotiatedText.CStr()).find("TLS1.3"));
  // Both ends name the same version, cipher, group and strength; each names its own signature
  // scheme as local.
  const std::string client = talk.client.negotiatedText.CStr();
  const std::string server = talk.server.negotiatedText.CStr();
  EXPECT_EQ(client.substr(0, client.find(" Local Signature scheme")),
            server.substr(0, server.find(" Local Signature scheme")));
  EXPECT_STREQ(talk.client.localSignatureScheme.CStr(), talk.server.remoteSignatureScheme.CStr());
  EXPECT_STREQ(talk.client.remoteSignatureScheme.CStr(), talk.server.localSignatureScheme.CStr());
}

TEST(TLS13OwnPeers, FullHandshakeForEachSuiteAndCertificate) {
  const struct {
    uint32_t suite;
    const char* certificate;
    int32_t protocols;
    const char* scheme;
  } cases[] = {
      {0x1301, "rsa", kTLS13, "rsa_pss_sha256"},
      {0x1302, "ec", kTLS13 | kTLS12, "ecdsa_secp256r1_sha256"},
      {0x1303, "ec384", kTLS13, "ecdsa_secp384r1_sha384"},
      {0x1301, "ed25519", kTLS13 | kTLS12, "ed25519"},
      {0x1303, "ed448", kTLS13, "ed448"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(FindCipherSuiteById(c.suite)->name) + " " + c.certificate);
    Conversation talk(c.protocols, c.suite, c.certificate);
    ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
    ExpectTLS13(talk);
    EXPECT_EQ(c.suite, talk.client.current.readContext.suite.id);
    EXPECT_EQ(c.suite, talk.server.current.writeContext.suite.id);
    EXPECT_STREQ(c.scheme, talk.client.remoteSignatureScheme.CStr());
    EXPECT_STREQ(c.scheme, talk.server.localSignatureScheme.CStr());
    EXPECT_EQ(1, talk.clientOwner.authentications);
    ExpectDataBothWays(talk, c.certificate);
  }
}

// The client's shares are all for groups the server does not take: one HelloRetryRequest,
// then the handshake on the group asked for.
TEST(TLS13OwnPeers, HelloRetryRequest) {
  Conversation talk(kTLS13, 0, "rsa");
  talk.client.keyShareGroups13.AssignCStr("ecdhe_x25519");
  talk.server.supportedGroups13.AssignCStr("ecdhe_secp384r1,ecdhe_secp256r1");
  ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
  ExpectTLS13(talk);
  EXPECT_EQ(1, talk.client.helloRetryRequested);
  EXPECT_EQ(NamedGroupFromName("ecdhe_secp256r1"), talk.client.helloRetryGroup);
  // The strength is the retried group's.
  EXPECT_EQ(256, talk.client.negotiated.keyExchangeSize);
  EXPECT_EQ(256, talk.server.negotiated.keyExchangeSize);
  EXPECT_NE(std::string::npos,
            std::string(talk.server.negotiatedText.CStr()).find("Key exchange: "));
  ExpectDataBothWays(talk, "after the retry");
}

// The server's ticket resumes the session on a new connection, also when that connection needs
// a HelloRetryRequest first; under another host name no ticket is offered.
TEST(TLS13OwnPeers, ResumesWithTheServersTicket) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "after a HelloRetryRequest" : "direct");
    Conversation first(kTLS13, 0, "rsa");
    ASSERT_EQ(0, first.Handshake()) << first.Failures();
    ExpectTLS13(first);
    ASSERT_FALSE(first.client.session.ticket.IsEmpty());
    EXPECT_TRUE(first.client.session.HoldsTLS13Ticket());

    Conversation second(kTLS13, 0, "rsa");
    ASSERT_EQ(0, second.client.CopyConfiguration(first.client));
    if (retry) {
      second.client.keyShareGroups13.AssignCStr("ecdhe_x25519");
      second.server.supportedGroups13.AssignCStr("ecdhe_secp256r1");
    }
    ASSERT_EQ(0, second.Handshake()) << second.Failures();
    ExpectTLS13(second);
    EXPECT_EQ(retry ? 1 : 0, second.client.helloRetryRequested);
    EXPECT_EQ(1, second.client.pskAccepted);
    EXPECT_EQ(1, second.server.pskAccepted);
    EXPECT_EQ(1, second.client.resumed);
    // The resumption still exchanges a key (psk_dhe_ke): X25519, or P-256 after the retry.
    EXPECT_EQ(256, second.client.negotiated.keyExchangeSize);
    EXPECT_EQ(256, second.server.negotiated.keyExchangeSize);
    // No certificate goes over a resumed connection.
    EXPECT_EQ(0, second.clientOwner.authentications);
    ExpectDataBothWays(second, "resumed");

    Conversation other(kTLS13, 0, "rsa");
    ASSERT_EQ(0, other.client.CopyConfiguration(first.client));
    other.client.serverName.AssignCStr("other.example");
    ASSERT_EQ(0, other.Handshake()) << other.Failures();
    EXPECT_EQ(0, other.client.pskAccepted);
    EXPECT_EQ(0, other.server.pskAccepted);
    EXPECT_EQ(1, other.clientOwner.authentications);
  }
}

TEST(TLS13OwnPeers, ClientCertificates) {
  const std::string dir = TheServerFiles().dir;
  const struct {
    const char* certificate;
    const char* scheme;
  } cases[] = {
      {"client", "rsa_pss_sha256"},
      {"ec", "ecdsa_secp256r1_sha256"},
      {"ed25519", "ed25519"},
      {"ed448", "ed448"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.certificate);
    Conversation talk(kTLS13, 0, "rsa");
    talk.server.requireClientCertificate = 1;
    test::tls::LoadOwnCertificate(talk.client, dir + "/" + c.certificate);
    ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
    ExpectTLS13(talk);
    EXPECT_EQ(1, talk.client.certificateRequested);
    EXPECT_EQ(1, talk.serverOwner.authentications);
    EXPECT_EQ(test::tls::ToBytes(talk.client.ownCertificate), talk.serverOwner.peerCertificate);
    EXPECT_STREQ(c.scheme, talk.server.remoteSignatureScheme.CStr());
    EXPECT_STREQ(c.scheme, talk.client.localSignatureScheme.CStr());
    ExpectDataBothWays(talk, c.certificate);
  }
  // Without one the server refuses.
  Conversation bare(kTLS13, 0, "rsa");
  bare.server.requireClientCertificate = 1;
  EXPECT_NE(0, bare.Handshake());
  EXPECT_EQ(0, bare.serverOwner.completions);
  ASSERT_FALSE(bare.serverOwner.failures.empty());
  EXPECT_EQ("276 Client did not send any certificates and SSLAuthenticateClients is true",
            bare.serverOwner.failures.back());
  // The application refuses the client's certificate.
  Conversation refused(kTLS13, 0, "rsa");
  refused.server.requireClientCertificate = 1;
  refused.serverOwner.acceptPeer = 0;
  test::tls::LoadOwnCertificate(refused.client, dir + "/client");
  EXPECT_NE(0, refused.Handshake());
  EXPECT_EQ(0, refused.serverOwner.completions);
}

// KeyUpdate from each side, with and without asking the peer to update too; data flows under
// the new keys after each.
TEST(TLS13OwnPeers, KeyUpdateBothWays) {
  Conversation talk(kTLS13, 0, "ec");
  ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
  ExpectTLS13(talk);
  // Every direction has carried records under its keys before the first update.
  ExpectDataBothWays(talk, "before");
  const struct {
    bool fromClient;
    bool request;
  } steps[] = {{true, false}, {true, true}, {false, false}, {false, true}, {true, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.fromClient ? "client" : "server") +
                 (step.request ? " requests" : " alone"));
    TLSEngine& sender = step.fromClient ? talk.client : talk.server;
    TLSEngine& receiver = step.fromClient ? talk.server : talk.client;
    ASSERT_EQ(0, sender.SendKeyUpdate(step.request));
    // New keys start their sequence numbers again.
    EXPECT_EQ(0u, sender.current.writeContext.sequenceNumber);
    ASSERT_EQ(0, talk.Run()) << talk.Failures();
    EXPECT_EQ(0u, receiver.current.readContext.sequenceNumber);
    // A requested update is answered with the receiver's own: its write keys are new too.
    EXPECT_EQ(step.request, receiver.current.writeContext.sequenceNumber == 0);
    EXPECT_EQ(step.request, sender.current.readContext.sequenceNumber == 0);
    ExpectDataBothWays(talk, step.fromClient ? "client update" : "server update");
  }
}

// Each supported group, finite-field, ML-KEM and the hybrids included, is the group of a whole
// handshake when it is the client's only group, and both ends report its strength: an EC group
// its field in whole bytes, a finite-field group its prime, ML-KEM its encapsulation key, a
// hybrid its EC share and the encapsulation key.
TEST(TLS13OwnPeers, EverySupportedGroup) {
  const struct {
    const char* name;
    int32_t strength;
  } groups[] = {
      {"ecdhe_x25519", 256},
      {"ecdhe_x448", 448},
      {"ecdhe_secp256r1", 256},
      {"ecdhe_secp384r1", 384},
      {"ecdhe_secp521r1", 528},
      {"ffdhe_2048", 2048},
      {"ffdhe_3072", 3072},
      {"ffdhe_4096", 4096},
      {"ffdhe_6144", 6144},
      {"ffdhe_8192", 8192},
      {"x25519_mlkem_768", (32 + 1184) * 8},
      {"secp256r1_mlkem_768", (65 + 1184) * 8},
      {"secp384r1_mlkem_1024", (97 + 1568) * 8},
      {"mlkem_512", 800 * 8},
      {"mlkem_768", 1184 * 8},
      {"mlkem_1024", 1568 * 8},
  };
  StringList names;
  ASSERT_EQ(0, SplitTrimmed(kDefaultTLS13SupportedGroups, ',', names));
  ASSERT_EQ(16, names.Count());
  for (int32_t i = 0; i < names.Count(); ++i) {
    SCOPED_TRACE(names.Item(i));
    ASSERT_STREQ(groups[i].name, names.Item(i));
    const int32_t group = NamedGroupFromName(names.Item(i));
    Conversation talk(kTLS13, 0x1301, "ec");
    talk.client.supportedGroups13.AssignCStr(names.Item(i));
    talk.client.keyShareGroups13.AssignCStr(names.Item(i));
    ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
    ExpectTLS13(talk);
    EXPECT_EQ(0, talk.client.helloRetryRequested);
    EXPECT_EQ(group, talk.server.selectedGroup);
    EXPECT_EQ(group, talk.client.current.keyExchange.groupId);
    TextString name;
    NamedGroupName(group, name);
    EXPECT_NE(std::string::npos, std::string(talk.server.negotiatedText.CStr())
                                     .find(std::string("Key exchange: ") + name.CStr()));
    EXPECT_EQ(groups[i].strength, talk.client.negotiated.keyExchangeSize);
    EXPECT_EQ(groups[i].strength, talk.server.negotiated.keyExchangeSize);
    EXPECT_NE(std::string::npos,
              std::string(talk.client.negotiatedText.CStr())
                  .find(" Key exchange strength: " + std::to_string(groups[i].strength) + " "));
    ExpectDataBothWays(talk, names.Item(i));
  }
}

}  // namespace
}  // namespace tavrel

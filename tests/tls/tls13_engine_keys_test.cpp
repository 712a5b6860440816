/*
 * Runs the key changes of a TLS 1.3 connection on a client and a server engine in one process. No
 * hello messages are exchanged: the pair is put by hand into the state that follows them, and the
 * tests call the key derivation steps themselves. Records move from one engine's owner to the
 * other engine by explicit calls, so nothing arrives until a test carries it over. Both ends must
 * take each step over the same transcript bytes, or their keys differ and the next message is
 * lost.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tls/key_derivation.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Bytes;
using test::tls::FixedEnvironment;
using test::tls::MemoryTransport;

// An engine whose handshake dispatcher knows only KeyUpdate.
class KeyUpdateEngine : public TLSEngine {
 public:
  int ProcessHandshakeMessage(const uint8_t* message, int32_t length) override {
    // A handshake message begins with its type, 24 for KeyUpdate, and a three-byte length, so the
    // body starts at offset 4.
    if (message[0] == 24) return OnKeyUpdate(message + 4, length - 4);
    return TLSEngine::ProcessHandshakeMessage(message, length);
  }
};

// The engines point to the environments, which are declared first and so outlive them. A started
// pair must not be copied, as the copy's engines would still point into the old pair.
struct TLS13Pair {
  MemoryTransport clientOwner, serverOwner;
  FixedEnvironment clientEnvironment, serverEnvironment;
  KeyUpdateEngine client, server;

  // Both engines at the ServerHello of a TLS 1.3 handshake on the suite and group, with the
  // same transcript.
  void Start(uint32_t suite, int32_t group, const std::string& keyLog) {
    client.Reset(&clientOwner, 1);
    server.Reset(&serverOwner, 0);
    client.environment = &clientEnvironment;
    server.environment = &serverEnvironment;
    ByteString clientShare, serverShare;
    for (KeyUpdateEngine* e : {&client, &server}) {
      test::tls::FillState(e->pending, e == &client, suite, 0x0304);
      e->pending.masterSecret.Clear();
      e->pending.keyExchange.isClient = e == &client;
      ASSERT_EQ(0, SetKeyExchangeGroup(e->pending.keyExchange, group));
      ASSERT_EQ(0, GenerateKeyShareKey(e->pending.keyExchange));
      e->tls13 = 1;
      e->tlsState = 2;
      e->keyLogFile.AssignCStr(keyLog.c_str());
      // Not real messages: the key schedule takes in only a hash of the transcript, so it is
      // enough that both ends hold the same bytes.
      e->transcript.AssignCStr("ClientHello ServerHello");
    }
    // The server gets the client's share before it is asked for its own: with a key encapsulation
    // group the answer is computed from the client's value, so the two halves cannot be swapped.
    ASSERT_EQ(0, client.pending.keyExchange.GetPublicValue(clientShare));
    ASSERT_EQ(0, server.pending.keyExchange.SetPeerPublicValue(clientShare.Bytes(),
                                                               clientShare.Length()));
    ASSERT_EQ(0, server.pending.keyExchange.GetPublicValue(serverShare));
    ASSERT_EQ(0, client.pending.keyExchange.SetPeerPublicValue(serverShare.Bytes(),
                                                               serverShare.Length()));
  }

  // Application data one way; what the receiver got.
  std::string Send(KeyUpdateEngine& from, KeyUpdateEngine& to, const std::string& text) {
    // The owner is found by comparing addresses, so both arguments must be this pair's own
    // engines.
    MemoryTransport& fromOwner = &from == &client ? clientOwner : serverOwner;
    MemoryTransport& toOwner = &to == &client ? clientOwner : serverOwner;
    int32_t sent = 0;
    EXPECT_EQ(0, from.SendApplicationData(reinterpret_cast<const uint8_t*>(text.data()),
                                          static_cast<int32_t>(text.size()), sent));
    Bytes wire = fromOwner.Take();
    toOwner.delivered.clear();
    EXPECT_EQ(0, to.ReceiveData(wire.data(), static_cast<int32_t>(wire.size())));
    return std::string(toOwner.delivered.begin(), toOwner.delivered.end());
  }
};

// Handshake keys from the key exchange, application keys after the Finished messages, and a
// KeyUpdate with update_requested answered by the peer: both directions carry data at each
// step, and the key log holds the five lines of a handshake without early data, in order.
TEST(TLS13EngineKeys, HandshakeApplicationAndKeyUpdate) {
  const struct {
    uint32_t suite;
    int32_t group;
  } cases[] = {{0x1301, 29}, {0x1302, 24}, {0x1303, 4588}, {0x1301, 256}};
  for (const auto& c : cases) {
    const std::string log = test::PeerTempDir("tls13-keylog") + "/keys.log";
    // The labels are compared exactly below, so lines left in an earlier log would fail the test.
    std::remove(log.c_str());
    TLS13Pair pair;
    pair.Start(c.suite, c.group, log);
    // Start gave both ends the same log path. With only the client writing, each secret is logged
    // once.
    pair.server.keyLogFile.Clear();
    ASSERT_EQ(0, pair.client.DeriveHandshakeSecrets()) << c.suite;
    ASSERT_EQ(0, pair.server.DeriveHandshakeSecrets()) << c.suite;
    EXPECT_TRUE(pair.client.current.masterSecret.Equals(pair.server.current.masterSecret));
    EXPECT_EQ("server flight", pair.Send(pair.server, pair.client, "server flight"));
    EXPECT_EQ("client flight", pair.Send(pair.client, pair.server, "client flight"));
    for (KeyUpdateEngine* e : {&pair.client, &pair.server}) {
      // The same text goes to both transcripts before the traffic secrets are derived from them.
      e->transcript.AppendCStr(" ... Finished");
      ASSERT_EQ(0, e->DeriveTrafficSecrets());
      ASSERT_EQ(0, e->InstallApplicationKeys(e->current));
    }
    EXPECT_EQ("GET /", pair.Send(pair.client, pair.server, "GET /"));
    EXPECT_EQ("200 OK", pair.Send(pair.server, pair.client, "200 OK"));

    // Kept for the comparison below, because SendKeyUpdate moves the client's secret on.
    const ByteString before(pair.client.secrets13.clientApplicationTrafficSecret);
    ASSERT_EQ(0, pair.client.SendKeyUpdate(true));
    Bytes update = pair.clientOwner.Take();
    ASSERT_EQ(0, pair.server.ReceiveData(update.data(), static_cast<int32_t>(update.size())));
    update = pair.serverOwner.Take();  // the server's own KeyUpdate
    ASSERT_FALSE(update.empty());
    // The client has to read this answer before the server sends data again, since the server now
    // writes under new keys.
    ASSERT_EQ(0, pair.client.ReceiveData(update.data(), static_cast<int32_t>(update.size())));
    ByteString expected;
    // Exactly one step on from the old secret: the server's answer must not make the client update
    // its own sending keys a second time.
    ASSERT_EQ(0, NextTrafficSecret(pair.client.current.prfHash, before, expected));
    EXPECT_TRUE(pair.client.secrets13.clientApplicationTrafficSecret.Equals(expected));
    EXPECT_EQ("after update", pair.Send(pair.client, pair.server, "after update"));
    EXPECT_EQ("answered", pair.Send(pair.server, pair.client, "answered"));

    std::string text;
    ASSERT_TRUE(test::ReadFile(log, text));
    std::istringstream lines(text);
    std::string line, labels;
    while (std::getline(lines, line)) labels += line.substr(0, line.find(' ')) + ",";
    EXPECT_EQ(
        "CLIENT_HANDSHAKE_TRAFFIC_SECRET,SERVER_HANDSHAKE_TRAFFIC_SECRET,"
        "CLIENT_TRAFFIC_SECRET_0,SERVER_TRAFFIC_SECRET_0,EXPORTER_SECRET,",
        labels);
  }
}

// A KeyUpdate whose value is neither 0 nor 1, or whose body is not one byte, is refused.
TEST(TLS13EngineKeys, BadKeyUpdate) {
  const struct {
    Bytes body;
    uint8_t alert;
  } cases[] = {{{2}, 47}, {{0, 0}, 50}, {{}, 50}};
  for (const auto& c : cases) {
    TLS13Pair pair;
    pair.Start(0x1301, 29, "");
    ASSERT_EQ(0, pair.server.DeriveHandshakeSecrets());
    // Called directly with the body alone, without the header or a record. For the empty body the
    // length is 0 and the pointer may be null.
    EXPECT_EQ(276, pair.server.OnKeyUpdate(c.body.data(), static_cast<int32_t>(c.body.size())));
    EXPECT_FALSE(pair.serverOwner.Take().empty());
    EXPECT_EQ("276 KeyUpdate", pair.serverOwner.errors.back());
  }
}

}  // namespace
}  // namespace tavrel

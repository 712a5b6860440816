// Handshake messages cut over records: a scripted peer writes each message type in pieces at
// every record boundary, protected under TLS 1.2 (AEAD and CBC) and TLS 1.3, to an engine of
// either role; and whole handshakes run with both engines writing their handshake records in
// small fragments.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "tls/tls_conversation.h"
#include "tls/tls_openssl_peer.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::Conversation;
using test::tls::RecordingEngine;

Bytes Message(uint8_t type, size_t bodyLength) {
  Bytes m = {type, static_cast<uint8_t>(bodyLength >> 16), static_cast<uint8_t>(bodyLength >> 8),
             static_cast<uint8_t>(bodyLength)};
  for (size_t i = 0; i < bodyLength; ++i) m.push_back(static_cast<uint8_t>(i * 13 + type));
  return m;
}

// A scripted peer keyed like the engine it writes to, of the other role.
struct ScriptedPeer {
  ScriptedPeer(uint32_t suite, uint16_t version, int32_t receiverRole) {
    receiver.Reset(&receiverOwner, receiverRole);
    sender.Reset(&senderOwner, receiverRole ? 0 : 1);
    receiver.environment = &receiverEnvironment;
    sender.environment = &senderEnvironment;
    test::tls::KeyEngine(receiver, suite, version);
    test::tls::KeyEngine(sender, suite, version);
  }
  // Protected handshake records holding the pieces of bytes between the cuts.
  Bytes Records(const Bytes& bytes, const std::vector<size_t>& cuts) {
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
      const size_t to = i < cuts.size() ? cuts[i] : bytes.size();
      EXPECT_EQ(0, sender.WriteRecord(22, sender.current.version, bytes.data() + from,
                                      static_cast<int32_t>(to - from)));
      from = to;
    }
    return senderOwner.Take();
  }
  int Deliver(const Bytes& wire) {
    return receiver.ReceiveData(wire.data(), static_cast<int32_t>(wire.size()));
  }

  test::tls::MemoryTransport receiverOwner, senderOwner;
  test::tls::FixedEnvironment receiverEnvironment, senderEnvironment;
  RecordingEngine receiver;
  TLSEngine sender;
};

// Every handshake message type in two records at every cut, and in records of one byte each,
// comes out whole and once; a message that shares its last record with the next one too.
TEST(TLSHandshakeFragments, EveryMessageTypeAtEveryRecordBoundary) {
  const struct {
    uint32_t suite;
    uint16_t version;
  } protections[] = {
      {0xC02F, 0x0303}, {0x002F, 0x0303}, {0xC028, 0x0303}, {0x1301, 0x0304}, {0x1303, 0x0304}};
  const uint8_t types[] = {0, 1, 2, 4, 5, 8, 11, 12, 13, 14, 15, 16, 20, 24};
  for (const auto& p : protections) {
    for (int32_t role : {1, 0}) {
      for (uint8_t type : types) {
        SCOPED_TRACE(std::to_string(p.suite) + (role ? " client" : " server") + " type " +
                     std::to_string(type));
        const Bytes message = Message(type, type == 24 ? 1 : 19);
        std::vector<std::vector<size_t>> splits;
        for (size_t cut = 1; cut < message.size(); ++cut) splits.push_back({cut});
        std::vector<size_t> bytewise;
        for (size_t cut = 1; cut < message.size(); ++cut) bytewise.push_back(cut);
        splits.push_back(bytewise);
        for (const std::vector<size_t>& cuts : splits) {
          ScriptedPeer peer(p.suite, p.version, role);
          ASSERT_EQ(0, peer.Deliver(peer.Records(message, cuts)))
              << cuts.size() << " cuts from " << cuts[0] << ": "
              << (peer.receiverOwner.errors.empty() ? "" : peer.receiverOwner.errors.back());
          ASSERT_EQ(1u, peer.receiver.messages.size()) << cuts[0];
          EXPECT_EQ(message, peer.receiver.messages[0]) << cuts.size() << " cuts from " << cuts[0];
          EXPECT_TRUE(peer.receiver.pendingHandshake.IsEmpty());
        }
        if (p.version == 0x0303) {
          // The message's tail and a whole second message in one record.
          const Bytes next = Message(14, 0);
          Bytes both = message;
          Append(both, next);
          for (size_t cut = 1; cut < message.size(); ++cut) {
            ScriptedPeer peer(p.suite, p.version, role);
            ASSERT_EQ(0, peer.Deliver(peer.Records(both, {cut}))) << cut;
            ASSERT_EQ(2u, peer.receiver.messages.size()) << cut;
            EXPECT_EQ(message, peer.receiver.messages[0]) << cut;
            EXPECT_EQ(next, peer.receiver.messages[1]) << cut;
          }
        }
      }
    }
  }
}

// The bytes of released heap blocks of at least 4 KB: what rebuilding a growing buffer costs.
struct LargeReleases {
  static void Observe(const void*, std::size_t size, void* context) {
    if (size >= 4096) static_cast<LargeReleases*>(context)->bytes += size;
  }
  uint64_t bytes = 0;
};

// A long message in records of three bytes costs work in proportion to its length: its pieces
// join it in place instead of a new copy of all that came before for every record.
TEST(TLSHandshakeFragments, ALongMessageInTinyRecordsCostsItsLength) {
  const Bytes message = Message(11, 60000);
  std::vector<size_t> cuts;
  for (size_t cut = 3; cut < message.size(); cut += 3) cuts.push_back(cut);
  ScriptedPeer peer(0xC02F, 0x0303, 1);
  const Bytes wire = peer.Records(message, cuts);
  LargeReleases released;
  plat::SetHeapReleaseObserver(&LargeReleases::Observe, &released);
  const int rc = peer.Deliver(wire);
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  ASSERT_EQ(0, rc);
  ASSERT_EQ(1u, peer.receiver.messages.size());
  EXPECT_EQ(message, peer.receiver.messages[0]);
  // The receive buffers and the message's own growth and copies release some twenty times its
  // length; one copy per record released about 20,000 blocks of 30 KB on average (1.8 GB).
  EXPECT_LT(released.bytes, 64u * message.size());
}

// Whole handshakes whose every handshake record holds a few bytes at most: TLS 1.2 with ECDHE,
// DHE and RSA key exchange, AEAD and CBC protection, TLS 1.3 with a client certificate, a
// ticket and a KeyUpdate each way.
TEST(TLSHandshakeFragments, HandshakesInSmallRecords) {
  const struct {
    int32_t protocols;
    uint32_t suite;
    const char* certificate;
  } cases[] = {
      {0x0C00, 0xC02F, "rsa"}, {0x0C00, 0xC028, "rsa"}, {0x0C00, 0x009C, "rsa"},
      {0x0C00, 0xC02B, "ec"},  {0x3000, 0x1301, "rsa"}, {0x3000, 0x1303, "ec"},
  };
  const std::string dir = test::tls::TheServerFiles().dir;
  for (const auto& c : cases) {
    for (int32_t limit : {1, 3, 100}) {
      SCOPED_TRACE(std::to_string(c.suite) + " in records of " + std::to_string(limit));
      Conversation talk(c.protocols, c.suite, c.certificate);
      talk.client.handshakeFragmentLimit = talk.server.handshakeFragmentLimit = limit;
      if (c.protocols == 0x3000) {
        talk.server.requireClientCertificate = 1;
        test::tls::LoadOwnCertificate(talk.client, dir + "/client");
      }
      ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
      EXPECT_EQ(1, talk.clientOwner.completions) << talk.Failures();
      EXPECT_EQ(1, talk.serverOwner.completions) << talk.Failures();
      talk.ExchangeData();
      if (c.protocols == 0x3000) {
        EXPECT_EQ(1, talk.serverOwner.authentications);
        ASSERT_EQ(0, talk.client.SendKeyUpdate(true));
        ASSERT_EQ(0, talk.Run()) << talk.Failures();
        talk.clientOwner.delivered.clear();
        talk.serverOwner.delivered.clear();
        talk.ExchangeData();
      }
    }
  }
}

// Under TLS 1.3 the messages a key change may follow (ClientHello, ServerHello,
// EndOfEarlyData, Finished, KeyUpdate) end their record: anything after them in the same record
// is refused with unexpected_message before it is read; under TLS 1.2 they may share a record.
TEST(TLSHandshakeFragments, MessagesBeforeAKeyChangeEndTheirRecord) {
  for (uint8_t type : {1, 2, 5, 20, 24}) {
    for (bool partialNext : {false, true}) {
      SCOPED_TRACE(std::to_string(type) + (partialNext ? " with a piece" : " with a message"));
      const Bytes message = Message(type, type == 24 ? 1 : 12);
      Bytes both = message;
      const Bytes next = Message(24, 1);
      Append(both, next.data(), partialNext ? 2 : next.size());
      for (int32_t role : {1, 0}) {
        ScriptedPeer peer(0x1301, 0x0304, role);
        EXPECT_EQ(276, peer.Deliver(peer.Records(both, {})));
        EXPECT_EQ("276 Handshake message not at the end of its record",
                  peer.receiverOwner.errors.back());
        EXPECT_TRUE(peer.receiver.messages.empty());
        test::tls::MemoryTransport& senderOwner = peer.senderOwner;
        const Bytes alert = peer.receiverOwner.Take();
        senderOwner.errors.clear();
        peer.sender.ReceiveData(alert.data(), static_cast<int32_t>(alert.size()));
        ASSERT_FALSE(senderOwner.errors.empty());
        EXPECT_EQ("286 Received fatal alert: UNEXPECTED_MESSAGE", senderOwner.errors.back());
        // The same bytes in two records are read.
        ScriptedPeer split(0x1301, 0x0304, role);
        if (!partialNext) {
          ASSERT_EQ(0, split.Deliver(split.Records(both, {message.size()})));
          EXPECT_EQ(2u, split.receiver.messages.size());
        }
        ScriptedPeer older(0xC02F, 0x0303, role);
        ASSERT_EQ(0, older.Deliver(older.Records(both, {})));
        EXPECT_EQ(1u + (partialNext ? 0u : 1u), older.receiver.messages.size());
      }
    }
  }
}

// Two KeyUpdates in one record on an established TLS 1.3 connection: the second would be read
// under keys it was not protected with, so the record is refused.
TEST(TLSHandshakeFragments, TwoKeyUpdatesInOneRecord) {
  Conversation talk(0x3000, 0x1301, "rsa");
  ASSERT_EQ(0, talk.Handshake()) << talk.Failures();
  const Bytes updates = {24, 0, 0, 1, 0, 24, 0, 0, 1, 0};
  ASSERT_EQ(0, talk.client.WriteRecord(22, 0x0303, updates.data(), 10));
  const Bytes wire = talk.clientOwner.Take();
  EXPECT_EQ(276, talk.server.ReceiveData(wire.data(), static_cast<int32_t>(wire.size())));
  ASSERT_FALSE(talk.serverOwner.failures.empty());
  EXPECT_EQ("276 Handshake message not at the end of its record", talk.serverOwner.failures.back());
  const Bytes alert = talk.serverOwner.Take();
  talk.client.ReceiveData(alert.data(), static_cast<int32_t>(alert.size()));
  ASSERT_FALSE(talk.clientOwner.failures.empty());
  EXPECT_EQ("286 Received fatal alert: UNEXPECTED_MESSAGE", talk.clientOwner.failures.back());
}

#ifndef _WIN32
// The client against openssl s_server cutting its records at 512 bytes, and against one whose
// certificate (24 KB) is larger than a record, in both versions.
TEST(TLSHandshakeFragments, ClientAgainstOpenSSLServerInSmallRecordsAndLargeCertificate) {
  const std::string dir = test::tls::Files().dir;
  const std::string big = dir + "/big";
  test::RunPeerCommand(
      "openssl req -x509 -nodes -days 2 -subj /CN=localhost -newkey rsa:2048 "
      "-addext subjectAltName=DNS:localhost -addext nsComment=$(head -c 24000 "
      "/dev/zero | tr '\\0' x) -keyout '" +
      big + ".key' -out '" + big + ".pem'");
  ASSERT_GT(test::tls::ReadText(big + ".pem").size(), 32000u);
  const struct {
    const char* version;
    int32_t protocols;
    const char* certificate;
    const char* extra;
  } cases[] = {
      {"-tls1_2", 0x0C00, "rsa", "-max_send_frag 512"},
      {"-tls1_3", 0x3000, "rsa", "-max_send_frag 512"},
      {"-tls1_2", 0x0C00, "big", ""},
      {"-tls1_3", 0x3000, "big", ""},
      {"-tls1_3", 0x3000, "big", "-max_send_frag 512"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.certificate + " " + c.extra);
    test::tls::OpenSSLServer server(std::string(c.version) + " " + c.extra + " -cert '" + dir +
                                    "/" + c.certificate + ".pem' -key '" + dir + "/" +
                                    c.certificate + ".key' -www -naccept 1");
    test::tls::Client client(server.Connect(), c.protocols, 0);
    ASSERT_GE(client.owner.fd, 0);
    ASSERT_EQ(0, client.Handshake())
        << (client.owner.failures.empty() ? std::string() : client.owner.failures.back());
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find(c.protocols == 0x3000 ? "TLSv1.3" : "TLSv1.2")) << page;
    if (std::string(c.certificate) == "big") {
      EXPECT_GT(client.owner.peerCertificate.size(), 24000u);
    }
  }
}
#endif

}  // namespace
}  // namespace tavrel
